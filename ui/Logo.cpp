/*
 * Parses the embedded SVG once and, only if that succeeds, makes onLight a copy of it with one
 * colour replaced.
 */
#include "ui/Logo.h"

#include "resources/EmbeddedResources.h"

namespace qm
{
Logo::Logo()
    : plain (juce::Drawable::createFromImageData (zorvres::logoSvg, zorvres::logoSvgSize))
{
    if (plain != nullptr)
    {
        onLight = plain->createCopy();
        onLight->replaceColour (juce::Colour (0xffebe7db), juce::Colour (0xff23201c));
    }
}
} // namespace qm
