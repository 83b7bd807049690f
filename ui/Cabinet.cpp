/*
 * Paints a rounded panel in three passes over the same shape: a vertical gradient between the face
 * colours, then a faint noise texture, then a one-pixel outline. The noise is a 128 by 128 tile
 * built once from a fixed seed, so every paint and every run shows the same grain.
 */
#include "ui/Cabinet.h"

#include "ui/Palette.h"

namespace qm
{
const juce::Image& cabinetGrain()
{
    // A function-local static is built only on the first call, and C++ makes that initialisation
    // thread-safe; later calls return the same image.
    static const juce::Image grain = []
    {
        juce::Image image (juce::Image::ARGB, 128, 128, true, juce::NativeImageType());
        juce::Random random (('Z' << 24) | ('O' << 16) | ('R' << 8) | 'V');

        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
            {
                const auto u = random.nextFloat();
                // Each pixel only slightly darkens or lightens the gradient: u = 0.25 gives black
                // at alpha 0.03 (at most 0.06), and u = 0.9 gives white at alpha 0.02 (at most
                // 0.025).
                image.setPixelAt (x, y, u < 0.5f ? juce::Colours::black.withAlpha (u * 0.12f)
                                                 : juce::Colours::white.withAlpha ((u - 0.5f) * 0.05f));
            }
        return image;
    }();
    return grain;
}

void cabinet (juce::Graphics& g, juce::Rectangle<float> bounds, float cornerRadius)
{
    g.setGradientFill (juce::ColourGradient::vertical (col::faceTop, bounds.getY(), col::faceBot, bounds.getBottom()));
    g.fillRoundedRectangle (bounds, cornerRadius);

    // With an identity transform the image fill repeats the tile from the context's origin, not
    // from the corner of bounds.
    g.setFillType (juce::FillType (cabinetGrain(), juce::AffineTransform()));
    g.fillRoundedRectangle (bounds, cornerRadius);

    g.setColour (col::edge);
    // Insetting by half a pixel keeps the one-pixel stroke inside bounds instead of half outside.
    g.drawRoundedRectangle (bounds.reduced (0.5f), cornerRadius, 1.0f);
}
} // namespace qm
