#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace kqtest
{
// A test name from a case's description: letters and digits stay, a sign in front of a number
// becomes a word and every other run of characters one underscore
// ("-0.5 dB: top bin" -> "minus_0_5_dB_top_bin").
inline std::string caseName (const char* what)
{
    std::string name;
    bool gap = false;
    auto word = [&] (const char* w)
    {
        if (gap && ! name.empty())
            name += '_';
        name += w;
        gap = false;
    };
    for (const char* c = what; *c != 0; ++c)
    {
        const bool signedNumber = (*c == '-' || *c == '+') && std::isdigit ((unsigned char) c[1]) != 0
                                  && (c == what || std::isalnum ((unsigned char) c[-1]) == 0);
        if (signedNumber)
        {
            word (*c == '-' ? "minus" : "plus");
            gap = true;
        }
        else if (std::isalnum ((unsigned char) *c) != 0)
        {
            const char letter[2] { *c, 0 };
            word (letter);
        }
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
