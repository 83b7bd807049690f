#pragma once

#include <cctype>
#include <string>

// A test name from a case's description: "a foreign handler" gives "a_foreign_handler".
inline std::string caseName (const std::string& description)
{
    std::string name;
    bool gap = false;

    for (const char c : description)
    {
        if (std::isalnum ((unsigned char) c) == 0)
        {
            gap = true;
            continue;
        }

        if (gap && ! name.empty())
            name += '_';

        name += c;
        gap = false;
    }

    return name;
}
