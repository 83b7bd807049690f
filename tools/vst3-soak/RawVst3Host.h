#pragma once

// A VST3 host written straight against the SDK's interface headers, without JUCE's hosting
// classes. It offers the plug-in no run loop (the host context answers no Linux::IRunLoop), so a
// JUCE plug-in serves its messages from a message thread of its own, as it does in a headless
// host. Calls go to the plug-in on whichever thread calls this class; that is the point.

#include "pluginterfaces/base/ibstream.h"
#include "pluginterfaces/base/ipluginbase.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivsteditcontroller.h"
#include "pluginterfaces/vst/ivsthostapplication.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace kqvst3
{
using Steinberg::int32;
using Steinberg::tresult;
using Steinberg::Vst::ParamID;

struct ParamChange
{
    ParamID id = 0;
    double value = 0.0;
};

// One parameter as the controller describes it.
struct ParameterInfo
{
    ParamID id = 0;
    std::string title;
    int32 flags = 0;
    int32 stepCount = 0;
    double defaultNormalized = 0.0;
};

// A parameter queue of one process call: points in the order they were added.
class ParamQueue final : public Steinberg::Vst::IParamValueQueue
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    ParamID PLUGIN_API getParameterId() override { return id; }
    int32 PLUGIN_API getPointCount() override { return (int32) points.size(); }
    tresult PLUGIN_API getPoint (int32 index, int32& sampleOffset, Steinberg::Vst::ParamValue& value) override;
    tresult PLUGIN_API addPoint (int32 sampleOffset, Steinberg::Vst::ParamValue value, int32& index) override;

    ParamID id = 0;
    std::vector<std::pair<int32, double>> points;
};

// The parameter changes of one process call, in or out.
class ParamChanges final : public Steinberg::Vst::IParameterChanges
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    int32 PLUGIN_API getParameterCount() override { return used; }
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData (int32 index) override;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData (const ParamID& id, int32& index) override;

    void clear() { used = 0; }
    // The last point of every queue, in queue order.
    std::vector<ParamChange> lastValues() const;

private:
    std::vector<ParamQueue> queues;
    int32 used = 0;
};

// A growable in-memory stream for component states.
class MemoryStream final : public Steinberg::IBStream
{
public:
    tresult PLUGIN_API queryInterface (const Steinberg::TUID iid, void** obj) override;
    Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
    Steinberg::uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API read (void* buffer, int32 numBytes, int32* numBytesRead) override;
    tresult PLUGIN_API write (void* buffer, int32 numBytes, int32* numBytesWritten) override;
    tresult PLUGIN_API seek (Steinberg::int64 pos, int32 mode, Steinberg::int64* result) override;
    tresult PLUGIN_API tell (Steinberg::int64* pos) override;

    std::vector<std::uint8_t> bytes;
    std::size_t position = 0;
};

// What the plug-in's controller tells the host through IComponentHandler, on the thread it
// calls from.
struct HandlerCallbacks
{
    std::function<void (ParamID)> beginEdit;
    std::function<void (ParamID, double)> performEdit;
    std::function<void (ParamID)> endEdit;
    std::function<void (int32)> restartComponent;
};

class RawVst3Host
{
public:
    // Loads the bundle (or the .so inside it), creates the component and its controller,
    // initialises and connects them, hands the controller the component's state and a
    // component handler, and lists the parameters. Null with a reason in error on failure.
    static std::unique_ptr<RawVst3Host> load (const std::string& bundlePath, HandlerCallbacks callbacks,
                                              std::string& error);
    ~RawVst3Host();

    const std::vector<ParameterInfo>& parameters() const { return params; }
    // The id of the parameter with this title; kNoParamId when there is none.
    ParamID idOf (const std::string& title) const;
    // The parameter flagged as the program change; kNoParamId when there is none.
    ParamID programChangeId() const;

    // Controller side (IEditController).
    tresult setControllerParam (ParamID id, double normalized);
    double controllerParam (ParamID id);

    // Component side (IComponent / IAudioProcessor).
    tresult setupProcessing (int32 processMode, double sampleRate, int32 maxBlock);
    tresult setActive (bool active);
    tresult setProcessing (bool processing);
    std::vector<std::uint8_t> componentState();
    // Hands the component these state bytes and then, as hosts do, the controller too; returns
    // the component's answer.
    tresult setComponentState (const std::vector<std::uint8_t>& bytes);

    // One stereo process call: in and out hold two channels of n samples each. inChanges go in
    // as one point each at offset 0; outChanges receives the last point of every output queue.
    tresult process (const float* const* in, float* const* out, int32 n, int32 processMode, bool playing,
                     const std::vector<ParamChange>& inChanges, std::vector<ParamChange>& outChanges);

    // A process call without audio, which hosts make to pass parameter changes in and out.
    tresult flushParameters (const std::vector<ParamChange>& inChanges, std::vector<ParamChange>& outChanges);

    // True when the plug-in asked the host context for a Linux run loop (it is always refused).
    bool runLoopWasAsked() const { return runLoopAsked.load(); }

    struct Objects;

private:
    // Empties both queues and puts each change at the start of the next call.
    void queueChanges (const std::vector<ParamChange>& inChanges);

    RawVst3Host() = default;

    std::unique_ptr<Objects> objects;
    std::vector<ParameterInfo> params;
    std::atomic<bool> runLoopAsked { false };
    double rate = 48000.0;
    Steinberg::int64 projectTime = 0;
    ParamChanges inputChanges, outputChanges;
    std::vector<float> scratch;
};
} // namespace kqvst3
