// Ends the program while a plug-in instance's typeface warm-up may still run, as a plug-in scanner
// or a host that calls exit() does; the framework is set up and never shut down. Whatever the job
// is doing then, it must not touch what the exit handlers free. Prints "exit" just before exit().
//   alive <ms>   the instance is alive; exit() runs <ms> after it was made
//   deleted      the instance is deleted (its destructor waits for the warm-up, within its bound),
//                then exit() runs at once
//   first <us>   exit() runs <us> after the job was let go to draw its first line, the one that
//                makes its first typeface
//   handlers     runs a whole warm-up and prints how many exit handlers (destructors of statics,
//                atexit functions) the job registered. Exit runs them in the reverse order of
//                registration, so a static that the job makes itself is destroyed before the guard
//                made when the job started can stop the job. The program is linked with --wrap for
//                both registering functions: it sees the framework code linked into it (Linux).
#include "processor/PluginProcessor.h"
#include "tests/support/FontconfigLeaks.h"
#include "tests/support/WarmFonts.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <unistd.h>
#include <utility>

#if defined(__linux__)
namespace
{
// Registrations off the main thread.
std::atomic<int> registeredOffMain { 0 };

void count()
{
    if (::gettid() != ::getpid())
        registeredOffMain.fetch_add (1);
}
} // namespace

extern "C"
{
int __real___cxa_atexit (void (*function) (void*), void* argument, void* library);
int __real_atexit (void (*function)());
int __wrap___cxa_atexit (void (*function) (void*), void* argument, void* library);
int __wrap_atexit (void (*function)());

int __wrap___cxa_atexit (void (*function) (void*), void* argument, void* library)
{
    count();
    return __real___cxa_atexit (function, argument, library);
}

int __wrap_atexit (void (*function)())
{
    count();
    return __real_atexit (function);
}
}
#endif

namespace
{
// Held until exit(), as a host that never shuts the framework down holds them.
juce::ScopedJuceInitialiser_GUI* framework = nullptr;
PX04AudioProcessor* instance = nullptr;

[[noreturn]] void exitNow()
{
    static constexpr char line[] = "exit\n";
    (void) ::write (1, line, sizeof (line) - 1);
    std::exit (0);
}

void waitFor (const std::atomic<bool>& flag)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! flag.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
}
} // namespace

int main (int argc, char** argv)
{
    const char* mode = argc > 1 ? argv[1] : "";
    const long amount = argc > 2 ? std::atol (argv[2]) : 0;
    framework = new juce::ScopedJuceInitialiser_GUI();

    if (std::strcmp (mode, "alive") == 0)
    {
        instance = new PX04AudioProcessor();
        std::this_thread::sleep_for (std::chrono::milliseconds (amount));
        exitNow();
    }

    if (std::strcmp (mode, "deleted") == 0)
    {
        delete new PX04AudioProcessor();
        exitNow();
    }

    if (std::strcmp (mode, "first") == 0)
    {
        // The job takes the report lock right after its preload, before it draws anything.
        preloadLock.enter();
        instance = new PX04AudioProcessor();
        waitFor (preloadStarted);
        preloadLock.exit();
        std::this_thread::sleep_for (std::chrono::microseconds (amount));
        exitNow();
    }

#if defined(__linux__)
    if (std::strcmp (mode, "handlers") == 0)
    {
        // Started as an instance starts it, without the instance's own threads (its timer), so
        // that the job is the only thread besides this one.
        {
            const juce::SharedResourcePointer<px04ui::Fonts> fonts;
            px04ui::warmFontsAsync();
        }
        waitForWarmUp();
        std::printf ("exit handlers registered by the warm-up: %d\n", registeredOffMain.load());
        delete std::exchange (framework, nullptr);
        return 0;
    }
#endif

    std::fprintf (stderr, "usage: %s alive <ms> | deleted | first <us> | handlers\n", argv[0]);
    return 2;
}
