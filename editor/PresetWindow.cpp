// The preset section: the name window, its menu, and PREV/NEXT.
#include "editor/PluginEditor.h"

#include "ui/Glow.h"

PX04AudioProcessorEditor::PresetWindow::PresetWindow()
{
    setMouseCursor (juce::MouseCursor::PointingHandCursor);
}

// paint brightens the name and chevron while the pointer is over the window, so entering and
// leaving must repaint to switch colours.
void PX04AudioProcessorEditor::PresetWindow::mouseEnter (const juce::MouseEvent&)
{
    repaint();
}

void PX04AudioProcessorEditor::PresetWindow::mouseExit (const juce::MouseEvent&)
{
    repaint();
}

void PX04AudioProcessorEditor::PresetWindow::mouseUp (const juce::MouseEvent& e)
{
    // A press that turned into a drag is not a click.
    if (onClick != nullptr && ! e.mouseWasDraggedSinceMouseDown())
        onClick();
}

void PX04AudioProcessorEditor::PresetWindow::paint (juce::Graphics& g)
{
    // Painted in layers: gradient body, inner shadow and bottom highlight clipped to the rounded
    // body, the preset name, the chevron, then a gloss over the top.
    const float w = (float) getWidth(), h = (float) getHeight();
    const juce::Rectangle<float> body (0.0f, 0.0f, w, h);

    g.setGradientFill (juce::ColourGradient (qm::col::glass, 0.0f, 0.0f, qm::col::glass2, 0.0f, h, false));
    g.fillRoundedRectangle (body, 3.0f);

    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (body, 3.0f);
        g.reduceClipRegion (clip);

        // An inner shadow falling from the top and the sides.
        const juce::uint8 alphas[] = { 0x38, 0x2b, 0x1f, 0x12 };
        // Each pass moves the ring down twice as fast as it shrinks. For i = 2 it starts at x 2.5,
        // y 6, with width w - 5 and height h - 5. The rings crowd toward the top edge while their
        // alpha fades from 0x38 to 0x12.
        for (int i = 0; i < 4; ++i)
        {
            const float inset = (float) i;
            g.setColour (juce::Colours::black.withAlpha (alphas[i]));
            g.drawRoundedRectangle (0.5f + inset, 2.0f + 2.0f * inset, std::max (0.0f, w - 1.0f - 2.0f * inset),
                                    std::max (0.0f, h - 1.0f - 2.0f * inset), 3.0f, 1.5f);
        }
        g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x12));
        g.drawLine (3.0f, h - 0.5f, w - 3.0f, h - 0.5f, 1.0f);
    }

    const bool hover = isMouseOver (false);
    const auto text = nameFunction != nullptr ? nameFunction().toUpperCase() : juce::String();
    const auto colour = hover ? qm::col::warm.brighter (0.2f) : qm::col::warm.withAlpha ((juce::uint8) 0xeb);
    // The text box starts 10 px in and is 34 px narrower than the window, which keeps it clear of
    // the chevron drawn between w - 17 and w - 9. The max calls stop the width from going negative
    // in a tiny window.
    qm::glow (g, text, { 10.0f, 0.0f, std::max (std::max (w - 20.0f, 0.0f) - 14.0f, 0.0f), h },
              px04ui::mono (12.0f, true, 0.0f), colour, juce::Justification::centredLeft);

    juce::Path chevron;
    chevron.startNewSubPath (w - 17.0f, h / 2.0f - 2.0f);
    chevron.lineTo (w - 13.0f, h / 2.0f + 2.5f);
    chevron.lineTo (w - 9.0f, h / 2.0f - 2.0f);
    g.setColour (hover ? qm::col::ink : qm::col::legend);
    g.strokePath (chevron, juce::PathStrokeType (1.4f, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));

    {
        juce::Graphics::ScopedSaveState saved (g);
        juce::Path clip;
        clip.addRoundedRectangle (body, 5.0f);
        g.reduceClipRegion (clip);
        // The gloss fades from faint white to clear over the top 42% of the height.
        const float glassHeight = std::max (0.42f * h, 0.0f);
        g.setGradientFill (juce::ColourGradient (juce::Colours::white.withAlpha ((juce::uint8) 0x0d), 0.0f, 0.0f,
                                                 juce::Colours::white.withAlpha ((juce::uint8) 0), 0.0f, 0.42f * h,
                                                 false));
        g.fillRect (0.0f, 0.0f, w, glassHeight);
    }
}

void PX04AudioProcessorEditor::showPresetMenu()
{
    // A negative upPreset means no stored preset is active, so DEFAULT gets the tick.
    const int c = proc.upPreset.load();
    juce::PopupMenu menu;
    // The menu opens in a window of its own, with no parent to inherit from:
    // without this it would draw in the framework's stock look.
    menu.setLookAndFeel (&presetWindow.getLookAndFeel());
    // Item IDs are offset by 2: DEFAULT is 1 and rows 0 to 7 are 2 to 9. The callback's result - 2
    // maps them back, so DEFAULT gives -1 and ID 5 gives preset 3.
    menu.addItem (1, "DEFAULT", true, c < 0);
    for (int row = 0; row < 8; ++row)
        menu.addItem (row + 2, juce::String (PX04AudioProcessor::upPresets[(size_t) row].name).toUpperCase(), true,
                      c == row);

    // The menu is asynchronous, and the editor may be destroyed before a choice arrives. The
    // callback checks this pointer, and also treats a result of 0 or less (a dismissed menu) as
    // nothing to apply.
    juce::Component::SafePointer<PX04AudioProcessorEditor> safe (this);
    menu.showMenuAsync (juce::PopupMenu::Options()
                            .withTargetComponent (&presetWindow)
                            .withMinimumWidth (presetWindow.getWidth()),
                        [safe] (int result) {
                            if (safe == nullptr || result <= 0)
                                return;
                            safe->applyPreset (result - 2);
                        });
}
