#pragma once

#include <cstddef>

// Files compiled into the plug-in (see resources/CMakeLists.txt). Each array's
// byte count is the matching ...Size constant, taken from the array itself.
namespace zorvfont
{
extern const unsigned char panelRegular[];   // ZORV Panel Cn Regular, TrueType
extern const std::size_t panelRegularSize;
extern const unsigned char panelBold[];      // ZORV Panel Cn Bold, TrueType
extern const std::size_t panelBoldSize;
}

namespace zorvres
{
extern const unsigned char logoSvg[];        // the maker's mark, 200 x 200 SVG
extern const std::size_t logoSvgSize;
}
