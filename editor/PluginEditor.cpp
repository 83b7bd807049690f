/*
 * Builds the plugin window: knobs, selectors, keys and the toggle are bound to the processor's
 * parameters, added to a fixed-size Content canvas, and scaled as one unit to the window width.
 * The constructor runs its steps in a set order: controls are created and wired, the window size
 * is restored, layout() places everything in canvas coordinates, and routeKeyboardFocus then walks
 * the finished child tree. Keys have no state of their own. Their isLit lambdas read the live
 * parameter or processor flags each time they paint, and clicks change values through single
 * begin/end gestures. Content::paint reads the areas and meter state that layout() and the timer
 * keep on the editor.
 */
#include "editor/PluginEditor.h"

#include "diag/StartupTrace.h"
#include "processor/ParamUndo.h"

#include <cmath>

namespace
{
using SliderAttachment = juce::AudioProcessorValueTreeState::SliderAttachment;

// paramID names the parameter that wireKnob attaches. bipolar and tooltip are passed to the Knob
// constructor, so each table's row order must match its enum.
struct KnobSpec
{
    const char* paramID;
    bool bipolar;
    const char* tooltip;
};

// In the order of PX04AudioProcessorEditor::TopDownKnob.
const KnobSpec topDownKnobSpecs[8] = {
    { "attack", false, "How fast it grabs. 0.5 ms catches the front of a hit; turn up to let the crack through." },
    { "release", false, "Recovery speed. Sustained compression eases out on a longer, programme-dependent tail." },
    { "sidechain", false, "Keeps low end out of the detector, so kick and bass stop pumping everything else." },
    { "mix", false, "Parallel blend of the compression. Weight still applies to the whole signal." },
    { "threshold", false,
      "Where the compression starts, in dBFS after Input. Lower it to compress more without adding drive; push "
      "Input to hit it harder and add weight." },
    { "input", true,
      "Drive into the threshold. More Input = more compression and more weight. To compress more without adding "
      "drive, lower Threshold instead." },
    { "weight", false, "Harmonic weight and body contour. Stays on with the compressor out; zero is clean." },
    { "output", true, "Output trim, after Match Level." },
};

// In the order of PX04AudioProcessorEditor::UpKnob.
const KnobSpec upKnobSpecs[8] = {
    { "upThreshold", false, "Lifting starts below this level. Press LEARN and it's set for you." },
    { "upFloor", false, "Below this, nothing is lifted, so hiss, hum and bleed stay down." },
    { "upRange", false, "The most it will ever lift, in dB. Start around 6 to 10." },
    { "upRatio", false, "How hard it lifts below the Threshold. 1:2 is gentle; 1:4 is strong." },
    { "upFocus", true,
      "What gets lifted: towards ATTACK, the start of each note or hit; towards SUSTAIN, the tail and room." },
    { "upRelease", false, "How fast the lift lets go. AUTO follows the material." },
    { "upHpf", false, "Keeps low end out of the detector, so a kick or bass doesn't stop the lift." },
    { "upMix", false, "Blend of the lifted signal with the original." },
};

// The four ratio keys share one tooltip, as do the FAST and AUTO keys below.
const char* const ratioKeyTooltip = "How hard it lifts below the Threshold. 1:1.5 is gentle; 1:4 is strong.";
const char* const releaseKeyTooltip =
    "How fast the lift lets go. AUTO follows the material; FAST (150 ms) brings up the room between hits.";

// Expands the index pack into eight Knob constructions inside the array's own initialiser, so each
// knob is built once from its spec row.
template <size_t... I>
std::array<px04ui::Knob, 8> makeKnobs (const KnobSpec (&specs)[8], std::index_sequence<I...>)
{
    return { px04ui::Knob (specs[I].bipolar, specs[I].tooltip)... };
}

// Used where a member initialiser needs a parameter reference. The id must exist, and in debug
// builds a missing one stops at the assertion.
juce::RangedAudioParameter& parameterRef (PX04AudioProcessor& p, const char* id)
{
    auto* param = p.parameterTree.getParameter (id);
    jassert (param != nullptr);
    return *param;
}

juce::StringArray choiceLabels (std::initializer_list<const char*> labels)
{
    juce::StringArray a;
    for (auto* l : labels)
        a.add (l);
    return a;
}

} // namespace

//==============================================================================
PX04AudioProcessorEditor::GoneMark::~GoneMark()
{
    // Marks nothing when the processor has no startup trace.
    if (proc.startupTrace != nullptr)
        proc.startupTrace->mark ("editor: fully destroyed");
}

//==============================================================================
PX04AudioProcessorEditor::PX04AudioProcessorEditor (PX04AudioProcessor& p)
    : juce::AudioProcessorEditor (p),
      goneMark (p),
      proc (p),
      characterSelector (parameterRef (p, "colour"), choiceLabels ({ "WARM", "NEUTRAL", "BITE" }),
                         "Voicing of the Weight stage. Warm: mostly 2nd harmonic, rounded top. Neutral: balanced. "
                         "Bite: 3rd-order edge with upper-mid push."),
      linkGlyph (parameterRef (p, "gainMode")),
      ratioSelector (parameterRef (p, "ratio"), choiceLabels ({ "2:1", "4:1", "8:1", "20:1", "SLAM" }),
                     "Ratio above the threshold (the dashed line on the graph: drag it to move it). SLAM "
                     "over-compresses: loud hits push the level back down, with extra grit."),
      gainModeSelector (parameterRef (p, "gainMode"), choiceLabels ({ "OFF", "LINK", "AUTO" }),
                        "Gain. LINK: Output follows Input in reverse, so driving harder doesn't get louder. Fixed, "
                        "safe to print.\nAUTO: Link plus slow loudness matching of the compression and weight. Best "
                        "for A/B, but it rides the level.\nOFF: Output only."),
      topDownKnobs (makeKnobs (topDownKnobSpecs, std::make_index_sequence<8>())),
      ratioKeys { qm::Key ("1:1.5", true, 0), qm::Key ("1:2", true, 0), qm::Key ("1:3", true, 0),
                  qm::Key ("1:4", true, 0) },
      upKnobs (makeKnobs (upKnobSpecs, std::make_index_sequence<8>()))
{
    tooltipWindow.setName ("tooltip");
    mark ("editor: constructor body starts");
    setLookAndFeel (&look);
    addAndMakeVisible (content);
    addPanelControls();
    wireMeterSourceKeys();
    wirePresetControls();
    wireDisplay();
    attachTopDownKnobs();
    attachCompressorToggle();
    addBottomUpKnobs();
    addModeKeys();
    addRatioKeys();
    addReleaseKeys();
    wireLearnKey();
    restoreWindowSize();
    layout();
    // Runs after layout(), once every child exists, so all of them pick up the look that was set
    // at the start of the body.
    sendLookAndFeelChange();
    // Must follow all the add* calls: the walk only reaches children that already exist.
    routeKeyboardFocus();
    recordRestingNeedles();
    content.setVisible (false);
    startTimerHz (60);
    mark ("editor: constructor done");
}

// Controls added visible; layout() hides those the Bottom Up panel doesn't show.
void PX04AudioProcessorEditor::addPanelControls()
{
    // The casts give the initializer_list a single element type across the different control
    // classes.
    for (juce::Component* c : { (juce::Component*) &characterSelector, (juce::Component*) &harmonicPrint,
                                (juce::Component*) &linkGlyph, (juce::Component*) &compressorToggle,
                                (juce::Component*) &gainModeSelector, (juce::Component*) &ratioSelector })
        content.addAndMakeVisible (c);
    for (int k : { attackKnob, releaseKnob, sidechainKnob, thresholdKnob, mixKnob, inputKnob, weightKnob, outputKnob })
        content.addAndMakeVisible (topDownKnobs[(size_t) k]);
    content.addAndMakeVisible (prevKey);
    content.addAndMakeVisible (nextKey);
    content.addAndMakeVisible (presetWindow);
}

// OUT and IN are built but never placed: the right-hand meter stays on the output.
void PX04AudioProcessorEditor::wireMeterSourceKeys()
{
    // The lit state is read from meterShowsInput whenever the key paints. showMeterSource
    // therefore only has to repaint.
    outKey.isLit = [this] { return ! meterShowsInput; };
    outKey.onClick = [this] { showMeterSource (false); };
    outKey.setTooltip ("Right-hand meter shows the output level (0 VU = -18 dBFS).");
    inKey.isLit = [this] { return meterShowsInput; };
    inKey.onClick = [this] { showMeterSource (true); };
    inKey.setTooltip ("Right-hand meter shows the level going into the compressor, after Input (0 VU = -18 dBFS).");
}

void PX04AudioProcessorEditor::showMeterSource (bool input)
{
    meterShowsInput = input;
    outKey.repaint();
    inKey.repaint();
    // Only the VU window's area, clipped to the canvas, is repainted.
    content.repaint (vuWindow.toNearestInt().getIntersection (content.getLocalBounds()));
}

void PX04AudioProcessorEditor::wirePresetControls()
{
    prevKey.setTooltip ("Previous preset");
    // Steps back through nine positions, Default (-1) and presets 0 to 7. From -1 it gives 8 % 9 -
    // 1 = 7, from 0 it gives -1, and from 3 it gives 2.
    prevKey.onClick = [this] { applyPreset ((proc.upPreset.load() + 9) % 9 - 1); };
    nextKey.setTooltip ("Next preset");
    // Steps forward through the same nine: -1 goes to 0, and 7 gives 18 % 9 - 1 = -1, which wraps
    // to Default.
    nextKey.onClick = [this] { applyPreset ((proc.upPreset.load() + 11) % 9 - 1); };

    presetWindow.setTooltip ("Presets: starting points for each source. Input and Output are left alone.");
    presetWindow.nameFunction = [this]() -> juce::String {
        const int c = proc.upPreset.load();
        if (c < 0)
            return "Default";
        // The index is capped at 7 so a larger stored value still names a preset from the table.
        return PX04AudioProcessor::upPresets[(size_t) std::min (c, 7)].name;
    };
    presetWindow.onClick = [this] { showPresetMenu(); };
}

// The history display and its layer selector are fed and wired but never placed.
void PX04AudioProcessorEditor::wireDisplay()
{
    display.inputParam = proc.parameterTree.getParameter ("input");
    display.thresholdParam = proc.parameterTree.getParameter ("threshold");
    layerSelector.onChange = [this] {
        display.showGr = layerSelector.layers[0];
        display.showInput = layerSelector.layers[1];
        display.showOutput = layerSelector.layers[2];
        display.repaint();
    };
}

// In the order of topDownAttachments.
void PX04AudioProcessorEditor::attachTopDownKnobs()
{
    // Assigning {} first releases every earlier attachment. The slot order below, not the enum
    // order, decides which knob each slot holds.
    topDownAttachments = {};
    size_t slot = 0;
    for (int k : { inputKnob, weightKnob, outputKnob, attackKnob, releaseKnob, sidechainKnob, mixKnob, thresholdKnob })
        wireKnob (topDownKnobs[(size_t) k], topDownKnobSpecs[k].paramID, topDownAttachments[slot++]);
}

void PX04AudioProcessorEditor::attachCompressorToggle()
{
    compressorToggle.setTooltip ("Compressor in/out. With it out, Weight and Character still shape the sound.");
    compressAttachment = std::make_unique<juce::AudioProcessorValueTreeState::ButtonAttachment> (
        proc.parameterTree, "compress", compressorToggle);
}

// Added hidden: layout() shows those the panel places.
void PX04AudioProcessorEditor::addBottomUpKnobs()
{
    for (size_t i = 0; i < upKnobs.size(); ++i)
    {
        content.addChildComponent (upKnobs[i]);
        // The up knobs and upKnobSpecs share one index order, so index i pairs a knob with its
        // spec and its attachment slot.
        wireKnob (upKnobs[i], upKnobSpecs[i].paramID, upAttachments[i]);
    }
}

// TOP DOWN and BOTTOM UP stay hidden; LEARN is wired on its own (wireLearnKey).
void PX04AudioProcessorEditor::addModeKeys()
{
    content.addChildComponent (topDownKey);
    content.addChildComponent (bottomUpKey);
    content.addChildComponent (learnKey);
    // The TOP DOWN key is never lit and the BOTTOM UP key always is. Clicking TOP DOWN resets
    // every parameter, as described at topDownReset.
    topDownKey.isLit = [] { return false; };
    topDownKey.onClick = [this] { topDownReset(); };
    topDownKey.setTooltip ("Top Down: turns the loud parts down (a compressor).");
    bottomUpKey.isLit = [] { return true; };
    bottomUpKey.setTooltip ("Bottom Up: brings the quiet parts up and leaves the loud ones alone (upward "
                            "compression).\nSwitching starts it from scratch: settings don't carry over between Top "
                            "Down and Bottom Up.");
}

void PX04AudioProcessorEditor::addRatioKeys()
{
    for (int i = 0; i < 4; ++i)
    {
        auto& key = ratioKeys[(size_t) i];
        content.addChildComponent (key);
        // Lit when this key's ratio is nearest to the current upRatio. A value between two keys
        // lights exactly one of them.
        key.isLit = [this, i] { return nearestRatioKey (plainValue ("upRatio")) == i; };
        // Going through setParameterInGesture wraps the single change in a begin/end pair, so the
        // host records it as one change.
        key.onClick = [this, i] { setParameterInGesture ("upRatio", upRatioValues[i]); };
        key.setTooltip (ratioKeyTooltip);
    }
}

void PX04AudioProcessorEditor::addReleaseKeys()
{
    content.addChildComponent (fastKey);
    // AUTO is stored as 1000. Any release below 999.5, such as 150 or a knob value of 600, lights
    // FAST.
    fastKey.isLit = [this] { return plainValue ("upRelease") < 999.5f; };
    fastKey.onClick = [this] { setParameterInGesture ("upRelease", 150.0f); };
    fastKey.setTooltip (releaseKeyTooltip);
    content.addChildComponent (autoKey);
    autoKey.isLit = [this] { return ! (plainValue ("upRelease") < 999.5f); };
    autoKey.onClick = [this] { setParameterInGesture ("upRelease", 1000.0f); };
    autoKey.setTooltip (releaseKeyTooltip);
}

void PX04AudioProcessorEditor::wireLearnKey()
{
    // Lit both while a request waits and while learning runs, so the key lights at the click,
    // before the processor starts.
    learnKey.isLit = [this] { return proc.learnActive.load() || proc.learnRequest.load(); };
    // The click only raises the request flag. Repeated clicks leave it set.
    learnKey.onClick = [this] { proc.learnRequest.exchange (true); };
    learnKey.setTooltip ("Play the part for a few seconds, including its quiet gaps. It listens and sets Threshold "
                         "and Floor for you.");
}

// Resizable at the canvas's aspect ratio, opening at the width the processor kept.
void PX04AudioProcessorEditor::restoreWindowSize()
{
    // The saved width is read before the limits apply: applying them resizes
    // the still empty editor, and resized() then overwrites uiWidth.
    const int savedWidth = proc.uiWidth.load();
    setResizable (true, true);
    // Width is limited to 570–1520 and height to 405–1080. The fixed aspect ratio below then keeps
    // the two in proportion.
    setResizeLimits (570, 405, 1520, 1080);
    if (auto* aspect = getConstrainer())
        aspect->setFixedAspectRatio ((double) canvasWidth / (double) canvasHeight);
    // A stored width of 0 or less opens at the canvas width. Any other width is clamped to the
    // limits, and the height follows from the canvas's aspect ratio.
    const int width = savedWidth > 0 ? juce::jlimit (570, 1520, savedWidth) : canvasWidth;
    setSize (width, juce::roundToInt (width * (double) canvasHeight / (double) canvasWidth));
}

// Clicks leave keyboard focus with the editor, so that the undo keys reach it.
void PX04AudioProcessorEditor::routeKeyboardFocus()
{
    // Wrapped in std::function so the lambda can call itself through its by-reference capture.
    // Text editors keep click focus so that typing in them still works.
    std::function<void (juce::Component&)> noClickFocus = [&] (juce::Component& c) {
        if (dynamic_cast<juce::TextEditor*> (&c) == nullptr)
            c.setMouseClickGrabsKeyboardFocus (false);
        for (auto* child : c.getChildren())
            noClickFocus (*child);
    };
    noClickFocus (*this);
    setWantsKeyboardFocus (true);
    // The second argument also delivers mouse events from every nested child to clickFocus.
    addMouseListener (&clickFocus, true);
}

// What the panel shows at rest, so the first ticks repaint only movement.
void PX04AudioProcessorEditor::recordRestingNeedles()
{
    // Must run after layout(), which sets the meter windows these states describe.
    liftPainted = liftNeedleState();
    vuPainted = vuNeedleState();
}

PX04AudioProcessorEditor::~PX04AudioProcessorEditor()
{
    // Stopping the timer first keeps any tick from running while members are being torn down.
    stopTimer();
    removeMouseListener (&clickFocus);
    // A knob drag cut short by closing the window leaves its gesture open;
    // the attachments don't end it, so the host and the undo history would wait forever.
    if (proc.paramUndo != nullptr)
        proc.paramUndo->endOpenGestures();
    mark ("editor: closed");
    // The editor's own look is a member that outlives this body by only a moment. Detaching it
    // here keeps the component from pointing at a destroyed LookAndFeel.
    setLookAndFeel (nullptr);
}

//==============================================================================
void PX04AudioProcessorEditor::paint (juce::Graphics& g)
{
    g.fillAll (px04ui::colours::bg);
}

void PX04AudioProcessorEditor::resized()
{
    // The content keeps canvas-sized bounds, and the transform scales it to the window. Every
    // coordinate in layout() and the painters therefore stays in canvas pixels: a window twice the
    // canvas width gives s = 2.
    const float s = (float) getWidth() / (float) canvasWidth;
    content.setTransform (juce::AffineTransform::scale (s));
    content.setBounds (0, 0, canvasWidth, canvasHeight);
    // The width is stored so that restoreWindowSize reopens at it.
    proc.uiWidth.exchange (getWidth());
}

void PX04AudioProcessorEditor::layout()
{
    // These areas are read by Content::paint for the cabinet, the two meters and the input ladder.
    cabinetArea = { 4.0f, 4.0f, 752.0f, 532.0f };
    upLayout = true;
    liftWindow = { 60.0f, 226.0f, 300.0f, 188.0f };
    inputStrip = { 371.0f, 236.0f, 18.0f, 168.0f };
    vuWindow = { 400.0f, 226.0f, 300.0f, 188.0f };

    for (int k : { attackKnob, releaseKnob, thresholdKnob, mixKnob, sidechainKnob, weightKnob })
        topDownKnobs[(size_t) k].setVisible (false);
    for (int k : { upThresholdKnob, upFloorKnob, upRangeKnob, upFocusKnob, upHpfKnob, upMixKnob })
        upKnobs[(size_t) k].setVisible (true);
    upKnobs[upRatioKnob].setVisible (false);
    upKnobs[upReleaseKnob].setVisible (false);
    ratioSelector.setVisible (false);
    gainModeSelector.setVisible (false);
    learnKey.setVisible (true);
    for (auto& k : ratioKeys)
        k.setVisible (true);
    fastKey.setVisible (true);
    autoKey.setVisible (true);

    auto placeKnob = [] (px04ui::Knob& knob, int centreX, int diameter, int textWidth) {
        knob.getProperties().set ("dia", diameter);
        knob.getProperties().set ("cy", 80);
        // The text box style is only set when any part of it differs, so repeated layout() calls
        // leave an unchanged text box alone.
        if (knob.getTextBoxPosition() != juce::Slider::TextBoxBelow || knob.isTextBoxEditable() == false
            || knob.getTextBoxWidth() != textWidth || knob.getTextBoxHeight() != 20)
            knob.setTextBoxStyle (juce::Slider::TextBoxBelow, false, textWidth, 20);
        const int w = std::max (textWidth, diameter + 6);
        // The knob's circle is centred on y 77 and has 29 px below it for the text. For diameter
        // 54 and text width 66 the bounds are 66 wide at x centreX - 33, y 50, and 83 high.
        knob.setBounds (centreX - w / 2, 77 - diameter / 2, w, diameter + 29);
    };
    placeKnob (upKnobs[upThresholdKnob], 62, 54, 66);
    placeKnob (upKnobs[upFloorKnob], 146, 54, 66);
    placeKnob (upKnobs[upRangeKnob], 230, 54, 66);
    placeKnob (upKnobs[upMixKnob], 314, 50, 64);
    placeKnob (upKnobs[upHpfKnob], 446, 50, 64);
    placeKnob (upKnobs[upFocusKnob], 530, 62, 72);
    placeKnob (topDownKnobs[inputKnob], 614, 54, 66);
    placeKnob (topDownKnobs[outputKnob], 698, 54, 66);

    // This row of keys sits at y 178, under the brackets drawn at y 164 in Content::paint, and
    // their x spans match the bracket areas.
    compressorToggle.setBounds (30, 178, 84, 22);
    learnKey.setBounds (118, 178, 84, 22);
    characterSelector.setBounds (216, 178, 162, 22);
    for (int i = 0; i < 4; ++i)
        ratioKeys[(size_t) i].setBounds (392 + 55 * i, 178, 52, 22);
    fastKey.setBounds (620, 178, 54, 22);
    autoKey.setBounds (676, 178, 54, 22);

    linkGlyph.setVisible (false);
    harmonicPrint.setVisible (false);

    topDownKey.setBounds (294, 458, 118, 22);
    bottomUpKey.setBounds (294, 484, 118, 22);
    prevKey.setBounds (430, 470, 28, 24);
    presetWindow.setBounds (464, 470, 232, 24);
    nextKey.setBounds (702, 470, 28, 24);
}

//==============================================================================
void PX04AudioProcessorEditor::wireKnob (px04ui::Knob& knob, const juce::String& paramID,
                                         std::unique_ptr<SliderAttachment>& slot)
{
    // Replaces any attachment already in the slot, which releases the old binding.
    slot = std::make_unique<SliderAttachment> (proc.parameterTree, paramID, knob);
    if (auto* param = proc.parameterTree.getParameter (paramID))
    {
        // The default is stored normalised, so it is converted to plain units for the slider's
        // double-click value.
        knob.setDoubleClickReturnValue (true, param->convertFrom0to1 (param->getDefaultValue()));
        knob.setTitle (param->getName (32));
    }
    // The value popup is shown inside the content, so it is scaled along with the canvas.
    knob.setPopupDisplayEnabled (true, false, &content);
}

float PX04AudioProcessorEditor::plainValue (const juce::String& paramID) const
{
    // Reads the plain (not normalised) value. An unknown id gives 0.
    if (auto* raw = proc.parameterTree.getRawParameterValue (paramID))
        return raw->load();
    return 0.0f;
}

void PX04AudioProcessorEditor::setParameterInGesture (const juce::String& paramID, float plain)
{
    if (auto* param = proc.parameterTree.getParameter (paramID))
    {
        param->beginChangeGesture();
        param->setValueNotifyingHost (param->convertTo0to1 (plain));
        param->endChangeGesture();
    }
}

int PX04AudioProcessorEditor::nearestRatioKey (float x)
{
    // Nearest as a ratio; a tie goes to the lower key.
    int best = 0;
    for (int j = 1; j < 4; ++j)
        if (std::abs (std::log (upRatioValues[j] / x)) < std::abs (std::log (upRatioValues[best] / x)))
            best = j;
    return best;
}

void PX04AudioProcessorEditor::topDownReset()
{
    for (auto* p : proc.getParameters())
    {
        if (auto* ranged = dynamic_cast<juce::RangedAudioParameter*> (p))
        {
            const auto id = ranged->getParameterID();
            // bypass is left alone, and mode is set separately below once everything else is at
            // its default.
            if (id == "bypass" || id == "mode")
                continue;
            ranged->beginChangeGesture();
            // getDefaultValue is already normalised, so it goes straight to setValueNotifyingHost.
            ranged->setValueNotifyingHost (ranged->getDefaultValue());
            ranged->endChangeGesture();
        }
    }
    proc.program.exchange (0);
    // -1 makes the preset window show "Default".
    proc.upPreset.exchange (-1);
    if (proc.parameterTree.getParameter ("mode") != nullptr)
        setParameterInGesture ("mode", 0.0f);
    // The latency the host sees is the look-ahead, which only preparation changes.
    shownProgram = -1;
    // Re-places and re-shows the controls, then repaints the canvas, the mode keys and the preset
    // name to match the reset values.
    layout();
    content.repaint();
    topDownKey.repaint();
    bottomUpKey.repaint();
    presetWindow.repaint();
}

void PX04AudioProcessorEditor::applyPreset (int index)
{
    // The index runs from -1 (Default) to 7, as produced by the previous and next keys. The preset
    // window is repainted so its name matches.
    proc.applyUpPreset (index);
    presetWindow.repaint();
}

void PX04AudioProcessorEditor::mark (const juce::String& text) const
{
    // Marks nothing when the processor has no startup trace.
    if (proc.startupTrace != nullptr)
        proc.startupTrace->mark (text);
}
