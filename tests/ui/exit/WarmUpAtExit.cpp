// Starts the typeface warm-up and ends the program while the job still runs: the job must
// finish before the program's exit handlers take away what it draws with.
#include "ui/Fonts.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

namespace
{
std::atomic<bool> jobInHook { false };

void slowEnding()
{
    jobInHook.store (true);
    std::this_thread::sleep_for (std::chrono::milliseconds (300));
    static constexpr char line[] = "warm-up job finished\n";
    (void) ::write (1, line, sizeof (line) - 1);
}
} // namespace

int main()
{
    // As a host has it: the framework set up, and shut down as main returns, before the
    // program's exit handlers run.
    const juce::ScopedJuceInitialiser_GUI framework;
    px04ui::warmUpEndingHook.store (slowEnding);
    px04ui::warmFontsAsync();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (60);
    while (! jobInHook.load() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for (std::chrono::milliseconds (1));
    static constexpr char line[] = "main returns\n";
    (void) ::write (1, line, sizeof (line) - 1);
    return 0;
}
