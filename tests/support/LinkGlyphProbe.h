#pragma once

#include "ui/LinkGlyph.h"

namespace kqtest
{
// The gain mode the link glyph shows, for tests: it follows the parameter
// through the glyph's own attachment.
struct LinkGlyphProbe
{
    static int modeIndex (const px04ui::LinkGlyph& glyph) { return glyph.modeIndex; }
};
} // namespace kqtest
