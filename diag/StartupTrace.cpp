#include "diag/StartupTrace.h"

#include <pthread.h>

#include "diag/Watchdog.h"

namespace zorvdiag
{
StartupTrace::StartupTrace (Clock clockToUse)
    : juce::Thread ("PX-04 startup trace"),
      clock (clockToUse != nullptr ? clockToUse : &juce::Time::getMillisecondCounterHiRes),
      shared (std::make_shared<TraceShared>())
{
    startMs = clock();
}

StartupTrace::~StartupTrace()
{
    shared->alive.exchange (false);
    signalThreadShouldExit();
    notify();

    const auto before = clock();

    // The thread is never killed: a cancelled thread could leave `lock` held (and the last
    // line blocked), and JUCE's catch-all around run() turns a cancellation into an abort.
    // The loop leaves at its next check; only a stream write in progress can hold it longer.
    if (! waitForThreadToExit (2000))
        waitForThreadToExit (-1);

    const auto after = clock();
    mark ("trace end (plug-in closed; trace thread took " + juce::String (after - before, 1) + " ms to stop)");

    const juce::ScopedLock sl (lock);
    logStream.reset();
}

juce::String StartupTrace::stamp (double ms)
{
    return juce::String (ms, 1).paddedLeft (' ', 8) + " ms  ";
}

void StartupTrace::writeLocked (const juce::String& line)
{
    // UTF-8 bytes and a bare line feed: writeString would add a NUL, juce::newLine is "\r\n".
    logStream->write (line.toRawUTF8(), line.getNumBytesAsUTF8());
    logStream->writeByte ('\n');
}

void StartupTrace::mark (const juce::String& text)
{
    const juce::ScopedLock sl (lock);

    if (logStream == nullptr)
        return;

    writeLocked (stamp (clock() - startMs) + text);
    logStream->flush();
}

void StartupTrace::writeBlock (const juce::StringArray& lines, const std::function<bool()>& drop)
{
    const juce::ScopedLock sl (lock);

    if (logStream == nullptr || (drop && drop()))
        return;

    const auto stampText = stamp (clock() - startMs);

    for (auto& line : lines)
        writeLocked (stampText + line);

    logStream->flush();
}

void StartupTrace::setLogStream (std::unique_ptr<juce::OutputStream> stream)
{
    const juce::ScopedLock sl (lock);
    logStream = std::move (stream);
}

bool StartupTrace::startWatchdog()
{
    return startThread();
}

void StartupTrace::run()
{
    // Nothing may cancel this thread while it holds `lock` or samples another thread.
    pthread_setcancelstate (PTHREAD_CANCEL_DISABLE, nullptr);

    Watchdog watchdog (*this, [this] { return threadShouldExit(); });

    while (watchdog.check())
    {
        wait (10);
        watchdog.afterWait();
    }
}
}
