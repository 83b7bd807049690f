// The editor's 60 Hz tick: reveal, meter ballistics, history feeds, LEARN and
// the repaints of whatever moved.
#include "editor/PluginEditor.h"

#include "diag/StartupTrace.h"
#include "diag/TracePaint.h"
#include "editor/LearnEvaluation.h"
#include "editor/NeedleMeters.h"
#include "ui/TextInputGuard.h"

#include <cmath>

namespace
{
constexpr int historyLength = 360;
constexpr int revealTimeoutTicks = 90;
constexpr double revealTimeoutMs = 1500.0;

float ease (float current, float target, float riseCoeff, float fallCoeff)
{
    return current + (target - current) * (target > current ? riseCoeff : fallCoeff);
}

// The box a needle and its shadow cover, so a move repaints just that strip of the glass.
juce::Rectangle<float> needleBox (juce::Rectangle<float> window, float angle)
{
    const auto glass = window.reduced (6.0f);
    const float r = std::min ((glass.getWidth() / 2.0f - 24.0f) / 0.7173560857772827f, 1.1f * glass.getHeight());
    if (glass.isEmpty() || r <= 0.0f)
        return {};
    const juce::Point<float> pivot { glass.getCentreX(), glass.getY() + 0.3f * glass.getHeight() + r };
    auto at = [&] (float d) {
        return juce::Point<float> (pivot.x + d * std::sin (angle), pivot.y - d * std::cos (angle));
    };
    const auto line = juce::Rectangle<float> (at (0.45f * r), at (r + 12.0f));
    return line.getUnion (line + juce::Point<float> (3.0f, 3.0f)).expanded (2.5f).getIntersection (glass);
}

juce::String preloadReport()
{
    const juce::SpinLock::ScopedLockType lock (preloadLock);
    return preloadResult;
}

juce::Rectangle<float> peakLightBox (juce::Rectangle<float> window)
{
    const auto glass = window.reduced (6.0f);
    return juce::Rectangle<float> (16.0f, 16.0f).withCentre ({ glass.getRight() - 16.0f, glass.getY() + 14.0f });
}
} // namespace

PX04AudioProcessorEditor::NeedleState PX04AudioProcessorEditor::liftNeedleState() const
{
    const bool on = compressorToggle.getToggleState();
    return { qm::liftNeedleAngle (liftShownDb), on && liftPeakTicks > 0, on ? 1.0f : 0.5f };
}

PX04AudioProcessorEditor::NeedleState PX04AudioProcessorEditor::vuNeedleState() const
{
    return { qm::vuNeedleAngle (vuShown), vuPeakTicks > 0, 1.0f };
}

void PX04AudioProcessorEditor::repaintCanvas (juce::Rectangle<int> area)
{
    area = area.getIntersection (content.getLocalBounds());
    if (area.isEmpty())
        return;
    lastTickRepaint.add (area);
    content.repaint (area);
}

void PX04AudioProcessorEditor::repaintChangedMeters()
{
    // A needle that moved less than a hundredth of a pixel at its tip is left alone.
    auto repaintNeedle = [this] (juce::Rectangle<float> window, NeedleState now, NeedleState& painted) {
        const float tipRadius = window.getHeight();
        if (std::abs (now.angle - painted.angle) * tipRadius > 0.01f || ! juce::exactlyEqual (now.opacity, painted.opacity))
        {
            repaintCanvas (needleBox (window, painted.angle).getUnion (needleBox (window, now.angle))
                               .getSmallestIntegerContainer());
            painted.angle = now.angle;
            painted.opacity = now.opacity;
        }
        if (now.peakLit != painted.peakLit)
        {
            repaintCanvas (peakLightBox (window).getSmallestIntegerContainer());
            painted.peakLit = now.peakLit;
        }
    };
    repaintNeedle (liftWindow, liftNeedleState(), liftPainted);
    repaintNeedle (vuWindow, vuNeedleState(), vuPainted);

    const auto [lit, hold] = ladderSegments();
    if (lit != ladderLitPainted || hold != ladderHoldPainted)
    {
        repaintCanvas (inputStrip.expanded (2.0f).getSmallestIntegerContainer());
        ladderLitPainted = lit;
        ladderHoldPainted = hold;
    }
}

void PX04AudioProcessorEditor::repaintChangedKeys()
{
    qm::Key* keys[7] = { &learnKey, &ratioKeys[0], &ratioKeys[1], &ratioKeys[2], &ratioKeys[3], &fastKey, &autoKey };
    for (size_t i = 0; i < 7; ++i)
    {
        const bool lit = keys[i]->isLit != nullptr && keys[i]->isLit();
        if (lit != keyLitPainted[i])
        {
            keyLitPainted[i] = lit;
            keys[i]->repaint();
        }
    }
}

void PX04AudioProcessorEditor::timerCallback()
{
    lastTickRepaint.clear();

    if (! inputGuardInstalled)
        installInputGuard();
    if (! revealed && ! revealOnceFontsWarm())
        return;
    markFirstTick();
    reportPaintTimes();

    display.thresholdDb = proc.rawThreshold != nullptr ? proc.rawThreshold->load() : -3.0f;
    const float gr = proc.gainReductionDb.exchange (0.0f);
    takeLift();
    if (proc.learnReady.exchange (false))
        evaluateLearn();
    if (tickCount % 6 == 0)
        repaintChangedKeys();
    grSmoothedDb = ease (grSmoothedDb, gr, 0.55f, 0.10f);

    const auto [pin, pout] = takePeaks();
    feedHistories();
    holdInputPeak();
    silentTicks = pin > -70.0f ? 0 : silentTicks + 1;

    const bool on = compressorToggle.getToggleState();
    display.compressorOn = on;
    if (tickCount % 2 == 0)
        easeHarmonicPrint();
    display.bypassed = plainValue ("bypass") > 0.5f;
    display.audioPresent = silentTicks < 90;
    // Counted here, so the repaints below fall on the ticks the harmonic print skips.
    if (tickCount++ % 5 == 0)
        dimWhileCompressorOut (on);

    takeVuLevel();
    moveLiftNeedle (on);
    moveVuNeedle (pin, pout);
    if (tickCount % 2 == 0)
    {
        repaintChangedMeters();
        repaintChangedProgram();
    }
}

// Keeps the panel hidden until the typefaces are warm, or for 1.5 s at most; false while it stays hidden.
bool PX04AudioProcessorEditor::revealOnceFontsWarm()
{
    const double now = juce::Time::getMillisecondCounterHiRes();
    if (juce::exactlyEqual (revealStartMs, 0.0))
        revealStartMs = now;
    const double elapsed = now - revealStartMs;
    const bool warm = fontWarmState.load() == 2;
    // The wait is bounded by the clock and by a tick count, whichever ends first.
    ++hiddenTicks;
    if (! warm && elapsed < revealTimeoutMs && hiddenTicks < revealTimeoutTicks)
        return false;
    if (! warm)
        mark ("editor: fonts still warming after 1.5 s; showing the window anyway");
    installInputGuard();
    mark (juce::String ("editor: text input context ")
          + (inputGuardInstalled ? "off (only text fields have one)" : "unchanged (no window yet)")
          + "; background preload: " + preloadReport());
    mark ("editor: fonts warm after " + juce::String (juce::roundToInt (elapsed))
          + " ms waiting; showing the window");
    revealed = true;
    content.setVisible (true);
    return true;
}

void PX04AudioProcessorEditor::markFirstTick()
{
    if (! firstTickMarked)
    {
        firstTickMarked = true;
        mark ("editor: first timer tick");
    }
}

// The first paint's time, then any paint slow enough to notice; the paint timers start again each tick.
void PX04AudioProcessorEditor::reportPaintTimes()
{
    const double paintMs = px04ui::traceDisplayMs + px04ui::traceContentMs;
    if (! firstPaintReported && paintMs > 0.0)
    {
        firstPaintReported = true;
        mark ("editor: first paint " + juce::String (paintMs, 1) + " ms");
    }
    else if (proc.startupTrace != nullptr)
    {
        const bool early = juce::Time::getMillisecondCounterHiRes() - proc.startupTrace->startMs < 20000.0;
        if (paintMs > (early ? 4.0 : 15.0))
            mark ("editor: draw display " + juce::String (px04ui::traceDisplayMs, 1) + " window "
                  + juce::String (px04ui::traceContentMs, 1) + " ms");
    }
    px04ui::traceDisplayMs = 0.0;
    px04ui::traceContentMs = 0.0;
}

void PX04AudioProcessorEditor::takeLift()
{
    const float lift = proc.liftPeakDb.exchange (0.0f);
    liftSmoothedDb = ease (liftSmoothedDb, lift, 0.55f, 0.10f);
}

// This tick's input and output peaks; the shown peaks fall at most 0.6 dB a tick.
std::pair<float, float> PX04AudioProcessorEditor::takePeaks()
{
    const float pin = std::max (proc.inputPeakDb.exchange (-120.0f), -120.0f);
    const float pout = std::max (proc.outputPeakDb.exchange (-120.0f), -120.0f);
    inputPeakShownDb = std::max (inputPeakShownDb - 0.6f, pin);
    outputPeakShownDb = std::max (outputPeakShownDb - 0.6f, pout);
    inputLevelSmoothedDb += (inputPeakShownDb - inputLevelSmoothedDb) * 0.3f;
    outputLevelSmoothedDb += (outputPeakShownDb - outputLevelSmoothedDb) * 0.3f;
    return { pin, pout };
}

void PX04AudioProcessorEditor::feedHistories()
{
    display.grHistory[(size_t) display.historyIndex] = grSmoothedDb;
    display.inputHistory[(size_t) display.historyIndex] = inputLevelSmoothedDb;
    display.outputHistory[(size_t) display.historyIndex] = outputLevelSmoothedDb;
    display.historyIndex = (display.historyIndex + 1) % historyLength;
}

// The ladder's hold segment: 90 ticks at the peak, then down 0.5 dB a tick to the shown peak.
void PX04AudioProcessorEditor::holdInputPeak()
{
    if (inputPeakShownDb >= inputPeakHoldDb)
    {
        inputPeakHoldDb = inputPeakShownDb;
        inputHoldTicks = 0;
    }
    else if (inputHoldTicks++ >= 90)
    {
        inputPeakHoldDb = std::max (inputPeakHoldDb - 0.5f, inputPeakShownDb);
    }
}

// Reads the bypass flag of the previous tick: the display's is written after this.
void PX04AudioProcessorEditor::easeHarmonicPrint()
{
    const float w = (display.bypassed || silentTicks >= 90) ? -120.0f : proc.weightLevelDb.load();
    const float before = harmonicPrint.levelDb;
    harmonicPrint.levelDb = ease (before, w, 0.40f, 0.08f);
    if (std::abs (harmonicPrint.levelDb - before) > 0.05f)
        harmonicPrint.repaint();
}

void PX04AudioProcessorEditor::dimWhileCompressorOut (bool on)
{
    const float alpha = on ? 1.0f : 0.25f;
    // Components keep their alpha as a byte, so compare at that resolution.
    auto dim = [alpha] (juce::Component& c) {
        if (std::abs (c.getAlpha() - alpha) > 0.002f)
            c.setAlpha (alpha);
    };
    for (int k : { attackKnob, releaseKnob, sidechainKnob, mixKnob, thresholdKnob })
        dim (topDownKnobs[(size_t) k]);
    for (int k : { upThresholdKnob, upFloorKnob, upRangeKnob, upFocusKnob, upHpfKnob, upMixKnob })
        dim (upKnobs[(size_t) k]);
    if (ratioSelector.dimmed != ! on)
    {
        ratioSelector.dimmed = ! on;
        ratioSelector.repaint();
    }
}

// The right-hand meter's RMS level: the louder channel of its source; the other source's sums are dropped.
void PX04AudioProcessorEditor::takeVuLevel()
{
    const auto count = proc.meterSampleCount.exchange (0);
    auto& shownSums = meterShowsInput ? proc.inputSumSquares : proc.outputSumSquares;
    auto& otherSums = meterShowsInput ? proc.outputSumSquares : proc.inputSumSquares;
    const double sum0 = shownSums[0].exchange (0.0);
    const double sum1 = shownSums[1].exchange (0.0);
    otherSums[0].exchange (0.0);
    otherSums[1].exchange (0.0);
    if (count > 0)
        vuLevelDb = (float) (10.0 * std::log10 (std::max (std::max (sum0, sum1) / (double) count, 1.0e-12)) + 3.01);
}

// The LIFT needle and its PEAK light; with the compressor out the needle goes back to rest.
void PX04AudioProcessorEditor::moveLiftNeedle (bool on)
{
    liftShownDb += ((on ? liftSmoothedDb : 0.0f) - liftShownDb) * 0.23f;
    liftPeakTicks = liftSmoothedDb > 15.0f ? 30 : std::max (liftPeakTicks - 1, 0);
}

// The right-hand needle (0 VU at -18 dBFS) and its PEAK light, from the shown source's peak.
void PX04AudioProcessorEditor::moveVuNeedle (float pin, float pout)
{
    const float vuAim = display.audioPresent ? juce::jlimit (-24.0f, 6.0f, vuLevelDb + 18.0f) : -24.0f;
    vuShown += (vuAim - vuShown) * 0.23f;
    vuPeakTicks = (meterShowsInput ? pin : pout) > -1.0f ? 30 : std::max (vuPeakTicks - 1, 0);
}

void PX04AudioProcessorEditor::repaintChangedProgram()
{
    const int program = proc.getCurrentProgram();
    if (program != shownProgram)
    {
        shownProgram = program;
        presetWindow.repaint();
    }
}

void PX04AudioProcessorEditor::evaluateLearn()
{
    std::array<std::uint32_t, 96> counts {};
    for (size_t b = 0; b < counts.size(); ++b)
        counts[b] = proc.learnHistogram[b].load (std::memory_order_relaxed);

    if (const auto result = px04::evaluateLearn (counts))
    {
        setParameterInGesture ("upThreshold", result->thresholdDb);
        setParameterInGesture ("upFloor", result->floorDb);
    }
}

bool PX04AudioProcessorEditor::installInputGuard()
{
    switch (zorvmac::installNoInputContext (*this))
    {
        case zorvmac::GuardOutcome::noPeer:
            break;
        case zorvmac::GuardOutcome::installed:
            inputGuardInstalled = true;
            break;
        case zorvmac::GuardOutcome::notInstalled:
            inputGuardInstalled = false;
            break;
    }
    return inputGuardInstalled;
}
