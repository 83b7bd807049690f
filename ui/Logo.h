#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace qm
{
// The maker's mark, parsed once per set of holders; take it through
// juce::SharedResourcePointer<qm::Logo>. Draw onLight on the light panel when
// it exists, else plain; draw nothing when plain is empty.
struct Logo
{
    Logo();

    std::unique_ptr<juce::Drawable> plain;
    std::unique_ptr<juce::Drawable> onLight;   // the off-white parts in dark ink
};
} // namespace qm
