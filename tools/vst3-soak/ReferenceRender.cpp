/*
 * Replays the engine in-process to find which parameter values reproduce each block a hosted
 * plug-in rendered, bit for bit. prepare starts a segment with one history per candidate
 * preparation, each holding its own engine state, cost and the values of every block so far. check
 * calls advance, which renders each surviving history with each candidate from a copy of its state
 * and keeps only exact matches. The survivors are sorted by cost and capped at 256. lose marks
 * where matching failed, and resolve reports the cheapest history. The conversions reproduce the
 * framework's normalised-to-plain arithmetic in single precision so that raw values match the
 * parameter tree's.
 */
#include "tools/vst3-soak/ReferenceRender.h"

#include "processor/ParameterLayout.h"
#include "processor/engine/RunGrid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <sstream>

#if defined(__SSE2__) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define KQ_REFERENCE_SSE 1
#else
 #define KQ_REFERENCE_SSE 0
#endif

namespace kqvst3
{
namespace
{
namespace d = px04::defaults;

// The processor's audio callback flushes denormals; the reference must too, or the bits differ.
struct FlushDenormals
{
#if KQ_REFERENCE_SSE
    // Sets the flush-to-zero and denormals-are-zero bits of MXCSR; the destructor puts back the
    // saved word, so the caller's mode survives the scope.
    FlushDenormals() : saved (_mm_getcsr()) { _mm_setcsr (saved | 0x8040u); }
    ~FlushDenormals() { _mm_setcsr (saved); }
    unsigned saved;
#endif
};

float limit01 (float v)
{
    return v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
}

// The framework's NormalisableRange<float> with symmetric skew off, step by step.
float from0to1 (const EngineParamSpec& s, float proportion)
{
    proportion = limit01 (proportion);
    // The proportion > 0 test keeps log(0) out. Example: upRatio (skew 0.6) at 0.5 gives
    // 0.5^(1/0.6) ≈ 0.315, so 1.2 + 2.8 × 0.315 ≈ 2.08.
    if (s.skew != 1.0f && proportion > 0.0f)
        proportion = std::exp (std::log (proportion) / s.skew);
    return s.start + (s.end - s.start) * proportion;
}

float to0to1 (const EngineParamSpec& s, float v)
{
    const float proportion = limit01 ((v - s.start) / (s.end - s.start));
    return s.skew == 1.0f ? proportion : std::pow (proportion, s.skew);
}

float snap (const EngineParamSpec& s, float v)
{
    if (s.interval > 0.0f)
        v = s.start + s.interval * std::floor ((v - s.start) / s.interval + 0.5f);
    // A degenerate range (end <= start) always yields start; otherwise the result is clamped into
    // [start, end].
    return (v <= s.start || s.end <= s.start) ? s.start : (v >= s.end ? s.end : v);
}

bool nonFinite (float x)
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    // An all-ones exponent means infinity or NaN, whatever the mantissa holds.
    return (bits & 0x7f800000u) == 0x7f800000u;
}

float finiteOr (float v, float fallback)
{
    return nonFinite (v) ? fallback : v;
}
} // namespace

const std::array<EngineParamSpec, engineParamCount>& engineParamSpecs()
{
    static const std::array<EngineParamSpec, engineParamCount> specs { {
        { "input", "Input", -24.0f, 24.0f, 0.1f, 1.0f, d::input },
        { "output", "Output", -24.0f, 24.0f, 0.1f, 1.0f, d::output },
        { "colour", "Character", 0.0f, 2.0f, 1.0f, 1.0f, (float) d::colour },
        { "compress", "Compressor", 0.0f, 1.0f, 1.0f, 1.0f, d::compress ? 1.0f : 0.0f },
        { "gainMode", "Gain Mode", 0.0f, 2.0f, 1.0f, 1.0f, (float) d::gainMode },
        { "bypass", "Bypass", 0.0f, 1.0f, 1.0f, 1.0f, d::bypass ? 1.0f : 0.0f },
        { "upThreshold", "Up Threshold", -60.0f, -6.0f, 0.1f, 1.0f, d::upThreshold },
        { "upFloor", "Up Floor", -72.0f, -20.0f, 0.1f, 1.0f, d::upFloor },
        { "upRange", "Up Range", 0.0f, 24.0f, 0.1f, 1.0f, d::upRange },
        { "upRatio", "Up Ratio", 1.2f, 4.0f, 0.01f, 0.6f, d::upRatio },
        { "upFocus", "Up Focus", -100.0f, 100.0f, 1.0f, 1.0f, d::upFocus },
        { "upRelease", "Up Release", 20.0f, 1000.0f, 1.0f, 0.45f, d::upRelease },
        { "upHpf", "Up Det. HPF", 0.0f, 300.0f, 1.0f, 0.6f, d::upHpf },
        { "upMix", "Up Mix", 0.0f, 100.0f, 0.1f, 1.0f, d::upMix },
    } };
    return specs;
}

float rawFromNormalised (EngineParam p, double normalised)
{
    const auto& s = engineParamSpecs()[(size_t) p];
    // The parameter stores the snapped plain value; the tree's raw value is that value sent
    // through the parameter's normalised form once more.
    const float stored = snap (s, from0to1 (s, (float) normalised));
    // The float round trip through to0to1 and from0to1 need not give back the stored value
    // exactly, so it is snapped again to land on the tree's raw value.
    return snap (s, from0to1 (s, to0to1 (s, snap (s, stored))));
}

float normalisedFromPlain (EngineParam p, float plain)
{
    const auto& s = engineParamSpecs()[(size_t) p];
    return to0to1 (s, snap (s, plain));
}

RawValues defaultRawValues()
{
    RawValues raw {};
    for (size_t i = 0; i < raw.size(); ++i)
        raw[i] = rawFromNormalised ((EngineParam) i, normalisedFromPlain ((EngineParam) i, engineParamSpecs()[i].defaultValue));
    return raw;
}

kq::Params engineParamsFrom (const RawValues& raw)
{
    kq::Params p;
    p.inputDb = finiteOr (raw[input], d::input);
    p.outputDb = finiteOr (raw[output], d::output);
    p.gainModeOn = finiteOr (raw[gainMode], (float) d::gainMode) > 0.5f;
    p.upThreshold = finiteOr (raw[upThreshold], d::upThreshold);
    p.upFloor = finiteOr (raw[upFloor], d::upFloor);
    p.upRange = finiteOr (raw[upRange], d::upRange);
    p.upRatio = finiteOr (raw[upRatio], d::upRatio);
    p.upFocus = finiteOr (raw[upFocus], d::upFocus);
    p.upRelease = finiteOr (raw[upRelease], d::upRelease);
    p.upHpf = finiteOr (raw[upHpf], d::upHpf);
    // The percentage becomes a 0–1 mix.
    p.upMix = finiteOr (raw[upMix], d::upMix) * 0.01f;
    // Clamping before the int cast keeps huge values from overflowing it; the cast then truncates,
    // e.g. 1.7 becomes 1, which is clamped to 0–2.
    const float c = std::clamp (finiteOr (raw[colour], (float) d::colour), -1.0f, 3.0f);
    p.colour = std::clamp ((int) c, 0, 2);
    // The engine is bypassed when Bypass is on or when the compressor is off.
    p.bypassed = finiteOr (raw[bypass], d::bypass ? 1.0f : 0.0f) > 0.5f
              || finiteOr (raw[compress], d::compress ? 1.0f : 0.0f) < 0.5f;
    return p;
}

std::string describe (const RawValues& raw, const RawValues& against)
{
    std::ostringstream text;
    for (size_t i = 0; i < raw.size(); ++i)
        if (raw[i] != against[i])
            text << (text.tellp() > 0 ? " " : "") << engineParamSpecs()[i].id << "=" << raw[i];
    return text.str();
}

void ReferenceRender::prepare (double sampleRate, const std::vector<Candidate>& preparations)
{
    // The counter carries on from the segment that ends here.
    if (! histories.empty())
        learnTick = histories.front().state.learnTick;

    rate = sampleRate;
    histories.clear();
    blockCount = 0;
    lostAt = -1;

    const FlushDenormals ftz;
    for (const auto& p : preparations)
    {
        History h;
        // Each preparation gets its own engine prepared with its own values; the first candidate
        // stays first.
        h.state.engine.prepare (rate, engineParamsFrom (p.values));
        h.state.learnTick = learnTick;
        h.cost = p.cost;
        h.preparedWith = p.values;
        h.preparedCost = p.cost;
        histories.push_back (std::move (h));
    }
}

void ReferenceRender::render (State& s, const float* const* in, int n, const RawValues& raw)
{
    // out0 and out1 are shared buffers that every render overwrites, so the caller must compare
    // them before the next render.
    out0.assign (in[0], in[0] + n);
    out1.assign (in[1], in[1] + n);
    for (int i = 0; i < n; ++i)
    {
        // Non-finite input samples are zeroed before the engine sees them.
        out0[(size_t) i] = nonFinite (out0[(size_t) i]) ? 0.0f : out0[(size_t) i];
        out1[(size_t) i] = nonFinite (out1[(size_t) i]) ? 0.0f : out1[(size_t) i];
    }

    s.engine.beginBlock (engineParamsFrom (raw));
    kq::forEachRun (s.runPosition, n, [&] (int p, int len) {
        // Each run is processed in place; learnTick advances by its length, so it counts samples
        // across blocks.
        s.engine.processRun (out0.data() + p, out1.data() + p, len, s.learnTick);
        s.learnTick += (std::uint32_t) len;
    });

    for (int i = 0; i < n; ++i)
    {
        // The output is clamped to ±64.
        out0[(size_t) i] = std::max (std::min (out0[(size_t) i], 64.0f), -64.0f);
        out1[(size_t) i] = std::max (std::min (out1[(size_t) i], 64.0f), -64.0f);
    }
}

std::vector<ReferenceRender::History> ReferenceRender::advance (const float* const* in, const float* const* pluginOut,
                                                                int n, const std::vector<Candidate>& candidates,
                                                                int keepCost, size_t maxHistories)
{
    const auto bytes = (size_t) n * sizeof (float);
    std::vector<History> next;
    // Histories are kept cheapest first, so the maxHistories cap drops the most expensive ones.
    for (size_t k = 0; k < histories.size() && k < maxHistories; ++k)
    {
        const auto& h = histories[k];
        auto tried = candidates;
        // The keep candidate is added only when no candidate already equals the last block's
        // values, which avoids duplicate histories.
        if (! h.blocks.empty()
            && std::none_of (candidates.begin(), candidates.end(), [&] (const Candidate& c) { return c.values == h.blocks.back(); }))
            tried.push_back ({ h.blocks.back(), keepCost });

        for (const auto& c : tried)
        {
            // Each candidate starts from its own copy of the history's state, so trials don't
            // disturb one another.
            State trial = h.state;
            render (trial, in, n, c.values);
            // The comparison is byte for byte, so even -0 against 0 or a different NaN counts as a
            // mismatch.
            if (std::memcmp (out0.data(), pluginOut[0], bytes) != 0 || std::memcmp (out1.data(), pluginOut[1], bytes) != 0)
                continue;

            History grown;
            grown.state = std::move (trial);
            grown.cost = h.cost + c.cost;
            grown.preparedWith = h.preparedWith;
            grown.preparedCost = h.preparedCost;
            grown.blocks = h.blocks;
            grown.blocks.push_back (c.values);
            next.push_back (std::move (grown));
        }
    }
    return next;
}

bool ReferenceRender::check (const float* const* in, const float* const* pluginOut, int n,
                             const std::vector<Candidate>& candidates, int keepCost, size_t maxHistories)
{
    // Once a block is lost, or no history is left, later blocks are not checked.
    if (lostAt >= 0 || histories.empty())
        return false;

    const FlushDenormals ftz;
    auto next = advance (in, pluginOut, n, candidates, keepCost, maxHistories);
    // On failure histories stay unchanged, so a further check of the same block can try other
    // candidates.
    if (next.empty())
        return false;

    // The cheapest histories first; a bounded number of them is enough to tell what happened.
    constexpr size_t kept = 256;
    // stable_sort breaks cost ties by order of creation: earlier histories, then earlier
    // candidates, so the expected values win ties.
    std::stable_sort (next.begin(), next.end(), [] (const History& a, const History& b) { return a.cost < b.cost; });
    if (next.size() > kept)
        next.resize (kept);
    histories = std::move (next);
    ++blockCount;
    return true;
}

void ReferenceRender::lose()
{
    // Only the first lost block is recorded.
    if (lostAt < 0)
        lostAt = blockCount;
}

ReferenceRender::Segment ReferenceRender::resolve() const
{
    Segment segment;
    segment.lostAt = lostAt;
    // With no histories the segment carries only lostAt and empty values.
    if (! histories.empty())
    {
        const auto& best = histories.front();
        segment.preparedWith = best.preparedWith;
        segment.preparedCost = best.preparedCost;
        segment.blocks = best.blocks;
        segment.cost = best.cost;
    }
    return segment;
}
} // namespace kqvst3
