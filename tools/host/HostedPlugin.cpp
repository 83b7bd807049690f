/*
 * Loads one VST3 or LV2 bundle into a JUCE plug-in instance and drives it offline: parameters
 * looked up by ID or name, programs, state blobs, and block-by-block rendering. load picks the
 * format from the file extension, takes the first plug-in type found in the file and instantiates
 * it, keeping the format manager alongside because the instance's code lives in the libraries it
 * loaded. The prepared and processedSincePrepare flags record whether prepareToPlay has run and
 * whether a block has gone through since, so prepare, processSilence and render can re-prepare
 * lazily. LV2 differs in three places: latency is read only after one block, parameter text is
 * parsed here, and the StateString value is spliced straight into the Turtle state text.
 */
#include "tools/host/HostedPlugin.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <utility>

namespace kqhost
{
namespace
{
    // Accepts an optional sign, then only digits and dots with at least one digit: "-.5" and
    // "1.2.3" pass, while ".", "" and "1e3" fail. It decides whether LV2 text is read as a number.
    bool isPlainNumber (const juce::String& text)
    {
        auto t = text.trim();
        if (t.startsWithChar ('+') || t.startsWithChar ('-'))
            t = t.substring (1);
        return t.isNotEmpty() && t.containsOnly ("0123456789.") && t.containsAnyOf ("0123456789");
    }

    // lilv keeps the first bundle it finds for a plug-in URI and ignores later ones, and JUCE's LV2
    // format scans ~/.lv2 when it is made. An installed copy of the plug-in there would shadow the
    // bundle asked for, so the format is made while HOME points at an empty folder.
    std::unique_ptr<juce::AudioPluginFormat> makeLv2FormatBlindToHome()
    {
        // TemporaryFile only names an unused path; createDirectory turns it into the empty folder,
        // which is removed again once the format exists.
        const juce::TemporaryFile emptyHome;
        emptyHome.getFile().createDirectory();

        const char* previous = std::getenv ("HOME");
        // A copy is taken because the pointer getenv returns may no longer be valid after setenv
        // changes HOME.
        const std::string saved = previous != nullptr ? previous : "";
        ::setenv ("HOME", emptyHome.getFile().getFullPathName().toRawUTF8(), 1);
        auto lv2 = std::make_unique<juce::LV2PluginFormat>();
        // Puts HOME back exactly as it was, unsetting it if it had no value, so later lookups of
        // the home folder are unaffected.
        if (previous != nullptr)
            ::setenv ("HOME", saved.c_str(), 1);
        else
            ::unsetenv ("HOME");

        emptyHome.getFile().deleteRecursively();
        return lv2;
    }

    // Where the value of the plug-in's StateString property lies in an LV2 state as lilv writes it,
    // `<...:StateString> "..."`: the bytes between the quotes.
    std::optional<std::pair<size_t, size_t>> stateStringRange (const std::string& turtle)
    {
        const auto key = turtle.find (":StateString>");
        // If the key is missing, open stays npos and the search ends with nullopt.
        const auto open = key == std::string::npos ? key : turtle.find ('"', key);
        if (open == std::string::npos)
            return std::nullopt;
        // A backslash skips the character after it, so an escaped quote doesn't end the value. For
        // `x:StateString> "a\"b"` the range covers a\"b, running from just after the opening quote
        // up to the closing one. An unterminated value gives nullopt.
        for (auto i = open + 1; i < turtle.size(); ++i)
        {
            if (turtle[i] == '\\')
                ++i;
            else if (turtle[i] == '"')
                return std::make_pair (open + 1, i);
        }
        return std::nullopt;
    }

    // Builds a layout with exactly one input bus and one output bus, the only shape this host asks
    // for.
    juce::AudioProcessor::BusesLayout layoutOf (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.inputBuses.add (in);
        layout.outputBuses.add (out);
        return layout;
    }
} // namespace

// Gives the decimal form of the ID JUCE's VST3 wrapper derives from a parameter ID, which is what
// a hosted VST3 reports; findParameter compares against it.
juce::String vst3IdFor (const juce::String& parameterId)
{
    // The wrapper keeps the hash within 31 bits for hosts that can't take the top bit.
    return juce::String (juce::VST3ClientExtensions::convertJuceParameterId (parameterId, true));
}

std::unique_ptr<HostedPlugin> HostedPlugin::load (const juce::File& path, double sampleRate, int blockSize,
                                                  juce::String& error)
{
    std::unique_ptr<HostedPlugin> host (new HostedPlugin());
    host->rate = sampleRate;
    // maxBlock is kept at least 1, so the loops in processSilence and render always make progress.
    host->maxBlock = juce::jmax (1, blockSize);

    if (! path.exists())
    {
        error = "no such file: " + path.getFullPathName();
        return nullptr;
    }

    host->formats = std::make_unique<juce::AudioPluginFormatManager>();
    if (path.hasFileExtension ("vst3"))
    {
        host->format = Format::vst3;
        host->formats->addFormat (new juce::VST3PluginFormat());
    }
    else if (path.hasFileExtension ("lv2"))
    {
        host->format = Format::lv2;
        // The format manager takes ownership of the released format.
        host->formats->addFormat (makeLv2FormatBlindToHome().release());
    }
    else
    {
        error = "not a .vst3 or .lv2 bundle: " + path.getFullPathName();
        return nullptr;
    }

    juce::OwnedArray<juce::PluginDescription> found;
    // Only the first type found is used; the others in a multi-plug-in bundle are ignored.
    host->formats->getFormat (0)->findAllTypesForFile (found, path.getFullPathName());
    if (found.isEmpty())
    {
        error = "found no plug-in in " + path.getFullPathName();
        if (host->format == Format::lv2)
            error << " (an LV2 with the same URI in /usr/lib/lv2 or /usr/local/lib/lv2 hides it)";
        return nullptr;
    }

    // createPluginInstance may fill error itself, so the generic message below is used only when
    // it left error empty.
    host->instance = host->formats->createPluginInstance (*found[0], host->rate, host->maxBlock, error);
    if (host->instance == nullptr)
    {
        if (error.isEmpty())
            error = "could not instantiate " + found[0]->name;
        return nullptr;
    }
    return host;
}

HostedPlugin::~HostedPlugin()
{
    // releaseResources is paired only with a prepareToPlay that actually ran.
    if (instance != nullptr && prepared)
        instance->releaseResources();
    instance.reset(); // before the formats, whose libraries it lives in
}

juce::String HostedPlugin::getPluginName() const
{
    return instance->getName();
}

bool HostedPlugin::supportsLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    // Asks the instance without changing its current layout.
    return instance->checkBusesLayoutSupported (layoutOf (in, out));
}

bool HostedPlugin::setLayout (const juce::AudioChannelSet& in, const juce::AudioChannelSet& out)
{
    // A layout change drops the prepared state, so the next processSilence or render calls prepare
    // again with the new channel counts.
    if (prepared)
    {
        instance->releaseResources();
        prepared = false;
    }
    return instance->setBusesLayout (layoutOf (in, out));
}

int HostedPlugin::getNumInputChannels() const
{
    return instance->getTotalNumInputChannels();
}

int HostedPlugin::getNumOutputChannels() const
{
    return instance->getTotalNumOutputChannels();
}

void HostedPlugin::prepare (double sampleRate, int blockSize)
{
    // Re-preparing releases first so each prepareToPlay has a matching releaseResources.
    if (prepared)
        instance->releaseResources();
    rate = sampleRate;
    maxBlock = juce::jmax (1, blockSize);
    instance->setRateAndBufferSizeDetails (rate, maxBlock);
    instance->prepareToPlay (rate, maxBlock);
    prepared = true;
    // Cleared so an LV2's latency is re-read after the next block at the new rate or size.
    processedSincePrepare = false;
}

int HostedPlugin::getLatencySamples()
{
    // LV2 reports latency only after processing, so one block of silence is run first; that block
    // also advances the plug-in's internal state.
    if (format == Format::lv2 && prepared && ! processedSincePrepare)
        processSilence (maxBlock);
    return instance->getLatencySamples();
}

void HostedPlugin::processSilence (int numSamples)
{
    if (! prepared)
        prepare (rate, maxBlock);
    // At least one channel, and enough for whichever side is wider.
    juce::AudioBuffer<float> silence (juce::jmax (getNumInputChannels(), getNumOutputChannels(), 1), maxBlock);
    // Runs in chunks of at most maxBlock: 1000 samples with maxBlock 512 go as 512 then 488.
    // setSize with avoidReallocating reuses the buffer as it shrinks.
    for (int done = 0; done < numSamples;)
    {
        const auto n = juce::jmin (maxBlock, numSamples - done);
        silence.setSize (silence.getNumChannels(), n, false, false, true);
        silence.clear();
        process (silence);
        done += n;
    }
}

int HostedPlugin::getNumParameters() const
{
    return instance->getParameters().size();
}

std::vector<ParameterInfo> HostedPlugin::getParameters() const
{
    std::vector<ParameterInfo> result;
    const auto& params = instance->getParameters();
    result.reserve ((size_t) params.size());
    for (auto* p : params)
    {
        ParameterInfo info;
        // The ID is filled only for hosted parameters; any other kind keeps an empty id.
        info.index = p->getParameterIndex();
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            info.id = hosted->getParameterID();
        info.name = p->getName (1024);
        info.label = p->getLabel();
        info.value = p->getValue();
        info.text = p->getText (info.value, 1024);
        info.numSteps = p->getNumSteps();
        info.discrete = p->isDiscrete();
        result.push_back (std::move (info));
    }
    return result;
}

// Matching by ID comes first for every parameter, so an ID match wins over a parameter whose name
// happens to equal the key.
juce::AudioProcessorParameter* HostedPlugin::findParameter (const juce::String& key) const
{
    const auto& params = instance->getParameters();
    const auto hashed = vst3IdFor (key);

    const auto idMatches = [&] (const juce::String& id)
    {
        // An exact ID always matches; for VST3 the hashed decimal form also matches, and for LV2
        // an ID matches when it ends in the key after a colon, hash or slash.
        if (id == key)
            return true;
        if (format == Format::vst3)
            return id == hashed;
        // LV2 identifiers may be URIs that end in the symbol.
        return id.endsWith (":" + key) || id.endsWith ("#" + key) || id.endsWith ("/" + key);
    };

    for (auto* p : params)
        if (auto* hosted = dynamic_cast<juce::HostedAudioProcessorParameter*> (p))
            if (idMatches (hosted->getParameterID()))
                return p;

    // Falls back to the display name, ignoring case.
    for (auto* p : params)
        if (p->getName (1024).equalsIgnoreCase (key))
            return p;

    return nullptr;
}

std::optional<ParameterInfo> HostedPlugin::getParameter (const juce::String& key) const
{
    auto* p = findParameter (key);
    if (p == nullptr)
        return std::nullopt;
    // Builds the full list and returns the entry whose index matches, so the fields read the same
    // way as in getParameters.
    const auto all = getParameters();
    for (const auto& info : all)
        if (info.index == p->getParameterIndex())
            return info;
    return std::nullopt;
}

bool HostedPlugin::setParameter (const juce::String& key, const juce::String& valueText, juce::String& error)
{
    auto* p = findParameter (key);
    if (p == nullptr)
    {
        error = "no parameter \"" + key + "\"";
        return false;
    }

    const auto text = valueText.trim();
    std::optional<float> normalised;
    const auto steps = p->getNumSteps();
    // Maps step i to i / (steps - 1): with 5 steps, index 2 gives 0.5. It is only used where steps
    // > 1, so the division is never by zero.
    const auto stepValue = [steps] (int i) { return (float) i / (float) (steps - 1); };

    if (format == Format::vst3)
    {
        // VST3 hands the text to the plug-in's own reading.
        normalised = p->getValueForText (text);
    }
    else if (p->isDiscrete() && ! p->getAllValueStrings().isEmpty() && steps > 1)
    {
        // An LV2 enumeration reads only its labels. JUCE writes choices and switches as
        // enumerations over the indices 0..N-1, so a number is taken as the index.
        for (int i = 0; i < steps && ! normalised; ++i)
            if (p->getText (stepValue (i), 1024).equalsIgnoreCase (text))
                normalised = stepValue (i);
        // Each step's text is compared to the input ignoring case, and the first match wins.
        // Failing that, a number is an index: "3" with 5 steps gives 0.75, and "1.5" gives 0.375.
        if (! normalised && isPlainNumber (text))
            normalised = (float) text.getDoubleValue() / (float) (steps - 1);
    }
    else if (isPlainNumber (text))
    {
        // A numeric text for a non-enumerated LV2 parameter goes to the parameter's own text
        // reading.
        normalised = p->getValueForText (text);
    }
    else if (p->isBoolean())
    {
        // Reached only for non-numeric text; on/true and off/false are accepted in any case.
        if (text.equalsIgnoreCase ("on") || text.equalsIgnoreCase ("true"))
            normalised = 1.0f;
        else if (text.equalsIgnoreCase ("off") || text.equalsIgnoreCase ("false"))
            normalised = 0.0f;
    }

    if (! normalised)
    {
        error = "\"" + text + "\" is not a value of " + p->getName (1024) + " here (LV2 takes plain numbers)";
        return false;
    }

    // Clamped, so an out-of-range index such as "7" of 5 steps (1.75) lands on 1.
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, *normalised));
    return true;
}

bool HostedPlugin::setNormalised (const juce::String& key, float normalised)
{
    auto* p = findParameter (key);
    if (p == nullptr)
        return false;
    // Sets the normalised value directly without reading any text, clamped to 0..1.
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, normalised));
    return true;
}

int HostedPlugin::getNumPrograms()
{
    return instance->getNumPrograms();
}

juce::StringArray HostedPlugin::getProgramNames()
{
    juce::StringArray names;
    for (int i = 0; i < instance->getNumPrograms(); ++i)
        names.add (instance->getProgramName (i));
    return names;
}

int HostedPlugin::getCurrentProgram()
{
    return instance->getCurrentProgram();
}

bool HostedPlugin::selectProgram (int index)
{
    // Out-of-range indices, negative ones included, leave the current program unchanged.
    if (! juce::isPositiveAndBelow (index, instance->getNumPrograms()))
        return false;
    instance->setCurrentProgram (index);
    return true;
}

int HostedPlugin::findProgram (const juce::String& nameOrIndex)
{
    const auto names = getProgramNames();
    // An exact name, ignoring case, wins first, so a program named "2" is chosen over index 2.
    // Signed or non-digit text is never taken as an index.
    const auto byName = names.indexOf (nameOrIndex.trim(), true);
    if (byName >= 0)
        return byName;
    const auto t = nameOrIndex.trim();
    if (t.isNotEmpty() && t.containsOnly ("0123456789"))
    {
        const auto index = t.getIntValue();
        if (juce::isPositiveAndBelow (index, names.size()))
            return index;
    }
    return -1;
}

juce::MemoryBlock HostedPlugin::getState()
{
    juce::MemoryBlock state;
    instance->getStateInformation (state);
    return state;
}

void HostedPlugin::setState (const juce::MemoryBlock& state)
{
    instance->setStateInformation (state.getData(), (int) state.getSize());
}

juce::String HostedPlugin::getLv2StateString()
{
    if (format != Format::lv2)
        return {};
    // The value comes back still escaped, exactly as the bytes appear in the Turtle text; the
    // escapes are not undone.
    const auto turtle = getState().toString().toStdString();
    const auto range = stateStringRange (turtle);
    return range ? juce::String::fromUTF8 (turtle.data() + range->first, (int) (range->second - range->first))
                 : juce::String();
}

bool HostedPlugin::restoreLv2StateString (const juce::String& text)
{
    if (format != Format::lv2)
        return false;
    auto turtle = getState().toString().toStdString();
    const auto range = stateStringRange (turtle);
    if (! range)
        return false;
    // Backslashes are doubled before quotes are escaped, so the backslashes added for quotes
    // aren't doubled again: a"b becomes a\"b.
    const auto escaped = text.replace ("\\", "\\\\").replace ("\"", "\\\"").toStdString();
    turtle.replace (range->first, range->second - range->first, escaped);
    // The whole current state is written back, so everything outside the StateString value stays
    // as it was when it was read.
    setState (juce::MemoryBlock (turtle.data(), turtle.size()));
    return true;
}

void HostedPlugin::process (juce::AudioBuffer<float>& block, bool bypassed)
{
    jassert (prepared && block.getNumSamples() <= maxBlock);
    // Every block is processed with an empty MIDI buffer.
    midi.clear();

    // A host's bypass switch moves the plug-in's bypass parameter where there is one; JUCE's VST3
    // host does that itself, its LV2 host expects the host to have done it.
    if (bypassed != hostBypassed)
    {
        // The bypass parameter is moved only when the host flag changes, and hostBypassed
        // remembers the last flag.
        if (auto* bypass = instance->getBypassParameter())
            bypass->setValueNotifyingHost (bypassed ? 1.0f : 0.0f);
        hostBypassed = bypassed;
    }

    if (bypassed)
        instance->processBlockBypassed (block, midi);
    else
        instance->processBlock (block, midi);
    processedSincePrepare = true;
}

RenderResult HostedPlugin::render (const juce::AudioBuffer<float>& input, bool compensate, bool bypassed)
{
    // Feeds the input through in blocks and, when compensating, keeps feeding silence until length
    // + latency samples are out, then drops the first latency samples. With length 1000, latency
    // 64 and maxBlock 512, blocks of 512, 512 and 40 give 1064 samples, and the output is samples
    // 64 to 1063.
    RenderResult result;
    const int inChannels = getNumInputChannels();
    const int outChannels = getNumOutputChannels();
    const int channels = juce::jmax (inChannels, outChannels, 1);
    const int length = input.getNumSamples();

    if (! prepared)
        prepare (rate, maxBlock);

    juce::AudioBuffer<float> block (channels, maxBlock);
    juce::AudioBuffer<float> produced (outChannels, length + maxBlock);
    produced.clear();

    int fed = 0, written = 0, needed = -1;
    std::int64_t ticks = 0;

    while (needed < 0 || written < needed)
    {
        // Until the latency is known, the block size is clamped into 1..maxBlock, so even empty
        // input sends one block. With length 0 and no compensation, needed becomes 0 and the loop
        // stops after that single sample.
        const int n = needed < 0 ? juce::jlimit (1, maxBlock, length) : juce::jmin (maxBlock, needed - written);
        block.setSize (channels, n, false, false, true);
        block.clear();

        // Past the end of the input, take is zero and the cleared block feeds silence.
        const int take = juce::jmin (n, length - fed);
        if (take > 0 && input.getNumChannels() > 0)
            for (int c = 0; c < inChannels; ++c)
                block.copyFrom (c, 0, input, juce::jmin (c, input.getNumChannels() - 1), fed, take);
        fed += juce::jmax (0, take);

        // Only the plug-in's own processing is timed, not the copying around it.
        const auto start = juce::Time::getHighResolutionTicks();
        process (block, bypassed);
        ticks += juce::Time::getHighResolutionTicks() - start;

        if (needed < 0)
        {
            // The first block has gone through, so LV2 has reported its latency too.
            result.latencySamples = instance->getLatencySamples();
            needed = length + (compensate ? result.latencySamples : 0);
            // Resizing keeps existing content; jmax(needed, n) makes sure the first block fits
            // even when needed is smaller than n.
            produced.setSize (outChannels, juce::jmax (needed, n), true, true);
        }

        for (int c = 0; c < outChannels; ++c)
            produced.copyFrom (c, written, block, c, 0, juce::jmin (n, produced.getNumSamples() - written));
        written += n;
    }

    const int shift = compensate ? result.latencySamples : 0;
    result.output.setSize (outChannels, length);
    for (int c = 0; c < outChannels; ++c)
        result.output.copyFrom (c, 0, produced, c, shift, length);
    // seconds is the plug-in's total processing time, not wall-clock time for the whole render.
    result.seconds = juce::Time::highResolutionTicksToSeconds (ticks);
    return result;
}

} // namespace kqhost
