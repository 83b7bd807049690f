// The audio callback must not allocate or lock once prepared. This executable
// replaces the global allocation functions and the mutex entry points with
// counting versions that count only on a thread that armed them.

#include <gtest/gtest.h>

#include "processor/PluginProcessor.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cmath>
#include <cstdlib>
#include <mutex>
#include <vector>
#include <new>

namespace
{
thread_local bool armed = false;
thread_local int allocations = 0;
thread_local int locks = 0;

void countAllocation() noexcept
{
    if (armed)
        ++allocations;
}

void countLock() noexcept
{
    if (armed)
        ++locks;
}

using MutexFunction = int (*) (pthread_mutex_t*);
using RwFunction = int (*) (pthread_rwlock_t*);

template <typename F>
F next (const char* name)
{
    return reinterpret_cast<F> (dlsym (RTLD_NEXT, name));
}

// Resolved before any test arms counting, so dlsym's own allocations are not counted.
const MutexFunction realMutexLock = next<MutexFunction> ("pthread_mutex_lock");
const MutexFunction realMutexTryLock = next<MutexFunction> ("pthread_mutex_trylock");
const RwFunction realReadLock = next<RwFunction> ("pthread_rwlock_rdlock");
const RwFunction realWriteLock = next<RwFunction> ("pthread_rwlock_wrlock");

struct Armed
{
    Armed() { allocations = locks = 0; armed = true; }
    ~Armed() { armed = false; }
};
} // namespace

extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);

__attribute__ ((visibility ("default"))) void* malloc (size_t n)
{
    countAllocation();
    return __libc_malloc (n);
}

__attribute__ ((visibility ("default"))) void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

__attribute__ ((visibility ("default"))) void* realloc (void* p, size_t n)
{
    countAllocation();
    return __libc_realloc (p, n);
}

__attribute__ ((visibility ("default"))) int pthread_mutex_lock (pthread_mutex_t* m)
{
    countLock();
    return realMutexLock (m);
}

__attribute__ ((visibility ("default"))) int pthread_mutex_trylock (pthread_mutex_t* m)
{
    countLock();
    return realMutexTryLock (m);
}

__attribute__ ((visibility ("default"))) int pthread_rwlock_rdlock (pthread_rwlock_t* l)
{
    countLock();
    return realReadLock (l);
}

__attribute__ ((visibility ("default"))) int pthread_rwlock_wrlock (pthread_rwlock_t* l)
{
    countLock();
    return realWriteLock (l);
}
}

void* operator new (std::size_t n)
{
    countAllocation();
    if (void* p = __libc_malloc (n == 0 ? 1 : n))
        return p;
    throw std::bad_alloc();
}

void* operator new[] (std::size_t n) { return operator new (n); }
void* operator new (std::size_t n, const std::nothrow_t&) noexcept
{
    countAllocation();
    return __libc_malloc (n == 0 ? 1 : n);
}
void* operator new[] (std::size_t n, const std::nothrow_t& t) noexcept { return operator new (n, t); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
// Only where the compiler calls sized deletes (clang leaves them off unless asked).
#if defined(__cpp_sized_deallocation)
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
#endif

TEST (AudioThread, CountersSeeAllocationsAndLocks)
{
    // The counters themselves work, or the test below would prove nothing.
    std::mutex m;
    Armed a;
    // Through volatile pointers: an optimiser may otherwise drop an allocation that is freed unused.
    int* volatile p = new int (3);
    delete p;
    void* volatile q = std::malloc (16);
    std::free (q);
    m.lock();
    m.unlock();
    EXPECT_EQ (allocations, 2);
    EXPECT_EQ (locks, 1);
}

TEST (AudioThread, ProcessBlockNeitherAllocatesNorLocks)
{
    struct Case
    {
        const char* name;
        int channels, inputChannels;
        double rate;
        std::vector<int> blockSizes;
    };
    const Case cases[] = {
        { "stereo", 2, 2, 48000.0, { 512, 48, 1, 1000, 64, 4096 } },
        { "mono layout, wider buffer", 3, 1, 44100.0, { 256, 77, 512 } },
        { "high rate", 2, 2, 96000.0, { 2048, 13 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        PX04AudioProcessor processor;
        if (c.inputChannels == 1)
        {
            juce::AudioProcessor::BusesLayout mono;
            mono.inputBuses.add (juce::AudioChannelSet::mono());
            mono.outputBuses.add (juce::AudioChannelSet::mono());
            ASSERT_TRUE (processor.setBusesLayout (mono));
        }
        processor.prepareToPlay (c.rate, 512);
        juce::AudioBuffer<float> buffer (c.channels, 4096);
        juce::MidiBuffer midi;
        auto& tree = processor.parameterTree;

        for (int round = 0; round < 3; ++round)
        {
            // Parameters move between blocks the way a host automates them.
            tree.getParameter ("bypass")->setValueNotifyingHost (round == 1 ? 1.0f : 0.0f);
            tree.getParameter ("colour")->setValueNotifyingHost (0.5f * (float) round);
            tree.getParameter ("upHpf")->setValueNotifyingHost (0.2f * (float) round);
            tree.getParameter ("gainMode")->setValueNotifyingHost (round == 2 ? 0.0f : 1.0f);
            processor.learnRequest = round != 1;
            if (round == 2)
                processor.learnReady = true;

            for (const int n : c.blockSizes)
            {
                buffer.setSize (c.channels, n, false, false, true);
                for (int ch = 0; ch < c.channels; ++ch)
                    for (int i = 0; i < n; ++i)
                        buffer.setSample (ch, i, 0.1f * std::sin (0.05f * (float) i) + (i == 3 ? std::nanf ("") : 0.0f));
                Armed a;
                processor.processBlock (buffer, midi);
                EXPECT_EQ (allocations, 0) << "block of " << n << ", round " << round;
                EXPECT_EQ (locks, 0) << "block of " << n << ", round " << round;
            }
        }
    }
}
