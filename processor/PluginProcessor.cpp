#include "processor/PluginProcessor.h"
#include "diag/TimingProbes.h"
#include "editor/PluginEditor.h"
#include "processor/ParameterLayout.h"
#include "processor/engine/RunGrid.h"

#include <juce_dsp/juce_dsp.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <thread>

namespace
{
// Exponent bits all ones: an infinity or a NaN. A bit test keeps working under
// compiler settings that assume finite maths.
bool isNonFinite (float x) noexcept
{
    std::uint32_t bits;
    std::memcpy (&bits, &x, sizeof (bits));
    return (bits & 0x7f800000u) == 0x7f800000u;
}

// Every non-finite sample of a channel becomes 0.
void scrub (float* x, int n) noexcept
{
    for (int i = 0; i < n; ++i)
        if (isNonFinite (x[i]))
            x[i] = 0.0f;
}

float finiteOr (const std::atomic<float>* raw, float fallback) noexcept
{
    if (raw == nullptr)
        return fallback;
    const float v = raw->load (std::memory_order_relaxed);
    return isNonFinite (v) ? fallback : v;
}

void raiseTo (std::atomic<float>& target, float value) noexcept
{
    float seen = target.load();
    while (value > seen && ! target.compare_exchange_weak (seen, value))
    {
    }
}

// The parameters whose raw values the engine's parameters are made from (readRawValues).
constexpr const char* engineParameterIds[] = { "input",   "output",  "colour",    "compress", "gainMode",
                                               "bypass",  "upThreshold", "upFloor", "upRange", "upRatio",
                                               "upFocus", "upRelease", "upHpf",    "upMix" };

// Marks the engine as in use by the audio callback for the callback's lifetime.
struct EngineUse
{
    // Entering must be ordered before the read of enginePrepared that follows it (a full
    // barrier); leaving only has to publish the block's work to prepareToPlay, which a release
    // store does without a locked instruction.
    explicit EngineUse (std::atomic<bool>& f) noexcept : flag (f) { flag.store (true); }
    ~EngineUse() { flag.store (false, std::memory_order_release); }
    std::atomic<bool>& flag;
};
} // namespace

void PX04AudioProcessor::LatencySetter::handleAsyncUpdate()
{
    owner.setLatencySamples (owner.engine.lookahead);
}

PX04AudioProcessor::PX04AudioProcessor()
    : juce::AudioProcessor (BusesProperties()
                                .withInput ("Input", juce::AudioChannelSet::stereo(), true)
                                .withOutput ("Output", juce::AudioChannelSet::stereo(), true)),
      startupTrace (std::make_unique<zorvdiag::StartupTrace>()),
      parameterTree (*this, nullptr, "PX04", layout())
{
    startupTrace->mark ("processor: parameters made");

    rawInput = parameterTree.getRawParameterValue ("input");
    rawOutput = parameterTree.getRawParameterValue ("output");
    rawColour = parameterTree.getRawParameterValue ("colour");
    rawCompress = parameterTree.getRawParameterValue ("compress");
    rawGainMode = parameterTree.getRawParameterValue ("gainMode");
    rawBypass = parameterTree.getRawParameterValue ("bypass");
    rawUpThreshold = parameterTree.getRawParameterValue ("upThreshold");
    rawUpFloor = parameterTree.getRawParameterValue ("upFloor");
    rawUpRange = parameterTree.getRawParameterValue ("upRange");
    rawUpRatio = parameterTree.getRawParameterValue ("upRatio");
    rawUpFocus = parameterTree.getRawParameterValue ("upFocus");
    rawUpRelease = parameterTree.getRawParameterValue ("upRelease");
    rawUpHpf = parameterTree.getRawParameterValue ("upHpf");
    rawUpMix = parameterTree.getRawParameterValue ("upMix");
    rawThreshold = parameterTree.getRawParameterValue ("threshold");
    bypassParameter = dynamic_cast<juce::AudioParameterBool*> (parameterTree.getParameter ("bypass"));

    // The framework stores a raw value in one place, its parameter adapter's value-changed
    // callback, and calls the value tree state's listeners right after that store. Every path
    // that changes a value ends there: a host's automation and setValueNotifyingHost, the
    // wrappers (which call setValueNotifyingHost), a restored state (replaceState sets each
    // parameter through setValueNotifyingHost) and undo and presets (setValueNotifyingHost). A
    // value approximately equal to the one stored is neither stored nor announced. A listener
    // on the parameter itself would not do: those are called in reverse order of registration,
    // so one added after the adapter would run before the store. The framework calls these
    // listeners under a lock of its own that it takes on every change, listened to or not.
    // Adding a listener also makes the list's call bookkeeping here, on this thread (a patch of
    // ours to the framework), so a parameter's first change on the audio thread allocates nothing.
    for (const auto* id : engineParameterIds)
        parameterTree.addParameterListener (id, &rawGeneration);

    paramUndo = std::make_unique<zorv::ParamUndo> (*this);
    // Taking the set makes it when no one else holds it (the warm state then
    // starts again at 0), and only a new set gets a warm-up.
    sharedFonts = std::make_shared<juce::SharedResourcePointer<px04ui::Fonts>>();
    px04ui::warmFontsAsync();

    startupTrace->mark ("processor: constructed");
}

PX04AudioProcessor::~PX04AudioProcessor()
{
    zorvdiag::ClosingMark closingMark (startupTrace.get());
    startupTrace->mark ("closing: processor destructor starts");
    paramUndo.reset(); // empties the pointer before the recorder goes; its posted commits then do nothing
    for (const auto* id : engineParameterIds)
        parameterTree.removeParameterListener (id, &rawGeneration);

    // A running warm-up draws with the typefaces and may be the last to release
    // them (after it has marked them warm): give it up to 3 s to finish before
    // the plug-in's code can go away.
    for (int i = 0; i < 300 && (fontWarmState.load() == 1 || px04ui::warmUpRunning()); ++i)
        juce::Thread::sleep (10);
    closingMark ("font warm-up wait");
    startupTrace->mark ("closing: destructor body done (members go next; 'trace end' is the last line)");
}

const juce::String PX04AudioProcessor::getName() const { return "ZORV Compressor"; }

PX04AudioProcessor::RawValues PX04AudioProcessor::readRawValues() const noexcept
{
    namespace d = px04::defaults;
    RawValues r;
    r.input = finiteOr (rawInput, d::input);
    r.output = finiteOr (rawOutput, d::output);
    r.gainMode = finiteOr (rawGainMode, (float) d::gainMode);
    r.upThreshold = finiteOr (rawUpThreshold, d::upThreshold);
    r.upFloor = finiteOr (rawUpFloor, d::upFloor);
    r.upRange = finiteOr (rawUpRange, d::upRange);
    r.upRatio = finiteOr (rawUpRatio, d::upRatio);
    r.upFocus = finiteOr (rawUpFocus, d::upFocus);
    r.upRelease = finiteOr (rawUpRelease, d::upRelease);
    r.upHpf = finiteOr (rawUpHpf, d::upHpf);
    r.upMix = finiteOr (rawUpMix, d::upMix);
    r.colour = finiteOr (rawColour, (float) d::colour);
    r.bypass = finiteOr (rawBypass, d::bypass ? 1.0f : 0.0f);
    r.compress = finiteOr (rawCompress, d::compress ? 1.0f : 0.0f);
    return r;
}

kq::Params PX04AudioProcessor::paramsFrom (const RawValues& r) noexcept
{
    kq::Params p;
    p.inputDb = r.input;
    p.outputDb = r.output;
    p.gainModeOn = r.gainMode > 0.5f;
    p.upThreshold = r.upThreshold;
    p.upFloor = r.upFloor;
    p.upRange = r.upRange;
    p.upRatio = r.upRatio;
    p.upFocus = r.upFocus;
    p.upRelease = r.upRelease;
    p.upHpf = r.upHpf;
    p.upMix = r.upMix * 0.01f;
    // Limited before the truncation so that no float outside int's range is converted.
    p.colour = std::clamp ((int) std::clamp (r.colour, -1.0f, 3.0f), 0, 2);
    p.bypassed = r.bypass > 0.5f || r.compress < 0.5f;
    return p;
}

kq::Params PX04AudioProcessor::engineParams() const noexcept
{
    return paramsFrom (readRawValues());
}

void PX04AudioProcessor::prepareToPlay (double newSampleRate, int samplesPerBlock)
{
    startupTrace->mark ("prepareToPlay " + juce::String (newSampleRate) + " Hz, block " + juce::String (samplesPerBlock));
    const zorvdiag::PrepMark prepMark (startupTrace.get());

    // The oversampler exists from here on; the audio callback only tests that it does.
    auto fresh = std::make_unique<juce::dsp::Oversampling<float>> (
        2, newSampleRate > 60000.0 ? 1 : 2, juce::dsp::Oversampling<float>::filterHalfBandPolyphaseIIR, true, true);
    fresh->initProcessing (64);
    oversampler.store (fresh.get(), std::memory_order_release);
    oversamplerStore = std::move (fresh);

    // Claim the engine: a block that is running finishes first, later blocks pass
    // through untouched until the engine is ready again.
    enginePrepared.store (0);
    while (engineInUse.load())
        std::this_thread::yield();

    // The engine falls back to 48 kHz for a rate that is not finite or not above 0; LEARN, the
    // histogram decay and the block timer use the rate it settled on.
    engine.prepare (newSampleRate, engineParams());
    sampleRate = engine.rate;
    runPosition = 0;
    refreshNeeded = true;

    // A preparation ends a running LEARN window without a result.
    learnRemaining.store (0);
    learnActive.exchange (false);

    enginePrepared.store (1, std::memory_order_release);
    setLatencySamples (engine.lookahead);
}

void PX04AudioProcessor::releaseResources() {}

void PX04AudioProcessor::processBlock (juce::AudioBuffer<float>& buffer, juce::MidiBuffer&)
{
    juce::ScopedNoDenormals noDenormals;
    const int numSamples = buffer.getNumSamples();
    const zorvdiag::TraceTimer traceTimer (startupTrace.get(), lastBlockStart, numSamples, timerRate);

    const int ch = std::min (getTotalNumInputChannels(), buffer.getNumChannels());
    if (ch <= 0 || numSamples <= 0 || oversampler.load (std::memory_order_acquire) == nullptr)
        return;
    const int nProc = std::min (ch, 2);

    float* const ch0 = buffer.getWritePointer (0);
    float* const ch1 = ch >= 2 ? buffer.getWritePointer (1) : nullptr;

    // While prepareToPlay rebuilds the engine on another thread the block passes through, its
    // non-finite samples made 0.
    const EngineUse use (engineInUse);
    const int prepared = enginePrepared.load();
    if (prepared == 0)
    {
        for (int c = 0; c < nProc; ++c)
            scrub (c == 0 ? ch0 : ch1, numSamples);
        return;
    }
    timerRate = sampleRate;

    if (prepared != 1)
    {
        engine.prepare (sampleRate, engineParams());
        int expected = -1;
        enginePrepared.compare_exchange_strong (expected, 1);
        runPosition = 0;
        refreshNeeded = true;
        latencySetter.triggerAsyncUpdate();
    }

    // Almost every block finds no request: a plain load spares the exchange's locked write.
    if (learnRequest.load() && learnRequest.exchange (false))
    {
        engine.learnBins.fill (0);
        engine.learnChanged = kq::Engine::learnAllChanged;
        learnRemaining.store ((std::int64_t) (sampleRate * 6.0));
        learnReady.exchange (false);
        learnActive.exchange (true);
    }

    // The engine's parameter values follow from the raw values alone; with none moved it only
    // looks again at what settles on its own (glides, and the rests that follow them). The values
    // are read only when their generation moved since the last read: it is loaded (acquire)
    // before them, so a store the read may miss comes with a later increment, which a later
    // block sees.
    bool moved = refreshNeeded;
    RawValues raw;
    if (const auto generation = rawGeneration.count.load (std::memory_order_acquire);
        refreshNeeded || generation != readGeneration)
    {
        readGeneration = generation;
        raw = readRawValues();
        // The input meter measures the input as the detector sees it (after the input gain).
        // That gain is 10^(dB/20) by std::pow, made again only when the input moves; the
        // engine's own e^(0.115129255 dB) differs from it in the last bit at 205 of the input's
        // 481 steps.
        if (! juce::exactlyEqual (raw.input, meterGainInputDb))
        {
            meterGainInputDb = raw.input;
            meterGain = raw.input <= -100.0f ? 0.0f : std::pow (10.0f, raw.input / 20.0f);
        }
        moved = moved || std::memcmp (&raw, &refreshedRaw, sizeof (raw)) != 0;
    }
    if (moved)
    {
        engine.beginBlock (paramsFrom (raw));
        refreshedRaw = raw;
        refreshNeeded = false;
    }
    else
        engine.beginBlock();

    // The engine's runs scrub the input and measure it on the way in, and limit the output to
    // +-64 and measure it on the way out.
    kq::Engine::Meters meters;
    float liftMax = 0.0f;
    kq::forEachRun (runPosition, numSamples, [&] (int p, int n) {
        liftMax = std::max (liftMax, engine.processRun (ch0 + p, ch1 != nullptr ? ch1 + p : nullptr, n, learnTick, meterGain, meters));
        learnTick += (std::uint32_t) n;
    });
    for (int c = nProc; c < buffer.getNumChannels(); ++c)
        buffer.clear (c, 0, numSamples);

    const int last = nProc - 1; // a mono layout's one channel stands for both
    const std::array<double, 2> sumIn { meters.inputSum[0], meters.inputSum[last] };
    const std::array<double, 2> sumOut { meters.outputSum[0], meters.outputSum[last] };
    publishBlock (numSamples, sumIn, meters.inputPeak * meterGain, sumOut, meters.outputPeak, liftMax);
}

void PX04AudioProcessor::publishBlock (int numSamples, const std::array<double, 2>& sumIn, float peakIn,
                                       const std::array<double, 2>& sumOut, float peakOut, float liftMax) noexcept
{

    raiseTo (liftPeakDb, liftMax);
    raisePeakDb (inputPeakDb, peakIn, inputPeakLog);
    raisePeakDb (outputPeakDb, peakOut, outputPeakLog);

    inputSumSquares[0].fetch_add (sumIn[0]);
    outputSumSquares[0].fetch_add (sumOut[0]);
    inputSumSquares[1].fetch_add (sumIn[1]);
    outputSumSquares[1].fetch_add (sumOut[1]);
    meterSampleCount.fetch_add (numSamples);
    // Nothing else writes it: a plain load spares a locked write of the same value every block.
    if (! juce::exactlyEqual (weightLevelDb.load (std::memory_order_relaxed), -120.0f))
        weightLevelDb.store (-120.0f);

    bool windowEnded = false;
    if (learnActive.load())
    {
        const auto left = learnRemaining.load() - numSamples;
        learnRemaining.store (left);
        if (left <= 0)
        {
            learnActive.exchange (false);
            windowEnded = true;
        }
    }
    else
    {
        learnDecaySamples += numSamples;
        if (learnDecaySamples >= (int) (sampleRate * 0.25))
        {
            learnDecaySamples = 0;
            for (auto& count : engine.learnBins)
                count -= count / 8;
            engine.learnChanged = kq::Engine::learnAllChanged;
        }
    }

    // A finished window's histogram stays published until the editor takes learnReady. The flag
    // goes up only after the window's last block is published: the editor evaluates on seeing it.
    if (windowEnded || ! learnReady.load())
        publishHistogram();
    if (windowEnded)
        learnReady.exchange (true);
}

// Inlined into publishBlock, where a block's peaks mostly stop at the first test.
[[gnu::always_inline]] inline void PX04AudioProcessor::raisePeakDb (std::atomic<float>& meter, float peak, PeakLog& last) noexcept
{
    if (! (peak > 0.0f))
        return;
    float seen = meter.load();
    // While the meter still holds what this thread stored for last.linear (the editor's take puts
    // -120 there, which no stored value equals), a peak no higher cannot raise it: 20 log10 never
    // decreases as its argument grows, so the logarithm is not needed.
    if (juce::exactlyEqual (seen, last.db) && peak <= last.linear)
        return;
    // An input that overflowed once gained measures as the largest finite level: an infinite peak
    // would hold the editor's falling peak, and the levels smoothed from it, at infinity for good.
    const float db = 20.0f * std::log10 (std::min (peak, std::numeric_limits<float>::max()));
    while (db > seen)
    {
        if (meter.compare_exchange_weak (seen, db))
        {
            last = { peak, db };
            return;
        }
    }
}

void PX04AudioProcessor::publishHistogram() noexcept
{
    // A block of 32 samples or fewer counts at most one level: only the bins the engine marked as
    // changed are stored. Every other bin already equals what was published.
    static_assert (std::tuple_size_v<decltype (learnHistogram)> == std::tuple_size_v<decltype (engine.learnBins)>);
    for (std::size_t word = 0; word < engine.learnChanged.size(); ++word)
    {
        for (auto changed = engine.learnChanged[word]; changed != 0; changed &= changed - 1)
        {
            const auto bin = word * 64 + (std::size_t) std::countr_zero (changed);
            learnHistogram[bin].store (engine.learnBins[bin], std::memory_order_relaxed);
        }
        engine.learnChanged[word] = 0;
    }
}

double PX04AudioProcessor::getTailLengthSeconds() const { return 0.0; }
bool PX04AudioProcessor::acceptsMidi() const { return false; }
bool PX04AudioProcessor::producesMidi() const { return false; }
bool PX04AudioProcessor::isMidiEffect() const { return false; }

juce::AudioProcessorParameter* PX04AudioProcessor::getBypassParameter() const { return bypassParameter; }

juce::AudioProcessorEditor* PX04AudioProcessor::createEditor()
{
    startupTrace->mark ("editor: creating");
    auto* editor = new PX04AudioProcessorEditor (*this);
    startupTrace->mark ("editor: created");
    return editor;
}

bool PX04AudioProcessor::hasEditor() const { return true; }

bool PX04AudioProcessor::isBusesLayoutSupported (const BusesLayout& layouts) const
{
    const auto in = layouts.getMainInputChannelSet();
    const auto out = layouts.getMainOutputChannelSet();
    return in == out && (out == juce::AudioChannelSet::mono() || out == juce::AudioChannelSet::stereo());
}

juce::AudioProcessor* JUCE_CALLTYPE createPluginFilter()
{
    return new PX04AudioProcessor();
}
