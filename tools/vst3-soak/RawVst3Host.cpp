/*
 * Hosts a VST3 binary directly through the SDK interfaces, without JUCE's wrappers. load() opens
 * the bundle's library and creates the first audio-effect component and its controller. It then
 * connects the two, syncs the controller to the component state, collects the parameters and asks
 * for stereo buses. Callers then set up processing, activate and start processing before calling
 * process(). process() feeds stereo blocks with parameter changes and returns the plug-in's output
 * changes, while flushParameters passes changes without audio. The host-side objects live inside
 * the host with fixed reference counts, and the destructor undoes load() in reverse.
 */
#include "tools/vst3-soak/RawVst3Host.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/vst/vstspeaker.h"

#include <dlfcn.h>
#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <filesystem>

namespace kqvst3
{
using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{
// Compares two interface IDs with the SDK's own helper.
bool same (const TUID a, const TUID b)
{
    return FUnknownPrivate::iidEqual (a, b);
}

// Converts a UTF-16 title to single bytes, replacing each code unit of 128 or above with '?'. For
// example, "Gain µ" becomes "Gain ?". idOf() matches against these converted titles.
std::string narrow (const TChar* text)
{
    std::string s;
    for (; *text != 0; ++text)
        s += *text < 128 ? (char) *text : '?';
    return s;
}

// A shared queryInterface body. It answers FUnknown and the one interface the object implements
// with the object itself. Any other ID clears obj and returns kNoInterface. No reference is added,
// which matches the fixed reference counts.
template <typename Interface>
tresult answer (Interface* self, const TUID asked, const TUID own, void** obj)
{
    if (same (asked, FUnknown_iid) || same (asked, own))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

// Host-side objects the plug-in may keep references to: they live as long as the host and
// are never deleted through release().
class HostApplication final : public IHostApplication
{
public:
    explicit HostApplication (std::atomic<bool>& askedFlag) : runLoopAsked (askedFlag) {}

    // Records whether the plug-in asked for the Linux run loop. The request still gets
    // kNoInterface, since only IHostApplication is answered.
    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        // No run loop: a JUCE plug-in then starts its own message thread.
        if (same (iid, Linux::IRunLoop_iid))
            runLoopAsked.store (true);
        return answer<IHostApplication> (this, iid, IHostApplication_iid, obj);
    }
    // These never delete the object: it is a member of Objects and lives until the host is
    // destroyed.
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    // Writes the name as UTF-16 with a terminator. The text is far shorter than String128's 128
    // units.
    tresult PLUGIN_API getName (String128 name) override
    {
        const char* text = "KQ raw VST3 host";
        int i = 0;
        for (; text[i] != 0; ++i)
            name[i] = (TChar) text[i];
        name[i] = 0;
        return kResultOk;
    }

    // Every creation request gets a null object and kResultFalse.
    tresult PLUGIN_API createInstance (TUID, TUID, void** obj) override
    {
        *obj = nullptr;
        return kResultFalse;
    }

private:
    std::atomic<bool>& runLoopAsked;
};

class ComponentHandler final : public IComponentHandler
{
public:
    // Each callback is optional. An empty one is skipped, and the plug-in still gets kResultOk.
    explicit ComponentHandler (HandlerCallbacks cb) : callbacks (std::move (cb)) {}

    tresult PLUGIN_API queryInterface (const TUID iid, void** obj) override
    {
        return answer<IComponentHandler> (this, iid, IComponentHandler_iid, obj);
    }
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API beginEdit (ParamID id) override
    {
        if (callbacks.beginEdit)
            callbacks.beginEdit (id);
        return kResultOk;
    }
    tresult PLUGIN_API performEdit (ParamID id, ParamValue value) override
    {
        if (callbacks.performEdit)
            callbacks.performEdit (id, value);
        return kResultOk;
    }
    tresult PLUGIN_API endEdit (ParamID id) override
    {
        if (callbacks.endEdit)
            callbacks.endEdit (id);
        return kResultOk;
    }
    tresult PLUGIN_API restartComponent (int32 flags) override
    {
        if (callbacks.restartComponent)
            callbacks.restartComponent (flags);
        return kResultOk;
    }

private:
    HandlerCallbacks callbacks;
};

// Accepts either the library file itself or a bundle folder. For a folder, it looks in
// Contents/<machine>-linux (e.g. Contents/x86_64-linux) and returns the first .so the listing
// yields. A missing folder goes into ec and gives an empty path, which load() reports.
std::filesystem::path libraryIn (const std::filesystem::path& bundle)
{
    if (std::filesystem::is_regular_file (bundle))
        return bundle;

    utsname u {};
    uname (&u);
    const auto folder = bundle / "Contents" / (std::string (u.machine) + "-linux");
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator (folder, ec))
        if (entry.path().extension() == ".so")
            return entry.path();
    return {};
}
} // namespace

//==============================================================================
tresult PLUGIN_API ParamQueue::queryInterface (const TUID iid, void** obj)
{
    return answer<IParamValueQueue> (this, iid, IParamValueQueue_iid, obj);
}

// Returns points by position. An index outside the list gives kResultFalse.
tresult PLUGIN_API ParamQueue::getPoint (int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= (int32) points.size())
        return kResultFalse;
    sampleOffset = points[(size_t) index].first;
    value = points[(size_t) index].second;
    return kResultTrue;
}

// Points are appended in call order without sorting or merging. index receives the new point's
// position.
tresult PLUGIN_API ParamQueue::addPoint (int32 sampleOffset, ParamValue value, int32& index)
{
    index = (int32) points.size();
    points.emplace_back (sampleOffset, value);
    return kResultTrue;
}

tresult PLUGIN_API ParamChanges::queryInterface (const TUID iid, void** obj)
{
    return answer<IParameterChanges> (this, iid, IParameterChanges_iid, obj);
}

// Only the first `used` queues belong to the current block. Queues beyond them remain from earlier
// blocks for reuse.
IParamValueQueue* PLUGIN_API ParamChanges::getParameterData (int32 index)
{
    return index >= 0 && index < used ? &queues[(size_t) index] : nullptr;
}

// An ID already queued returns its existing queue, so each ID appears at most once. Otherwise a
// spare queue is reused with its points cleared, or a new one is appended. The vector therefore
// only grows to the largest number of IDs seen in one block.
IParamValueQueue* PLUGIN_API ParamChanges::addParameterData (const ParamID& id, int32& index)
{
    for (int32 i = 0; i < used; ++i)
    {
        if (queues[(size_t) i].id == id)
        {
            index = i;
            return &queues[(size_t) i];
        }
    }

    if ((size_t) used == queues.size())
        queues.emplace_back();
    auto& queue = queues[(size_t) used];
    queue.id = id;
    queue.points.clear();
    index = used++;
    return &queue;
}

// Reduces each queue to its last point, the value at the end of the block. Queues without points
// are left out.
std::vector<ParamChange> ParamChanges::lastValues() const
{
    std::vector<ParamChange> values;
    for (int32 i = 0; i < used; ++i)
        if (! queues[(size_t) i].points.empty())
            values.push_back ({ queues[(size_t) i].id, queues[(size_t) i].points.back().second });
    return values;
}

tresult PLUGIN_API MemoryStream::queryInterface (const TUID iid, void** obj)
{
    return answer<IBStream> (this, iid, IBStream_iid, obj);
}

// Copies up to numBytes from the current position and advances it. At the end it copies nothing,
// sets numBytesRead to 0 and still returns kResultOk.
tresult PLUGIN_API MemoryStream::read (void* buffer, int32 numBytes, int32* numBytesRead)
{
    const auto n = (std::size_t) std::max<int32> (0, std::min<int32> (numBytes, (int32) (bytes.size() - position)));
    std::memcpy (buffer, bytes.data() + position, n);
    position += n;
    if (numBytesRead != nullptr)
        *numBytesRead = (int32) n;
    return kResultOk;
}

// A write overwrites bytes under it and grows the buffer as needed. After a seek past the end, the
// gap is filled with zeros.
tresult PLUGIN_API MemoryStream::write (void* buffer, int32 numBytes, int32* numBytesWritten)
{
    if (numBytes < 0)
        return kInvalidArgument;
    if (bytes.size() < position + (std::size_t) numBytes)
        bytes.resize (position + (std::size_t) numBytes);
    std::memcpy (bytes.data() + position, buffer, (std::size_t) numBytes);
    position += (std::size_t) numBytes;
    if (numBytesWritten != nullptr)
        *numBytesWritten = numBytes;
    return kResultOk;
}

// Any mode other than set or current counts from the end. For example, seek(-4, end) on 10 bytes
// lands at 6. Targets beyond the end are allowed, and negative targets are rejected.
tresult PLUGIN_API MemoryStream::seek (int64 pos, int32 mode, int64* result)
{
    const int64 base = mode == kIBSeekSet ? 0 : mode == kIBSeekCur ? (int64) position : (int64) bytes.size();
    const int64 target = base + pos;
    if (target < 0)
        return kInvalidArgument;
    position = (std::size_t) target;
    if (result != nullptr)
        *result = target;
    return kResultOk;
}

tresult PLUGIN_API MemoryStream::tell (int64* pos)
{
    if (pos != nullptr)
        *pos = (int64) position;
    return kResultOk;
}

//==============================================================================
struct RawVst3Host::Objects
{
    // The host application and handler exist before any plug-in code runs, because load() passes
    // pointers to them into the plug-in.
    Objects (std::atomic<bool>& runLoopAsked, HandlerCallbacks callbacks)
        : hostApp (runLoopAsked), handler (std::move (callbacks)) {}

    HostApplication hostApp;
    ComponentHandler handler;
    void* library = nullptr;
    IPluginFactory* factory = nullptr;
    IComponent* component = nullptr;
    IAudioProcessor* processor = nullptr;
    IEditController* controller = nullptr;
    IConnectionPoint* componentPoint = nullptr;
    IConnectionPoint* controllerPoint = nullptr;
    // Record the last requested states, so the destructor knows what to switch off first.
    bool active = false, processing = false;
};

// Returning null at any step destroys the partly built host. Its destructor then releases whatever
// was created, since every teardown step checks for null.
std::unique_ptr<RawVst3Host> RawVst3Host::load (const std::string& bundlePath, HandlerCallbacks callbacks,
                                                 std::string& error)
{
    std::unique_ptr<RawVst3Host> host (new RawVst3Host());
    // runLoopAsked is a member of the host, so HostApplication's reference to it stays valid for
    // as long as Objects exists.
    host->objects = std::make_unique<Objects> (host->runLoopAsked, std::move (callbacks));
    auto& o = *host->objects;

    const auto library = libraryIn (bundlePath);
    if (library.empty())
    {
        error = "no plug-in library in " + bundlePath;
        return nullptr;
    }

    // RTLD_NOW resolves every symbol now, so a missing one fails here. RTLD_LOCAL keeps the
    // plug-in's symbols out of the global namespace.
    o.library = dlopen (library.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (o.library == nullptr)
    {
        error = std::string ("dlopen: ") + dlerror();
        return nullptr;
    }

    using EntryFn = bool (*) (void*);
    using FactoryFn = IPluginFactory* (*)();
    // ModuleEntry must succeed before the factory is used.
    auto entry = (EntryFn) dlsym (o.library, "ModuleEntry");
    auto getFactory = (FactoryFn) dlsym (o.library, "GetPluginFactory");
    if (entry == nullptr || getFactory == nullptr || ! entry (o.library))
    {
        error = "the library has no working ModuleEntry or GetPluginFactory";
        return nullptr;
    }

    o.factory = getFactory();
    if (o.factory == nullptr)
    {
        error = "GetPluginFactory returned nothing";
        return nullptr;
    }

    // Only factories with IPluginFactory3 get the host context. The queried reference is released
    // at once, because o.factory holds its own.
    IPluginFactory3* factory3 = nullptr;
    if (o.factory->queryInterface (IPluginFactory3_iid, (void**) &factory3) == kResultOk && factory3 != nullptr)
    {
        factory3->setHostContext (&o.hostApp);
        factory3->release();
    }

    // Takes the first audio-effect class that yields an IComponent. The loop condition stops the
    // search there.
    for (int32 i = 0; i < o.factory->countClasses() && o.component == nullptr; ++i)
    {
        PClassInfo info {};
        if (o.factory->getClassInfo (i, &info) != kResultOk || std::strcmp (info.category, kVstAudioEffectClass) != 0)
            continue;
        o.factory->createInstance (info.cid, IComponent_iid, (void**) &o.component);
    }

    if (o.component == nullptr || o.component->initialize (&o.hostApp) != kResultOk)
    {
        error = "could not create or initialise the component";
        return nullptr;
    }

    // If the component has no IAudioProcessor, the next check fails the load.
    o.component->queryInterface (IAudioProcessor_iid, (void**) &o.processor);

    TUID controllerId {};
    if (o.processor == nullptr || o.component->getControllerClassId (controllerId) != kResultOk
        || o.factory->createInstance (controllerId, IEditController_iid, (void**) &o.controller) != kResultOk
        || o.controller == nullptr || o.controller->initialize (&o.hostApp) != kResultOk)
    {
        error = "could not create or initialise the controller";
        return nullptr;
    }

    // The component and controller are connected in both directions. If either one lacks
    // IConnectionPoint, they stay unconnected.
    o.component->queryInterface (IConnectionPoint_iid, (void**) &o.componentPoint);
    o.controller->queryInterface (IConnectionPoint_iid, (void**) &o.controllerPoint);
    if (o.componentPoint != nullptr && o.controllerPoint != nullptr)
    {
        o.componentPoint->connect (o.controllerPoint);
        o.controllerPoint->connect (o.componentPoint);
    }

    {
        // Gives the controller the component's initial state. The position is reset to 0 because
        // getState leaves it at the end of what was written.
        MemoryStream state;
        if (o.component->getState (&state) == kResultOk)
        {
            state.position = 0;
            o.controller->setComponentState (&state);
        }
    }
    o.controller->setComponentHandler (&o.handler);

    // Parameters whose info cannot be read are skipped. Titles are converted with narrow().
    for (int32 i = 0; i < o.controller->getParameterCount(); ++i)
    {
        Vst::ParameterInfo info {};
        if (o.controller->getParameterInfo (i, info) != kResultOk)
            continue;
        host->params.push_back ({ info.id, narrow (info.title), info.flags, info.stepCount, info.defaultNormalizedValue });
    }

    // Asks for one stereo input and one stereo output bus, then activates both. process() always
    // passes two channels each way.
    SpeakerArrangement stereo[] = { SpeakerArr::kStereo };
    o.processor->setBusArrangements (stereo, 1, stereo, 1);
    o.component->activateBus (kAudio, kInput, 0, true);
    o.component->activateBus (kAudio, kOutput, 0, true);
    return host;
}

// Does nothing without objects. Otherwise it stops processing, deactivates, disconnects, detaches
// the handler, terminates, releases, and finally calls ModuleExit.
RawVst3Host::~RawVst3Host()
{
    if (objects == nullptr)
        return;

    auto& o = *objects;
    if (o.processing)
        setProcessing (false);
    if (o.active)
        setActive (false);

    if (o.componentPoint != nullptr && o.controllerPoint != nullptr)
    {
        o.componentPoint->disconnect (o.controllerPoint);
        o.controllerPoint->disconnect (o.componentPoint);
    }
    if (o.controller != nullptr)
    {
        o.controller->setComponentHandler (nullptr);
        o.controller->terminate();
    }
    if (o.component != nullptr)
        o.component->terminate();

    // The factory is released last, after every object it created.
    for (FUnknown* object : { (FUnknown*) o.componentPoint, (FUnknown*) o.controllerPoint, (FUnknown*) o.controller,
                              (FUnknown*) o.processor, (FUnknown*) o.component, (FUnknown*) o.factory })
        if (object != nullptr)
            object->release();

    if (o.library != nullptr)
    {
        if (auto exitFn = (bool (*)()) dlsym (o.library, "ModuleExit"))
            exitFn();
        // The library stays loaded, as hosts keep plug-in binaries for the life of the process:
        // the system libraries it brought in (fontconfig among them) keep caches that only their
        // own globals point to, and unloading them would leave those caches as leaks.
    }
}

// An exact, case-sensitive match on the converted title. Returns kNoParamId when nothing matches.
ParamID RawVst3Host::idOf (const std::string& title) const
{
    for (const auto& p : params)
        if (p.title == title)
            return p.id;
    return kNoParamId;
}

// Returns the first parameter flagged as the program change, or kNoParamId.
ParamID RawVst3Host::programChangeId() const
{
    for (const auto& p : params)
        if ((p.flags & Vst::ParameterInfo::kIsProgramChange) != 0)
            return p.id;
    return kNoParamId;
}

tresult RawVst3Host::setControllerParam (ParamID id, double normalized)
{
    return objects->controller->setParamNormalized (id, normalized);
}

double RawVst3Host::controllerParam (ParamID id)
{
    return objects->controller->getParamNormalized (id);
}

// scratch holds two channels of maxBlock samples for the input copies that process() makes.
tresult RawVst3Host::setupProcessing (int32 processMode, double sampleRate, int32 maxBlock)
{
    ProcessSetup setup { processMode, kSample32, maxBlock, sampleRate };
    rate = sampleRate;
    scratch.assign ((std::size_t) maxBlock * 2, 0.0f);
    return objects->processor->setupProcessing (setup);
}

// The flag is updated before the call, whatever the plug-in returns.
tresult RawVst3Host::setActive (bool active)
{
    objects->active = active;
    return objects->component->setActive (active ? 1 : 0);
}

tresult RawVst3Host::setProcessing (bool processing)
{
    objects->processing = processing;
    return objects->processor->setProcessing (processing ? 1 : 0);
}

// Returns whatever bytes the component wrote, which may be none.
std::vector<std::uint8_t> RawVst3Host::componentState()
{
    MemoryStream state;
    objects->component->getState (&state);
    return state.bytes;
}

// The component reads the bytes first. The controller then reads the same bytes from the start, as
// in load().
tresult RawVst3Host::setComponentState (const std::vector<std::uint8_t>& bytes)
{
    MemoryStream state;
    state.bytes = bytes;
    const auto result = objects->component->setState (&state);
    state.position = 0;
    objects->controller->setComponentState (&state);
    return result;
}

// Each change becomes a point at offset 0, so it applies from the block's first sample. Repeated
// IDs share one queue with several points.
void RawVst3Host::queueChanges (const std::vector<ParamChange>& inChanges)
{
    inputChanges.clear();
    outputChanges.clear();
    for (const auto& change : inChanges)
    {
        int32 index = 0, point = 0;
        if (auto* queue = inputChanges.addParameterData (change.id, index))
            queue->addPoint (0, change.value, point);
    }
}

// Stereo only: channels 0 and 1 are read from `in` and written to `out`. scratch grows when n
// exceeds the block size given to setupProcessing().
tresult RawVst3Host::process (const float* const* in, float* const* out, int32 n, int32 processMode, bool playing,
                              const std::vector<ParamChange>& inChanges, std::vector<ParamChange>& outChanges)
{
    queueChanges (inChanges);

    // The plug-in may process in place in its output buffers: hand it copies of the input.
    if (scratch.size() < (std::size_t) n * 2)
        scratch.resize ((std::size_t) n * 2);
    float* inputs[2] = { scratch.data(), scratch.data() + n };
    std::copy (in[0], in[0] + n, inputs[0]);
    std::copy (in[1], in[1] + n, inputs[1]);
    float* outputs[2] = { out[0], out[1] };

    AudioBusBuffers inputBus, outputBus;
    inputBus.numChannels = 2;
    inputBus.channelBuffers32 = inputs;
    outputBus.numChannels = 2;
    outputBus.channelBuffers32 = outputs;

    ProcessContext context {};
    // projectTime advances only for playing blocks. For example, two playing 512-sample blocks put
    // the next one at 1024, while a stopped block leaves it where it was.
    context.state = playing ? ProcessContext::kPlaying : 0;
    context.sampleRate = rate;
    context.projectTimeSamples = projectTime;

    ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = n;
    data.numInputs = 1;
    data.numOutputs = 1;
    data.inputs = &inputBus;
    data.outputs = &outputBus;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;
    data.processContext = &context;

    const auto result = objects->processor->process (data);
    if (playing)
        projectTime += n;
    // Each parameter the plug-in reported comes back once, with its final value in the block.
    outChanges = outputChanges.lastValues();
    return result;
}

// A default ProcessData carries no buses and no samples, so this call delivers only the parameter
// changes and collects the plug-in's output changes.
tresult RawVst3Host::flushParameters (const std::vector<ParamChange>& inChanges, std::vector<ParamChange>& outChanges)
{
    queueChanges (inChanges);

    ProcessData data;
    data.processMode = kRealtime;
    data.symbolicSampleSize = kSample32;
    data.inputParameterChanges = &inputChanges;
    data.outputParameterChanges = &outputChanges;

    const auto result = objects->processor->process (data);
    outChanges = outputChanges.lastValues();
    return result;
}
} // namespace kqvst3
