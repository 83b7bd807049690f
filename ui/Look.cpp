/*
 * Implements the editor's look-and-feel. The constructor maps JUCE colour IDs onto the colours
 * palette once, and each draw override then reads colours:: or qm::col:: when it is called. Rotary
 * knobs go through knobGeometry, which a slider's "dia" property can steer. Toggle buttons are
 * delegated to qm::Key::paintKey, and menu items use qm::paintLitLed and qm::glow. Tooltip sizing
 * and drawing share one layout helper, so both measure the same wrapped text.
 */
#include "ui/Look.h"

#include "ui/Fonts.h"
#include "ui/Glow.h"
#include "ui/Key.h"
#include "ui/PaintHelpers.h"
#include "ui/Palette.h"

#include <cmath>

namespace px04ui
{
namespace
{
juce::Colour withAlphaByte (juce::Colour c, int alpha)
{
    // Clamping first means an out-of-range value such as 300 becomes 255 instead of wrapping when
    // cast to a byte.
    return c.withAlpha ((juce::uint8) juce::jlimit (0, 255, alpha));
}

// A point at angle a (clockwise from straight up) and distance r from (cx, cy).
juce::Point<float> polar (float cx, float cy, float r, float a)
{
    // y uses minus cos because screen y grows downward: a = 0 gives (cx, cy - r), and a = pi/2
    // gives (cx + r, cy).
    return { cx + r * std::sin (a), cy - r * std::cos (a) };
}

juce::TextLayout tooltipLayout (const juce::String& text)
{
    juce::AttributedString s;
    s.append (text, sans (13.0f, 0, 0.0f), colours::text);
    juce::TextLayout layout;
    // Lines wrap at 280 px with balanced lengths. getTooltipBounds and drawTooltip both build
    // their layout here, so the box they size and the text they draw agree.
    layout.createLayoutWithBalancedLineLengths (s, 280.0f);
    return layout;
}
} // namespace

Look::Look()
{
    using namespace juce;
    setColour (ResizableWindow::backgroundColourId, colours::bg);
    setColour (PopupMenu::backgroundColourId, colours::panel);
    setColour (PopupMenu::textColourId, colours::text);
    setColour (PopupMenu::highlightedBackgroundColourId, colours::ember);
    setColour (PopupMenu::highlightedTextColourId, colours::orange);
    setColour (PopupMenu::headerTextColourId, colours::dim);
    setColour (ComboBox::textColourId, colours::text);
    setColour (ComboBox::backgroundColourId, colours::cell);
    setColour (ComboBox::outlineColourId, colours::line);
    setColour (ComboBox::arrowColourId, colours::dim);
    setColour (Label::textColourId, colours::text);
    setColour (TextEditor::backgroundColourId, colours::well);
    setColour (TextEditor::textColourId, colours::text);
    setColour (TextEditor::highlightColourId, colours::ember);
    setColour (TextEditor::highlightedTextColourId, colours::orange);
    setColour (TextEditor::outlineColourId, colours::line);
    setColour (TextEditor::focusedOutlineColourId, colours::orange);
    setColour (CaretComponent::caretColourId, colours::orange);
    setColour (AlertWindow::backgroundColourId, colours::panel);
    setColour (AlertWindow::textColourId, colours::text);
    setColour (AlertWindow::outlineColourId, colours::line);
    setColour (TextButton::buttonColourId, colours::cell);
    setColour (TextButton::textColourOffId, colours::text);
    setColour (TooltipWindow::backgroundColourId, colours::panel);
    setColour (TooltipWindow::textColourId, colours::text);
    setColour (BubbleComponent::backgroundColourId, colours::panel);
    setColour (BubbleComponent::outlineColourId, colours::line);
    setColour (Slider::textBoxTextColourId, colours::text);
    // The slider's own text box stays see-through; createSliderTextBox styles the label inside it.
    setColour (Slider::textBoxBackgroundColourId, Colours::transparentBlack);
    setColour (Slider::textBoxOutlineColourId, Colours::transparentBlack);
    setColour (Slider::textBoxHighlightColourId, colours::ember);
}

Look::~Look() = default;

//==============================================================================
// Knobs, value boxes, bubbles

Look::KnobGeometry Look::knobGeometry (float x, float y, float width, float height, float dia)
{
    // Example with dia 0, width 80 and height 100: diameter 74, radius 37, tip (37 - 8) x 1.06 =
    // 30.74, skirt 24.59, pointerWidth 12.3, and cy = y + 50. With dia 60 instead, cy = y + 3 + 30
    // = y + 33.
    KnobGeometry k;
    float diameter;
    if (dia > 0.0f)
    {
        diameter = dia;
        k.cy = y + 3.0f + dia / 2.0f;
    }
    else
    {
        diameter = juce::jmin (width, height) - 6.0f;
        k.cy = y + height / 2.0f;
    }
    k.cx = x + width / 2.0f;
    k.radius = juce::jmax (0.0f, diameter / 2.0f);
    // Any radius of 8 or less gives a tip of 0, and drawRotarySlider then draws the scale alone.
    k.tip = juce::jmax (0.0f, (k.radius - 8.0f) * 1.06f);
    k.skirt = 0.8f * k.tip;
    k.pointerWidth = 0.4f * k.tip;
    return k;
}

void Look::drawRotarySlider (juce::Graphics& g, int x, int y, int width, int height,
                             float sliderPos, float rotaryStartAngle, float rotaryEndAngle, juce::Slider& slider)
{
    using namespace juce;

    // Only a numeric "dia" property is used. A missing, string or non-finite value leaves dia at
    // 0, so the knob fits its bounds.
    const auto& diaVar = slider.getProperties()["dia"];
    float dia = 0.0f;
    if (diaVar.isInt() || diaVar.isInt64() || diaVar.isDouble())
        dia = (float) static_cast<double> (diaVar);
    if (! std::isfinite (dia))
        dia = 0.0f;

    const auto k = knobGeometry ((float) x, (float) y, (float) width, (float) height, dia);
    const float cx = k.cx, cy = k.cy, R = k.radius, H = k.tip, S = k.skirt, W = k.pointerWidth;

    // The angle is interpolated from the slider's rotary range. With Knob's range of 1.25pi to
    // 2.75pi, sliderPos 0.5 gives 2pi, which points straight up.
    const float a = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    const bool enabled = slider.isEnabled();
    const bool hover = slider.isMouseOverOrDragging() && enabled;
    // Disabled knobs scale their scale-tick and mark alphas by 0.4; for example, an end tick drops
    // from 242 to 97.
    const float v = enabled ? 1.0f : 0.4f;

    // Scale: 11 ticks, the two end ticks longer and brighter.
    for (int i = 0; i <= 10; ++i)
    {
        const bool end = (i == 0 || i == 10);
        const float ta = rotaryStartAngle + (float) i * (rotaryEndAngle - rotaryStartAngle) / 10.0f;
        const float outer = jmax (0.0f, R - 0.5f);
        const float inner = jmax (0.0f, R - (end ? 6.5f : 5.0f));
        const int alpha = jmin (255, roundToInt ((end ? 242.0f : 191.0f) * v));
        g.setColour (withAlphaByte (qm::col::label, alpha));
        g.drawLine (Line<float> (polar (cx, cy, outer, ta), polar (cx, cy, inner, ta)), 1.6f);
    }

    // Nothing but the scale is drawn once the knob is too small to have a pointer.
    if (H <= 0.0f)
        return;

    // The pointer is built at the origin, pointing up and running from -H to 0.72H. It is then
    // rotated by a and moved to the knob's centre; the edge lines and the mark reuse the same
    // transform.
    const auto pointerTransform = AffineTransform::rotation (a).translated (cx, cy);
    Path pointer;
    pointer.addRoundedRectangle (-W / 2.0f, -H, W, 1.72f * H, 2.0f);
    pointer.applyTransform (pointerTransform);

    Path skirt;
    skirt.addEllipse (cx - S, cy - S, 2.0f * S, 2.0f * S);

    // The skirt and pointer are merged with non-zero winding so their overlap fills only once.
    // Each of the two offset shadow layers therefore has an even darkness.
    Path silhouette (skirt);
    silhouette.addPath (pointer);
    silhouette.setUsingNonZeroWinding (true);

    g.setColour (Colours::black.withAlpha ((uint8) 0x73));
    g.fillPath (silhouette, AffineTransform::translation (1.5f, 3.0f));
    g.setColour (Colours::black.withAlpha ((uint8) 0x2e));
    g.fillPath (silhouette, AffineTransform::translation (2.5f, 5.5f));

    g.setGradientFill (ColourGradient (Colour (0xff2a2b2eu), cx - 0.7f * S, cy - 0.8f * S,
                                       Colour (0xff0c0d0eu), cx + 0.6f * S, cy + 0.8f * S, false));
    g.fillPath (skirt);

    Path rim;
    // A faint highlight arc is drawn just inside part of the skirt's edge; the black outline is
    // drawn after it.
    rim.addCentredArc (cx, cy, S - 0.6f, S - 0.6f, 0.0f, -2.6f, 0.4f, true);
    g.setColour (Colours::white.withAlpha ((uint8) 0x1a));
    g.strokePath (rim, PathStrokeType (1.0f));

    g.setColour (Colours::black);
    g.drawEllipse (Rectangle<float> (cx - S, cy - S, 2.0f * S, 2.0f * S).reduced (0.4f), 0.8f);

    // The pointer casts its own shadow onto the skirt, drawn after the skirt and before the
    // pointer body.
    g.setColour (Colours::black.withAlpha ((uint8) 0x80));
    g.fillPath (pointer, AffineTransform::translation (1.2f, 2.2f));

    // The body's gradient is fixed on the screen, so the light stays put as the pointer turns.
    g.setGradientFill (ColourGradient (Colour (hover ? 0xff3a3c40u : 0xff303236u), cx - 0.6f * H, cy - 0.7f * H,
                                       Colour (hover ? 0xff1a1b1eu : 0xff141517u), cx + 0.6f * H, cy + 0.7f * H,
                                       false));
    g.fillPath (pointer);

    // Sheen: the light slides from one long edge to the other as the knob turns.
    const float s = 0.5f + 0.5f * std::cos (a + 0.8f);
    const auto edgeLine = [&] (float ex)
    {
        // The edge lines are placed in pointer space, inset 2 px at each end, and then transformed
        // with the pointer so they follow its rotation.
        return Line<float> (Point<float> (ex, -H + 2.0f).transformedBy (pointerTransform),
                            Point<float> (ex, 0.72f * H - 2.0f).transformedBy (pointerTransform));
    };
    g.setColour (Colours::white.withAlpha (alphaByte (0.1f * s + 0.05f)));
    g.drawLine (edgeLine (-W / 2.0f), 1.0f);
    g.setColour (Colours::white.withAlpha (alphaByte (0.1f * (1.0f - s) + 0.05f)));
    g.drawLine (edgeLine (W / 2.0f), 1.0f);

    g.setColour (Colours::black.withAlpha ((uint8) 0xcc));
    g.strokePath (pointer, PathStrokeType (0.8f));

    Path mark;
    // The mark runs from 0.95H to 0.65H out along the pointer, near its tip, and is 34% of the
    // pointer's width.
    mark.addRectangle (-0.17f * W, -0.95f * H, 0.34f * W, 0.3f * H);
    // The mark's alpha is 255 when enabled and 102 when disabled.
    g.setColour (Colour (0x00f2f2eeu).withAlpha ((uint8) jmin (255, roundToInt (255.0f * v))));
    g.fillPath (mark, pointerTransform);
}

juce::Label* Look::createSliderTextBox (juce::Slider& slider)
{
    // The label comes from LookAndFeel_V4 and is restyled here: dim text at rest, with a well
    // background and an orange outline while it is edited.
    auto* label = juce::LookAndFeel_V4::createSliderTextBox (slider);
    label->setFont (mono (13.0f, false));                      // repaints only on a change
    label->setJustificationType (juce::Justification::centred); // likewise
    label->setColour (juce::Label::textColourId, colours::dim);
    label->setColour (juce::Label::backgroundColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::outlineColourId, juce::Colours::transparentBlack);
    label->setColour (juce::Label::textWhenEditingColourId, colours::text);
    label->setColour (juce::Label::backgroundWhenEditingColourId, colours::well);
    label->setColour (juce::Label::outlineWhenEditingColourId, colours::orange);
    return label;
}

juce::Font Look::getSliderPopupFont (juce::Slider&)
{
    return mono (13.0f, true);
}

int Look::getSliderPopupPlacement (juce::Slider&)
{
    return juce::BubbleComponent::above;
}

void Look::drawLabel (juce::Graphics& g, juce::Label& label)
{
    // Only labels whose parent is a Slider (the value boxes) get the custom drawing; any other
    // label is drawn by LookAndFeel_V2.
    auto* slider = dynamic_cast<juce::Slider*> (label.getParentComponent());
    if (slider == nullptr)
    {
        juce::LookAndFeel_V2::drawLabel (g, label);
        return;
    }

    // While the value is typed the label's text editor shows it.
    if (label.isBeingEdited())
        return;

    // Hovering either the slider or its box brightens the value. The colour pair depends on
    // qm::col::light: ink and label on the light panel, text and dim otherwise.
    const bool active = slider->isMouseOverOrDragging() || label.isMouseOver (false);
    juce::Colour colour;
    if (active)
        colour = qm::col::light ? qm::col::ink : colours::text;
    else
        colour = qm::col::light ? qm::col::label : colours::dim;

    g.setFont (label.getFont());
    g.setColour (colour);
    // The minus signs are substituted only in the drawn copy; the label's own text is left
    // unchanged.
    g.drawText (withMinusSigns (label.getText()), label.getLocalBounds(), juce::Justification::centred, false);
}

void Look::drawBubble (juce::Graphics& g, juce::BubbleComponent&, const juce::Point<float>&,
                       const juce::Rectangle<float>& body)
{
    juce::Path box;
    box.addRoundedRectangle (body, 5.0f);
    // The shadow is drawn before the fill, so only its spread outside the box shows. The tip point
    // is not used, so the bubble is a plain rounded box.
    juce::DropShadow (juce::Colours::black.withAlpha ((juce::uint8) 0x80), 8, { 0, 2 }).drawForPath (g, box);
    g.setColour (qm::col::glass2);
    g.fillPath (box);
    g.setColour (qm::col::edge);
    g.strokePath (box, juce::PathStrokeType (1.0f));
}

//==============================================================================
// Buttons

void Look::drawToggleButton (juce::Graphics& g, juce::ToggleButton& button, bool highlighted, bool down)
{
    // Every toggle button is drawn as a key with an LED lit by its toggle state, with an 8.5
    // caption instead of Key's default of 9.5.
    qm::Key::paintKey (g, button.getLocalBounds().toFloat(), button.getButtonText(), highlighted, down,
                       button.isEnabled(), true, button.getToggleState(), 0, 8.5f, qm::col::led);
}

void Look::drawButtonBackground (juce::Graphics& g, juce::Button& button, const juce::Colour&,
                                 bool highlighted, bool down)
{
    const auto r = button.getLocalBounds().toFloat().reduced (0.5f);
    // A corner radius of half the height gives fully rounded, pill-shaped ends.
    const float corner = r.getHeight() / 2.0f;
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (down ? 0x14 : highlighted ? 0x0d : 0x05)));
    g.fillRoundedRectangle (r, corner);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) (highlighted ? 0x38 : 0x24)));
    g.drawRoundedRectangle (r.reduced (0.5f), corner, 1.0f);
}

juce::Font Look::getTextButtonFont (juce::TextButton&, int)
{
    return sans (12.0f, 2, 0.08f);
}

juce::Font Look::getAlertWindowTitleFont()   { return sans (17.0f, 2, 0.0f); }
juce::Font Look::getAlertWindowMessageFont() { return sans (14.0f, 0, 0.0f); }
juce::Font Look::getAlertWindowFont()        { return sans (13.0f, 1, 0.0f); }

//==============================================================================
// Popup menus

void Look::drawPopupMenuBackground (juce::Graphics& g, int width, int height)
{
    g.fillAll (qm::col::glass2);
    g.setColour (qm::col::edge);
    g.drawRect (0, 0, width, height, 1);
    g.setColour (juce::Colours::white.withAlpha ((juce::uint8) 0x0a));
    // A 1 px highlight line sits just inside the top edge; jmax keeps its width at 0 for menus
    // narrower than 2 px.
    g.fillRect (1, 1, juce::jmax (0, width - 2), 1);
}

void Look::drawPopupMenuItem (juce::Graphics& g, const juce::Rectangle<int>& area,
                              bool isSeparator, bool isActive, bool isHighlighted, bool isTicked, bool,
                              const juce::String& text, const juce::String&, const juce::Drawable*,
                              const juce::Colour*)
{
    using namespace juce;
    const auto r = area.toFloat();
    const float x = r.getX(), y = r.getY(), w = r.getWidth(), h = r.getHeight();

    // A separator is a 1 px line at mid-height, inset 10 px on each side, and it returns before
    // any caption is drawn.
    if (isSeparator)
    {
        g.setColour (qm::col::divider);
        g.fillRect (Rectangle<float> (x + 10.0f, y + h / 2.0f, jmax (0.0f, w - 20.0f), 1.0f));
        return;
    }

    // Disabled items never show the highlight plate, even when the menu reports them as
    // highlighted.
    if (isActive && isHighlighted)
    {
        g.setColour (qm::col::selBot);
        g.fillRoundedRectangle (Rectangle<float> (x + 4.0f, y + 1.0f, jmax (0.0f, w - 8.0f), jmax (0.0f, h - 2.0f)), 4.0f);
    }

    // A ticked item shows a lit LED in the 30 px left gutter, 16 px from the item's left edge,
    // instead of a tick.
    if (isTicked)
    {
        const float lx = x + 16.0f, ly = y + h / 2.0f;
        qm::paintLitLed (g, { lx, ly }, 3.0f, qm::col::led);
    }

    const auto textArea = Rectangle<float> (x + 30.0f, y, jmax (0.0f, w - 30.0f), h);
    const auto font = mono (14.0f, false);
    const auto caption = text.toUpperCase();
    const auto base = isActive ? qm::col::warm : qm::col::legend;

    // Highlighted and ticked captions glow. Other captions are plain: active ones at alpha 0xb8,
    // inactive ones in the full legend colour.
    if (isHighlighted || isTicked)
    {
        qm::glow (g, caption, textArea, font, base, Justification::centredLeft);
    }
    else
    {
        g.setFont (font);
        g.setColour (isActive ? base.withAlpha ((uint8) 0xb8) : base);
        g.drawText (caption, textArea, Justification::centredLeft, false);
    }
}

juce::Font Look::getPopupMenuFont()
{
    return mono (14.0f, false);
}

void Look::getIdealPopupMenuItemSize (const juce::String& text, bool isSeparator, int,
                                      int& idealWidth, int& idealHeight)
{
    if (isSeparator)
    {
        idealWidth = 50;
        idealHeight = 9;
        return;
    }
    // The width is measured with the same font and upper-casing that drawPopupMenuItem uses, plus
    // 54 px for the 30 px gutter and a margin. For example, 100 px of text gives 154. The height
    // is fixed at 26 whatever the standard item height.
    const auto bounds = juce::GlyphArrangement::getStringBounds (mono (14.0f, false), text.toUpperCase());
    idealWidth = (int) std::ceil (bounds.getWidth()) + 54;
    idealHeight = 26;
}

int Look::getPopupMenuBorderSize()
{
    return 5;
}

//==============================================================================
// Combo boxes

void Look::drawComboBox (juce::Graphics& g, int width, int height, bool, int, int, int, int, juce::ComboBox& box)
{
    using namespace juce;
    // A half-pixel inset puts the 1 px outline on pixel centres; jmax keeps tiny boxes from
    // getting negative sizes.
    const auto r = Rectangle<float> (0.5f, 0.5f, jmax (0.0f, (float) width - 1.0f), jmax (0.0f, (float) height - 1.0f));
    const bool over = box.isMouseOver (true);

    g.setColour (over ? colours::cellHover : colours::cell);
    g.fillRoundedRectangle (r, 5.0f);

    // The outline turns orange when the box or any of its children has keyboard focus.
    g.setColour (box.hasKeyboardFocus (true) ? colours::orange.withAlpha ((uint8) 0xb2) : colours::line);
    g.drawRoundedRectangle (r, 5.0f, 1.0f);

    const float w = (float) width, mid = (float) height / 2.0f;
    Path arrow;
    // The chevron is 9 px wide and centred 16 px in from the right edge, inside the 30 px that
    // positionComboBoxText leaves free.
    arrow.startNewSubPath (w - 20.5f, mid - 2.2f);
    arrow.lineTo (w - 16.0f, mid + 2.6f);
    arrow.lineTo (w - 11.5f, mid - 2.2f);
    g.setColour (over ? colours::text : colours::dim);
    g.strokePath (arrow, PathStrokeType (1.6f, PathStrokeType::curved, PathStrokeType::rounded));
}

juce::Font Look::getComboBoxFont (juce::ComboBox&)
{
    return sans (15.0f, 1, 0.0f);
}

void Look::positionComboBoxText (juce::ComboBox& box, juce::Label& label)
{
    // The label's width stops 30 px short of the right edge so its text never runs under the
    // chevron. Its font matches getComboBoxFont.
    label.setBounds (5, 1, box.getWidth() - 30, box.getHeight() - 2);
    label.setFont (sans (15.0f, 1, 0.0f));
}

//==============================================================================
// Tooltips and the resize corner

juce::Rectangle<int> Look::getTooltipBounds (const juce::String& tipText, juce::Point<int> screenPos,
                                             juce::Rectangle<int> parentArea)
{
    const auto layout = tooltipLayout (tipText);
    // The padding of 10 px on each side and 7 px above and below matches the inset that
    // drawTooltip draws into.
    const int w = (int) layout.getWidth() + 20;
    const int h = (int) layout.getHeight() + 14;

    const int centreX = parentArea.getX() + parentArea.getWidth() / 2;
    const int centreY = parentArea.getY() + parentArea.getHeight() / 2;
    // The tip goes on the side of the cursor that faces the parent area's centre. For example, in
    // a parent 1000 wide with the cursor at x 800 and w 200, x = 800 - 212 = 588. The box is then
    // constrained to stay within the parent area.
    const int x = screenPos.x > centreX ? screenPos.x - (w + 12) : screenPos.x + 12;
    const int y = screenPos.y > centreY ? screenPos.y - (h + 8) : screenPos.y + 18;

    return juce::Rectangle<int> (x, y, w, h).constrainedWithin (parentArea);
}

void Look::drawTooltip (juce::Graphics& g, const juce::String& text, int width, int height)
{
    g.setColour (colours::well);
    g.fillRoundedRectangle (0.0f, 0.0f, (float) width, (float) height, 5.0f);
    // The layout is rebuilt from the same text and drawn inside the padding that getTooltipBounds
    // added.
    tooltipLayout (text).draw (g, { 10.0f, 7.0f, (float) juce::jmax (0, width - 20), (float) juce::jmax (0, height - 14) });
}

void Look::drawCornerResizer (juce::Graphics& g, int w, int h, bool isMouseOver, bool isMouseDragging)
{
    g.setColour (colours::mute.withAlpha ((juce::uint8) (isMouseOver || isMouseDragging ? 0xcc : 0x59)));
    const float fw = (float) w, fh = (float) h;
    // Three 2 px dots form an L in the bottom-right corner. Their alpha rises while the resizer is
    // hovered or dragged.
    g.fillEllipse (fw - 7.0f, fh - 7.0f, 2.0f, 2.0f);
    g.fillEllipse (fw - 12.0f, fh - 7.0f, 2.0f, 2.0f);
    g.fillEllipse (fw - 7.0f, fh - 12.0f, 2.0f, 2.0f);
}
} // namespace px04ui
