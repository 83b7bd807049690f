// A library with its own copy of the stack sampler, as a plug-in binary carries one, for the
// test that unloads it while its signal is still claimed.
#include "platform/ThreadSampler.h"
#include "platform/ThreadSamplerTesting.h"

#include <new>

namespace
{
// Static storage that is never destroyed: the sampler stays claimed until the library goes,
// and nothing is left on the heap for a leak checker to count.
alignas (zorvos::ThreadSampler) unsigned char samplerStorage[sizeof (zorvos::ThreadSampler)];
zorvos::ThreadSampler* sampler = nullptr;
}

// Claims the signal with a sampler that is never released; returns the signal's number.
extern "C" __attribute__ ((visibility ("default"))) int kqModuleClaimSignal()
{
    if (sampler == nullptr)
        sampler = new (samplerStorage) zorvos::ThreadSampler();

    return zorvos::samplertest::currentSignal();
}

extern "C" __attribute__ ((visibility ("default"))) int kqModuleSample (zorvos::ThreadId thread, int timeoutMs)
{
    zorvos::StackCapture capture;
    return sampler != nullptr ? (int) sampler->sample (thread, capture, timeoutMs) : -1;
}
