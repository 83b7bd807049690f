#include "tools/vst3-soak/Soak.h"

#include "tools/vst3-soak/RawVst3Host.h"
#include "tools/vst3-soak/ReferenceRender.h"

#include "processor/ParameterLayout.h"
#include "processor/UpPresetTable.h"

#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <sstream>
#include <thread>

namespace kqvst3
{
using Steinberg::Vst::kOffline;
using Steinberg::Vst::kRealtime;

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int maxBlock = 1024;

constexpr EngineParam programParams[] = { upRange, upRatio, upFocus, upRelease, upHpf, upMix, colour };

// What each host program sets, as the plug-in's own table has it: program p the seven values of
// Bottom Up preset p - 1, program 0 ("Default") the seven parameters' defaults.
RawValues afterProgram (RawValues raw, int program)
{
    namespace d = px04::defaults;
    std::array<float, std::size (programParams)> values { d::upRange, d::upRatio, d::upFocus, d::upRelease,
                                                          d::upHpf, d::upMix, (float) d::colour };
    if (program > 0)
    {
        const auto& row = px04::upPresets[(size_t) program - 1];
        values = { row.upRange, row.upRatio, row.upFocus, row.upRelease, row.upHpf, row.upMix, (float) row.colour };
    }
    for (size_t i = 0; i < std::size (programParams); ++i)
        raw[(size_t) programParams[i]] = rawFromNormalised (programParams[i], normalisedFromPlain (programParams[i], values[i]));
    return raw;
}

const char* programName (int program)
{
    return program > 0 ? px04::upPresets[(size_t) program - 1].name : "Default";
}

// Every mix of two value sets, parameter by parameter: what an engine can read while another
// thread moves the parameters from one set to the other.
std::vector<RawValues> mixesOf (const RawValues& a, const RawValues& b)
{
    std::vector<size_t> differing;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i] != b[i])
            differing.push_back (i);

    std::vector<RawValues> mixes;
    for (std::uint32_t mask = 0; mask < (1u << differing.size()); ++mask)
    {
        RawValues v = a;
        for (size_t k = 0; k < differing.size(); ++k)
            if ((mask >> k) & 1u)
                v[differing[k]] = b[differing[k]];
        mixes.push_back (v);
    }
    return mixes;
}

std::vector<Candidate> costing (const std::vector<RawValues>& sets, int cost)
{
    std::vector<Candidate> out;
    for (const auto& v : sets)
        out.push_back ({ v, cost });
    return out;
}

// Values a wrong block may have been rendered with, when neither the expected nor the previous
// ones reproduce it: any mix of the two, each parameter alone at its default or at the bottom
// of its range, and every whole-hertz upHpf.
std::vector<Candidate> suspects (const RawValues& expected, const RawValues& previous)
{
    auto out = costing (mixesOf (previous, expected), 5);
    const auto defaults = defaultRawValues();
    for (size_t i = 0; i < expected.size(); ++i)
    {
        for (float v : { defaults[i], rawFromNormalised ((EngineParam) i, 0.0) })
        {
            RawValues c = expected;
            c[i] = v;
            out.push_back ({ c, 20 });
        }
    }
    for (int hz = 0; hz <= 300; ++hz)
    {
        RawValues c = expected;
        c[upHpf] = (float) hz;
        out.push_back ({ c, 20 });
    }
    return out;
}

// Quiet material with a strong 55 Hz part, so the detector's high-pass decides how much lift
// there is: any change of upHpf changes the output's bits.
void makeSignal (std::int64_t start, int n, float* left, float* right, std::uint32_t& noise)
{
    constexpr double twoPi = 6.283185307179586;
    for (int i = 0; i < n; ++i)
    {
        const double t = (double) (start + i) / sampleRate;
        const double tone = 0.004 * std::sin (twoPi * 1000.0 * t) * (0.6 + 0.4 * std::sin (twoPi * 2.3 * t));
        const double bass = 0.02 * std::sin (twoPi * 55.0 * t);
        noise = noise * 1664525u + 1013904223u;
        const double hiss = 0.0005 * ((double) (noise >> 8) / 16777216.0 - 0.5);
        left[i] = (float) (bass + tone + hiss);
        right[i] = (float) (0.8 * bass + tone * 0.9 - hiss);
    }
}

float stateValue (const std::vector<std::uint8_t>& state, const std::string& id)
{
    const std::string text (state.begin(), state.end());
    const auto at = text.find ("id=\"" + id + "\"");
    if (at == std::string::npos)
        return -1.0f;
    const auto value = text.find ("value=\"", at);
    return value == std::string::npos ? -1.0f : std::strtof (text.c_str() + value + 7, nullptr);
}

class Soak
{
public:
    explicit Soak (const SoakOptions& o) : options (o), random (o.seed) {}

    SoakResult run();

private:
    struct Expectation
    {
        std::uint64_t seq = 0;  // counts program changes started and finished
        bool inFlight = false;
        RawValues settled {};   // the values once no change is in flight
        RawValues before {}, after {}; // of the latest change
    };

    struct RenderJob
    {
        int cycle = 0, exportIndex = 0, blocks = 0, blockSize = 0;
        bool offline = false;
    };

    // A block as it was sent, kept until its segment is resolved.
    struct SentBlock
    {
        BlockRecord record;
        RawValues expected {};
    };

    // Host side -----------------------------------------------------------------------------
    void post (ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (queueLock);
        pending.push_back ({ id, value });
    }

    std::vector<ParamChange> takePending()
    {
        std::vector<ParamChange> changes;
        const std::lock_guard<std::mutex> lock (queueLock);
        changes.swap (pending);
        return changes;
    }

    void setModel (ParamID id, double value)
    {
        const std::lock_guard<std::mutex> lock (modelLock);
        model[id] = value;
    }

    std::map<ParamID, double> modelCopy()
    {
        const std::lock_guard<std::mutex> lock (modelLock);
        return model;
    }

    void resendAll()
    {
        for (const auto& [id, value] : modelCopy())
            post (id, value);
    }

    // The processor's output changes: into the host's model at once, and to the controller on
    // the host's main thread.
    void receive (const std::vector<ParamChange>& outChanges)
    {
        for (const auto& c : outChanges)
            setModel (c.id, c.value);
        if (outChanges.empty())
            return;
        outputChanges.fetch_add ((int) outChanges.size());
        const std::lock_guard<std::mutex> lock (forwardLock);
        toController.insert (toController.end(), outChanges.begin(), outChanges.end());
    }

    void forwardToController()
    {
        std::vector<ParamChange> changes;
        {
            const std::lock_guard<std::mutex> lock (forwardLock);
            changes.swap (toController);
        }
        for (const auto& c : changes)
            host->setControllerParam (c.id, c.value);
    }

    void changeProgram (int program, bool alsoThroughQueue)
    {
        {
            const std::lock_guard<std::mutex> lock (expectLock);
            expect.before = expect.settled;
            // The wrapper ignores a choice of the program that is already current, so values
            // the host has moved since stay as they are.
            expect.after = program == currentProgram ? expect.settled : afterProgram (expect.settled, program);
            currentProgram = program;
            expect.inFlight = true;
            ++expect.seq;
        }

        const double normalised = program / 8.0;
        host->setControllerParam (programId, normalised);
        setModel (programId, normalised);
        if (alsoThroughQueue)
            post (programId, normalised);

        {
            const std::lock_guard<std::mutex> lock (expectLock);
            expect.settled = expect.after;
            expect.inFlight = false;
            ++expect.seq;
        }
        programChanges.fetch_add (1);
        refreshDue.store (true);
    }

    // The host moves upHpf as automation would: into its model and its queue. Called only while
    // no audio runs, so the next block is the first to carry it.
    void moveHpf (float hz)
    {
        const auto id = engineIds[upHpf];
        const double normalised = normalisedFromPlain (upHpf, hz);
        {
            const std::lock_guard<std::mutex> lock (expectLock);
            expect.before = expect.settled;
            expect.settled[upHpf] = rawFromNormalised (upHpf, normalised);
            expect.after = expect.settled;
        }
        setModel (id, normalised);
        post (id, normalised);
    }

    Expectation expectation()
    {
        const std::lock_guard<std::mutex> lock (expectLock);
        return expect;
    }

    // Deactivates, sets up the new processing mode, activates and re-sends every parameter.
    // whileActivating runs once the plug-in is active again and before anything is re-sent (it
    // waits for a program change that other threads make meanwhile).
    void reprepare (std::int32_t mode, const std::function<void()>& whileActivating = {})
    {
        pause();
        host->setProcessing (false);
        pause();
        host->setActive (false);
        pause();
        host->setupProcessing (mode, sampleRate, maxBlock);
        pause();
        const auto e0 = expectation();
        activations.fetch_add (1);
        host->setActive (true);
        const auto e = expectation();
        resolveSegment();
        std::vector<Candidate> preparations { { e.settled, 0 } };
        if (e0.inFlight || e0.seq != e.seq || e.inFlight)
        {
            preparations = costing (mixesOf (e.before, e.after), 0); // read in the middle of a change
            ++result.preparesDuringChange;
        }
        else if (e.before != e.settled)
            preparations.push_back ({ e.before, 10 });
        reference.prepare (sampleRate, preparations);
        if (whileActivating)
            whileActivating();

        // Values the plug-in set itself reach the host only through a process call.
        if (options.refreshBeforeResend && refreshDue.exchange (false))
        {
            std::vector<ParamChange> outChanges;
            host->flushParameters (takePending(), outChanges);
            receive (outChanges);
        }

        pause();
        host->setProcessing (true);
        resendAll();
    }

    // Busy-waits up to the given number of microseconds, so a change lands inside a call
    // rather than in the gaps between calls.
    static void spin (int micros)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds (micros);
        while (std::chrono::steady_clock::now() < end)
        {
        }
    }

    void pause()
    {
        std::uniform_int_distribution<int> micros (0, 1500);
        std::this_thread::sleep_for (std::chrono::microseconds (micros (random)));
    }

    // Audio thread ---------------------------------------------------------------------------
    void audioLoop();
    void renderBlock (const RenderJob& job, int block);

    void startRender (const RenderJob& job)
    {
        const std::lock_guard<std::mutex> lock (jobLock);
        currentJob = job;
        jobPending = true;
        jobDone = false;
        jobSignal.notify_all();
    }

    bool renderFinished()
    {
        const std::lock_guard<std::mutex> lock (jobLock);
        return jobDone;
    }

    // Threads that keep writing the queue while audio runs: values that are already in place
    // (re-sent as a host re-sends its automation state) and a Top Down control that the signal
    // path doesn't read, toggled so that the plug-in's notifications run.
    void queueWriter (std::uint32_t seed);

    // Renders blocks on the audio thread while the queue writers run; programFromOtherThread
    // (unless -1) is chosen from another thread once the render is some blocks in.
    void renderExport (int cycle, int exportIndex, bool offline, int blocks, int programFromOtherThread,
                       bool alsoThroughQueue = false);

    // Settles which values each block of the segment that ends now was rendered with.
    void resolveSegment();

    std::string titleOf (ParamID id) const
    {
        for (const auto& p : host->parameters())
            if (p.id == id)
                return p.title;
        return std::to_string (id);
    }

    const SoakOptions& options;
    std::mt19937 random;
    std::unique_ptr<RawVst3Host> host;
    ParamID programId = 0, thresholdId = 0;
    std::array<ParamID, engineParamCount> engineIds {};

    std::mutex modelLock, queueLock, forwardLock, expectLock, jobLock;
    std::map<ParamID, double> model;
    std::vector<ParamChange> pending, toController;
    Expectation expect;
    int currentProgram = 0; // the plug-in starts on its first program
    std::atomic<bool> refreshDue { false };
    // Where the host is, for changes aimed at the moment a preparation or a block runs.
    std::atomic<int> activations { 0 };
    std::atomic<int> blocksStarted { 0 };
    ReferenceRender reference;
    std::vector<SentBlock> segment; // audio thread while rendering, main thread in between

    std::condition_variable jobSignal;
    RenderJob currentJob;
    bool jobPending = false, jobDone = true, quitting = false;
    std::atomic<bool> audioRunning { false };
    std::int64_t samplePosition = 0;
    std::uint32_t noise = 12345;

    std::atomic<int> programChanges { 0 }, performEdits { 0 }, restarts { 0 }, outputChanges { 0 },
        restartsFromPluginThread { 0 };
    std::thread::id mainThread = std::this_thread::get_id();
    std::atomic<std::thread::id> audioThread {};
    SoakResult result;
};

void Soak::audioLoop()
{
    audioThread.store (std::this_thread::get_id());
    for (;;)
    {
        RenderJob job;
        {
            std::unique_lock<std::mutex> lock (jobLock);
            jobSignal.wait (lock, [this] { return jobPending || quitting; });
            if (quitting)
                return;
            job = currentJob;
            jobPending = false;
        }

        audioRunning.store (true);
        for (int b = 0; b < job.blocks; ++b)
        {
            renderBlock (job, b);
            // Realtime blocks come at the pace of audio; offline ones as fast as they go.
            if (! job.offline)
                std::this_thread::sleep_for (std::chrono::microseconds ((int) (1.0e6 * job.blockSize / sampleRate)));
        }
        audioRunning.store (false);

        const std::lock_guard<std::mutex> lock (jobLock);
        jobDone = true;
    }
}

void Soak::renderBlock (const RenderJob& job, int block)
{
    const int n = job.blockSize;
    std::vector<float> inL ((size_t) n), inR ((size_t) n), outL ((size_t) n), outR ((size_t) n);
    makeSignal (samplePosition, n, inL.data(), inR.data(), noise);
    samplePosition += n;

    const auto changes = takePending();
    const auto before = expectation();
    blocksStarted.fetch_add (1);

    const float* in[] = { inL.data(), inR.data() };
    float* out[] = { outL.data(), outR.data() };
    std::vector<ParamChange> outChanges;
    host->process (in, out, n, job.offline ? kOffline : kRealtime, job.offline, changes, outChanges);

    const auto after = expectation();
    receive (outChanges);

    // A change that was in flight, or began or ended during the call, may show in any mix of
    // its old and new values. Otherwise the block must have the settled values; the previous
    // ones are followed too (at a cost), since they can give the same bits for a while.
    SentBlock sent;
    sent.record.inTransition = before.inFlight || before.seq != after.seq;
    sent.expected = sent.record.inTransition ? after.before : before.settled;
    std::vector<Candidate> candidates;
    if (sent.record.inTransition)
        candidates = costing (mixesOf (after.before, after.after), 0);
    else
    {
        candidates.push_back ({ before.settled, 0 });
        if (before.before != before.settled)
            candidates.push_back ({ before.before, 10 });
    }

    const float* pluginOut[] = { outL.data(), outR.data() };
    if (! reference.check (in, pluginOut, n, candidates, 10))
    {
        auto more = suspects (sent.expected, before.before);
        // What the plug-in's own state holds now, as a last guess.
        const auto state = host->componentState();
        RawValues held = sent.expected;
        for (size_t i = 0; i < held.size(); ++i)
            held[i] = stateValue (state, engineParamSpecs()[i].id);
        for (const auto& m : mixesOf (sent.expected, held))
            more.push_back ({ m, 20 });
        if (! reference.check (in, pluginOut, n, more, 10, 4))
            reference.lose();
    }

    sent.record.cycle = job.cycle;
    sent.record.exportIndex = job.exportIndex;
    sent.record.block = block;
    sent.record.offline = job.offline;
    sent.record.expectedHpf = sent.expected[upHpf];
    std::ostringstream text;
    for (const auto& c : changes)
        text << (text.tellp() > 0 ? " " : "") << titleOf (c.id) << "=" << c.value;
    sent.record.sent = text.str();
    segment.push_back (std::move (sent));
}

void Soak::resolveSegment()
{
    const auto resolved = reference.resolve();
    for (size_t i = 0; i < segment.size(); ++i)
    {
        auto& r = segment[i].record;
        const auto& expected = segment[i].expected;
        const bool known = resolved.lostAt < 0 || (int) i < resolved.lostAt;
        r.reproduced = known && i < resolved.blocks.size();
        const RawValues used = r.reproduced ? resolved.blocks[i] : expected;
        r.engineHpf = used[upHpf];
        // The first block also answers for the values the preparation read.
        r.asExpected = r.reproduced && (r.inTransition || used == expected) && (i > 0 || resolved.preparedCost == 0);
        if (! r.reproduced)
            r.difference = (int) i == resolved.lostAt ? "no value set reproduces the block" : "not checked after a lost block";
        else
            r.difference = describe (used, expected);
        if (i == 0 && r.reproduced && resolved.preparedWith != expected)
            r.difference += " (prepared with " + describe (resolved.preparedWith, expected) + ")";

        ++result.blocks;
        if (r.inTransition)
            ++result.blocksDuringChange;
        if (! r.asExpected)
        {
            ++result.unexpected;
            std::ostringstream line;
            line << "cycle " << r.cycle << " export " << r.exportIndex << (r.offline ? " offline" : " realtime")
                 << " block " << r.block << ": expected upHpf " << r.expectedHpf << ", engine had " << r.engineHpf
                 << " [" << r.difference << "] sent {" << r.sent << "}";
            if (result.firstProblem.empty())
                result.firstProblem = line.str();
            // A lost segment says so once.
            if (r.reproduced || (int) i == resolved.lostAt)
                result.log.push_back (line.str());
        }
        if (! r.asExpected || options.logEveryBlock)
            result.records.push_back (r);
    }
    segment.clear();
}

void Soak::queueWriter (std::uint32_t seed)
{
    std::mt19937 rng (seed);
    std::uniform_int_distribution<int> micros (200, 3000);
    const EngineParam steady[] = { input, output, gainMode, compress, bypass, upThreshold, upFloor };
    bool high = false;
    while (audioRunning.load())
    {
        std::this_thread::sleep_for (std::chrono::microseconds (micros (rng)));
        const auto settled = expectation().settled;
        const auto p = steady[rng() % std::size (steady)];
        post (engineIds[(size_t) p], normalisedFromPlain (p, settled[(size_t) p]));
        high = ! high;
        post (thresholdId, high ? 0.6 : 0.4);
        post (programId, modelCopy()[programId]);
    }
}

void Soak::renderExport (int cycle, int exportIndex, bool offline, int blocks, int programFromOtherThread,
                         bool alsoThroughQueue)
{
    const int sizes[] = { 256, 512, 1024 };
    RenderJob job;
    job.cycle = cycle;
    job.exportIndex = exportIndex;
    job.offline = offline;
    job.blocks = blocks;
    job.blockSize = offline ? sizes[random() % 3] : 256;
    audioRunning.store (true); // so the writers start at once; the audio thread clears it
    startRender (job);

    std::vector<std::thread> writers;
    for (int w = 0; w < options.queueWriters; ++w)
        writers.emplace_back ([this, s = (std::uint32_t) random()] { queueWriter (s); });

    std::thread changer;
    if (programFromOtherThread >= 0)
    {
        // Once the render is some blocks in, at a random point of a block.
        const int target = blocksStarted.load() + 1 + (int) (random() % (unsigned) std::max (1, blocks / 2));
        const int offset = (int) (random() % 30);
        changer = std::thread ([this, programFromOtherThread, target, offset, alsoThroughQueue] {
            while (blocksStarted.load() < target && audioRunning.load())
                std::this_thread::yield();
            spin (offset);
            changeProgram (programFromOtherThread, alsoThroughQueue);
        });
    }

    while (! renderFinished())
    {
        forwardToController();
        std::this_thread::sleep_for (std::chrono::microseconds (500));
    }

    if (changer.joinable())
        changer.join();
    for (auto& w : writers)
        w.join();
    forwardToController();
}

SoakResult Soak::run()
{
    HandlerCallbacks callbacks;
    callbacks.performEdit = [this] (ParamID id, double value) {
        performEdits.fetch_add (1);
        setModel (id, value);
        post (id, value); // from the plug-in's message thread, while audio may run
    };
    callbacks.restartComponent = [this] (std::int32_t flags) {
        restarts.fetch_add (1);
        if (std::this_thread::get_id() != mainThread && std::this_thread::get_id() != audioThread.load())
            restartsFromPluginThread.fetch_add (1);
        if ((flags & Steinberg::Vst::kParamValuesChanged) != 0)
            for (const auto& [id, value] : modelCopy())
                setModel (id, host->controllerParam (id));
    };

    host = RawVst3Host::load (options.plugin, std::move (callbacks), result.error);
    if (host == nullptr)
        return result;

    programId = host->programChangeId();
    thresholdId = host->idOf ("Threshold");
    for (size_t i = 0; i < engineIds.size(); ++i)
        engineIds[i] = host->idOf (engineParamSpecs()[i].title);
    for (auto id : engineIds)
        if (id == Steinberg::Vst::kNoParamId)
            result.error = "a parameter of the signal path is missing";
    if (programId == Steinberg::Vst::kNoParamId || thresholdId == Steinberg::Vst::kNoParamId || ! result.error.empty())
    {
        if (result.error.empty())
            result.error = "no program change or Threshold parameter";
        host.reset();
        return result;
    }
    result.loaded = true;

    for (const auto& p : host->parameters())
        model[p.id] = host->controllerParam (p.id);
    expect.settled = expect.before = expect.after = defaultRawValues();

    std::thread audio ([this] { audioLoop(); });

    host->setupProcessing (kRealtime, sampleRate, maxBlock);
    host->setActive (true);
    reference.prepare (sampleRate, { { expect.settled, 0 } });
    host->setProcessing (true);
    resendAll();
    renderExport (0, 0, false, options.realtimeBlocks, -1);

    for (int cycle = 1; cycle <= options.cycles; ++cycle)
    {
        auto source = options.source;
        if (source == ProgramSource::mixed)
            source = (ProgramSource) (random() % 5);
        const int program = options.programs[random() % options.programs.size()];

        int fromOtherThread = -1;
        if (source == ProgramSource::hostThread)
        {
            changeProgram (program, false);
            renderExport (cycle, 0, false, options.realtimeBlocks, -1);
        }
        else if (source == ProgramSource::justBeforeExport)
        {
            changeProgram (program, false);
        }
        else if (source == ProgramSource::controllerAndQueue)
        {
            renderExport (cycle, 0, false, options.realtimeBlocks, program, true);
        }
        else if (source == ProgramSource::otherThread)
        {
            fromOtherThread = program;
        }

        for (int e = 1; e <= options.exportsPerCycle; ++e)
        {
            // Once the cycle's program has been reported back through the realtime blocks.
            if (options.hostMovesHpf && e > 1)
                moveHpf (cycle % 2 == 1 ? 30.0f : 200.0f); // values no program has

            std::thread changer;
            if (source == ProgramSource::duringPrepare && e == 1)
            {
                // While the plug-in activates, which prepares it.
                const int offset = (int) (random() % 200);
                const int activation = activations.load() + 1;
                changer = std::thread ([this, program, offset, activation] {
                    while (activations.load() < activation)
                        std::this_thread::yield();
                    spin (offset);
                    changeProgram (program, false);
                });
            }
            reprepare (kOffline, [&changer] {
                if (changer.joinable())
                    changer.join();
            });
            renderExport (cycle, e, true, options.exportBlocks, e == 1 ? fromOtherThread : -1);

            // upHpf as the plug-in's state, the host's model and the controller give it at the
            // end of the export's render, and again after the realtime blocks that follow.
            auto views = [this] {
                std::ostringstream text;
                text << "state " << stateValue (host->componentState(), "upHpf") << ", host "
                     << rawFromNormalised (upHpf, modelCopy()[engineIds[upHpf]]) << ", controller "
                     << rawFromNormalised (upHpf, host->controllerParam (engineIds[upHpf]));
                return text.str();
            };
            const auto atExportEnd = views();
            reprepare (kRealtime);
            renderExport (cycle, e, false, options.realtimeBlocks, -1);

            const float stateHpf = stateValue (host->componentState(), "upHpf");
            std::ostringstream line;
            line << "cycle " << cycle << " export " << e << ": program " << programName (program) << " from "
                 << nameOf (source) << "; upHpf expected " << expectation().settled[upHpf] << "; after the export "
                 << atExportEnd << "; after the realtime blocks " << views();
            result.log.push_back (line.str());
            result.stateHpfAfter = stateHpf;
            result.expectedHpfAfter = expectation().settled[upHpf];
        }
    }

    {
        const std::lock_guard<std::mutex> lock (jobLock);
        quitting = true;
        jobSignal.notify_all();
    }
    audio.join();
    resolveSegment();

    result.runLoopAsked = host->runLoopWasAsked();
    host.reset();
    result.programChanges = programChanges.load();
    result.performEdits = performEdits.load();
    result.restarts = restarts.load();
    result.restartsFromPluginThread = restartsFromPluginThread.load();
    result.outputChanges = outputChanges.load();
    return result;
}
} // namespace

SoakResult runSoak (const SoakOptions& options)
{
    return Soak (options).run();
}

const char* nameOf (ProgramSource source)
{
    switch (source)
    {
        case ProgramSource::hostThread: return "the host's main thread";
        case ProgramSource::justBeforeExport: return "the host's main thread right before the export";
        case ProgramSource::otherThread: return "another thread during the export";
        case ProgramSource::duringPrepare: return "another thread during the re-preparation";
        case ProgramSource::controllerAndQueue: return "a non-audio thread through controller and queue";
        case ProgramSource::mixed: return "a random source per cycle";
    }
    return "?";
}
} // namespace kqvst3
