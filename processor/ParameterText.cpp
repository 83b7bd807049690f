/*
 * Turns plain parameter values into display text and typed text back into values, independent of
 * the process locale. Every formatter goes through fixed(), which uses std::to_chars, with
 * roundHalfEven for whole numbers. Every reader ends in readNumber, which pulls out the leading
 * sign, digits and point and parses them with std::from_chars.
 */
#include "processor/ParameterText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace px04::text
{
namespace
{
    // std::to_chars ignores the process locale, so a host that switched LC_NUMERIC
    // cannot turn the point into a comma.
    juce::String fixed (double value, int decimals)
    {
        // The largest finite double needs 309 integer digits in fixed notation, plus sign, point
        // and decimals, so 400 fits. A conversion that still fails yields an empty String.
        char buffer[400];
        const auto result = std::to_chars (buffer, buffer + sizeof (buffer), value, std::chars_format::fixed, decimals);
        if (result.ec != std::errc())
            return {};
        return juce::String (buffer, (size_t) (result.ptr - buffer));
    }

    // Halves go to the even neighbour whatever the floating-point rounding mode.
    double roundHalfEven (double value)
    {
        const double below = std::floor (value);
        const double fraction = value - below;
        double rounded = below;
        // A fraction of exactly 0.5 moves up only from an odd floor. 40.5 stays 40, 41.5 becomes
        // 42, and -2.5 (floor -3, which is odd) becomes -2. abs is needed because fmod keeps the
        // sign of a negative floor.
        if (fraction > 0.5 || (! (fraction < 0.5) && std::fmod (std::abs (below), 2.0) >= 1.0))
            rounded = below + 1.0;
        return rounded + 0.0; // -0 becomes 0
    }

    float magnitude (double value) { return (float) std::abs (value); }
} // namespace

juce::String oneDecimal (float value) { return fixed ((double) value, 1); }

juce::String wholeNumber (float value)
{
    const double v = (double) value;
    // Infinities and NaN skip the rounding and are printed as to_chars writes them.
    if (! std::isfinite (v))
        return fixed (v, 0);
    return fixed (roundHalfEven (v), 0);
}

juce::String signedDecibels (float value)
{
    // The plus sign appears only above zero. 0.04 gives "+0.0 dB", while -0.04 gives "-0.0 dB"
    // through oneDecimal.
    return (value > 0.0f ? "+" : "") + oneDecimal (value) + " dB";
}

juce::String decibels (float value) { return oneDecimal (value) + " dB"; }

juce::String percent (float value) { return wholeNumber (value) + " %"; }

juce::String milliseconds (float value)
{
    // The switch looks at the unrounded value: 9.96 gives "10.0 ms", while 10.0 gives "10 ms".
    return (value < 10.0f ? oneDecimal (value) : wholeNumber (value)) + " ms";
}

juce::String hertzOrOff (float value)
{
    // Anything below 1 Hz, including 0.5, shows "Off"; 1.0 shows "1 Hz".
    if (value < 1.0f)
        return "Off";
    return wholeNumber (value) + " Hz";
}

juce::String ratio (float value) { return "1:" + oneDecimal (value); }

juce::String focus (float value)
{
    // The magnitude is rounded first and the sign comes from the raw value. 2.5 rounds to 2 and
    // shows "Even", 3.5 shows "Sustain 4", and -50 shows "Attack 50". NaN fails the test and also
    // shows "Even".
    const double a = roundHalfEven (std::abs ((double) value));
    if (! (a >= 3.0))
        return "Even";
    return juce::String (value < 0.0f ? "Attack " : "Sustain ") + fixed (a, 0);
}

juce::String release (float value)
{
    if (value >= 999.5f)
        return "Auto";
    return wholeNumber (value) + " ms";
}

// No whitespace is skipped, so text starting with a space reads 0. "-.5x" collects ".5", becomes
// "0.5" and returns -0.5. "12." drops its trailing point, and "." alone has no digit, so it reads
// 0.
double readNumber (const juce::String& text)
{
    auto p = text.getCharPointer();
    bool negative = false;
    if (*p == '+' || *p == '-')
    {
        negative = (*p == '-');
        ++p;
    }

    std::string digits;
    bool seenPoint = false, seenDigit = false;
    for (;; ++p)
    {
        const auto c = *p;
        if (c >= '0' && c <= '9')
        {
            digits += (char) c;
            seenDigit = true;
        }
        else if (c == '.' && ! seenPoint)
        {
            digits += '.';
            seenPoint = true;
        }
        else
        {
            break;
        }
    }

    if (! seenDigit)
        return 0.0;
    if (digits.front() == '.')
        digits.insert (digits.begin(), '0');
    if (digits.back() == '.')
        digits.pop_back();

    double value = 0.0;
    const auto result = std::from_chars (digits.data(), digits.data() + digits.size(), value, std::chars_format::fixed);
    // On this error from_chars leaves value untouched, so it is set here. A 400-digit whole number
    // becomes HUGE_VAL, and "0.000…1" with hundreds of zeros becomes 0.
    if (result.ec == std::errc::result_out_of_range)
    {
        // Without an exponent only a non-zero digit in front of the point can
        // overflow; anything else out of range is too small for a double.
        const auto whole = digits.substr (0, digits.find ('.'));
        value = whole.find_first_not_of ('0') != std::string::npos ? HUGE_VAL : 0.0;
    }
    else if (result.ec != std::errc())
    {
        return 0.0;
    }
    return negative ? -value : value;
}

float readPlainNumber (const juce::String& text)
{
    // Characters are kept wherever they stand: "-3.5 dB" reads -3.5, but "1,5" becomes "15" and
    // reads 15.
    return (float) readNumber (text.retainCharacters ("0123456789.-+"));
}

float readHertzOrOff (const juce::String& text)
{
    // "off" in any case and with surrounding spaces reads 0, the range minimum that hertzOrOff
    // shows as "Off".
    if (text.trim().equalsIgnoreCase ("off"))
        return 0.0f;
    return readPlainNumber (text);
}

float readRatio (const juce::String& text)
{
    // Only the part after the last colon is read, with signs removed: "1:2.5" reads 2.5.
    return (float) readNumber (text.fromLastOccurrenceOf (":", false, false).retainCharacters ("0123456789."));
}

float readFocus (const juce::String& text)
{
    const auto lowered = text.trim().toLowerCase();
    if (lowered.startsWith ("even"))
        return 0.0f;
    // The sign comes from the word, not the digits: "Attack 50" reads -50, "Sustain 30" reads 30,
    // and a bare "-20" reads 20.
    const float v = magnitude (readNumber (lowered.retainCharacters ("0123456789.-+")));
    return lowered.startsWith ("att") ? -v : v;
}

float readRelease (const juce::String& text)
{
    // "auto" reads 1000, the range maximum, which release shows as "Auto".
    if (text.trim().equalsIgnoreCase ("auto"))
        return 1000.0f;
    return readPlainNumber (text);
}
} // namespace px04::text
