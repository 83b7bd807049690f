#include "ui/Fonts.h"
#include "ui/LinkGlyph.h"
#include "ui/Palette.h"

#include <gtest/gtest.h>

namespace
{
struct GainModeOwner : juce::AudioProcessor
{
    GainModeOwner()
    {
        addParameter (gainMode = new juce::AudioParameterChoice (juce::ParameterID { "gainMode", 1 }, "Gain Mode",
                                                                 juce::StringArray { "Off", "Link", "Auto" }, 2));
    }
    juce::AudioParameterChoice* gainMode;
    const juce::String getName() const override { return "test"; }
    void prepareToPlay (double, int) override {}
    void releaseResources() override {}
    using juce::AudioProcessor::processBlock;
    void processBlock (juce::AudioBuffer<float>&, juce::MidiBuffer&) override {}
    double getTailLengthSeconds() const override { return 0; }
    bool acceptsMidi() const override { return false; }
    bool producesMidi() const override { return false; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram (int) override {}
    const juce::String getProgramName (int) override { return {}; }
    void changeProgramName (int, const juce::String&) override {}
    void getStateInformation (juce::MemoryBlock&) override {}
    void setStateInformation (const void*, int) override {}
};

// Moves the display's pointer and reports the move to the window, as the
// window system would.
bool moveMouseTo (juce::Component& c, juce::Point<int> screenPos)
{
    auto* peer = c.getPeer();
    if (peer == nullptr)
        return false;
    juce::Desktop::setMousePosition (screenPos);
    peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse,
                            peer->globalToLocal (screenPos.toFloat()), juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                            juce::Time::currentTimeMillis());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    return c.isMouseOver (false) == c.getScreenBounds().contains (screenPos);
}

// The colour of the left link's top stroke at (cx - 4.5, cy - 3.5).
juce::Colour linkColour (px04ui::LinkGlyph& glyph)
{
    const auto image = glyph.createComponentSnapshot (glyph.getLocalBounds(), true, 1.0f);
    return image.getPixelAt (glyph.getWidth() / 2 - 5, glyph.getHeight() / 2 - 4);
}

TEST (LinkGlyphHover, BrightensLinkedAndLightensUnlinkedLinks)
{
    juce::SharedResourcePointer<px04ui::Fonts> fonts;
    GainModeOwner owner;
    px04ui::LinkGlyph glyph (*owner.gainMode);
    glyph.setBounds (100, 100, 40, 30);
    glyph.addToDesktop (juce::ComponentPeer::windowIsTemporary);
    glyph.setVisible (true);
    juce::MessageManager::getInstance()->runDispatchLoopUntil (100);

    const auto inside = glyph.getScreenBounds().getCentre();
    const auto outside = inside + juce::Point<int> (200, 200);

    for (const int mode : { 1, 0 })
    {
        SCOPED_TRACE (mode);
        *owner.gainMode = mode;
        ASSERT_TRUE (moveMouseTo (glyph, outside));
        const auto away = linkColour (glyph);
        ASSERT_TRUE (moveMouseTo (glyph, inside));
        ASSERT_TRUE (glyph.isMouseOver (false));
        const auto over = linkColour (glyph);
        ASSERT_TRUE (moveMouseTo (glyph, outside));
        EXPECT_EQ (linkColour (glyph), away) << "leaving restores the colour";
        EXPECT_GT (over.getBrightness(), away.getBrightness());
    }
}
} // namespace
