#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>
#include <string_view>

// Plain C++ and the test framework only: the engine tests, which link no JUCE, use it too.
namespace kqtest
{
// A test name from a case's description: letters and digits stay, a sign in front of a number
// becomes a word, apostrophes go and every other run of characters becomes one underscore
// ("-0.5 dB: the host's top bin" -> "minus_0_5_dB_the_hosts_top_bin"). The same description
// gives the same name in every run, so `ctest -R` can pick a case by what it says.
inline std::string caseName (std::string_view what)
{
    std::string name;
    bool gap = false;
    auto word = [&] (std::string_view w)
    {
        if (gap && ! name.empty())
            name += '_';
        name += w;
        gap = false;
    };
    for (size_t i = 0; i < what.size(); ++i)
    {
        const char c = what[i];
        const bool signedNumber = (c == '-' || c == '+') && i + 1 < what.size()
                                  && std::isdigit ((unsigned char) what[i + 1]) != 0
                                  && (i == 0 || std::isalnum ((unsigned char) what[i - 1]) == 0);
        if (signedNumber)
        {
            word (c == '-' ? "minus" : "plus");
            gap = true;
        }
        else if (std::isalnum ((unsigned char) c) != 0)
            word (std::string_view (&what[i], 1));
        else if (c == '\'')
            continue;
        else
            gap = true;
    }
    return name;
}

// Names each case of a parametrised suite after its `what` text.
struct NamedByWhat
{
    template <typename Case>
    std::string operator() (const ::testing::TestParamInfo<Case>& info) const
    {
        return caseName (info.param.what);
    }
};
} // namespace kqtest
