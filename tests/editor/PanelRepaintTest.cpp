// Partial repaints of the panel: a strip painted on its own must look exactly as
// the same strip of a full paint, whatever sections the painter skips.
#include "editor/PluginEditor.h"
#include "tests/support/EditorProbe.h"
#include "tests/support/WarmFonts.h"

#include <gtest/gtest.h>

#include <optional>

namespace
{
using kqtest::EditorProbe;

juce::Image paintCanvas (juce::Component& content, juce::Rectangle<int> clip)
{
    juce::Image image (juce::Image::ARGB, content.getWidth(), content.getHeight(), true);
    juce::Graphics g (image);
    g.reduceClipRegion (clip);
    content.paintEntireComponent (g, true);
    return image;
}

// The first pixel of `area` where the two images differ, if any.
std::optional<juce::Point<int>> firstDifference (const juce::Image& a, const juce::Image& b, juce::Rectangle<int> area)
{
    for (int y = area.getY(); y < area.getBottom(); ++y)
        for (int x = area.getX(); x < area.getRight(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return juce::Point<int> (x, y);
    return std::nullopt;
}

// Every row across the knob captions and the top of the knobs, repainted on
// its own (as the timer's and the widgets' small repaints do), matches the
// full paint: no caption may lose its top or bottom row to a skipped section.
TEST (PanelRepaint, RowsAcrossTheKnobCaptionsPaintAsInAFullPaint)
{
    auto processor = std::make_unique<PX04AudioProcessor>();
    ASSERT_TRUE (waitForWarmFonts());
    {
        std::unique_ptr<PX04AudioProcessorEditor> editor (
            static_cast<PX04AudioProcessorEditor*> (processor->createEditor()));
        editor->setSize (PX04AudioProcessorEditor::canvasWidth, PX04AudioProcessorEditor::canvasHeight);
        EditorProbe::tick (*editor);
        ASSERT_TRUE (EditorProbe::revealed (*editor));
        auto& content = EditorProbe::content (*editor);
        ASSERT_EQ (content.getWidth(), PX04AudioProcessorEditor::canvasWidth);

        const auto full = paintCanvas (content, content.getLocalBounds());
        for (int y = 0; y < 80; ++y)
        {
            const juce::Rectangle<int> row (0, y, content.getWidth(), 1);
            const auto difference = firstDifference (paintCanvas (content, row), full, row);
            EXPECT_FALSE (difference.has_value()) << "row " << y << " differs at x " << difference->x;
        }
    }
    processor.reset();
}
} // namespace
