/*
 * Samples another thread's call stack several times, merges identical captures and turns them into
 * indented report lines. `describe` works in three passes: it captures stacks while a sampler is
 * held, counts repeats by exact comparison, then writes a header followed by each distinct stack
 * with its count. `addressText` renders each frame through `dladdr`. The `stop` callback can end
 * the work early both while capturing and while writing.
 */
#include "diag/StackSampler.h"

#include <cstring>
#include <dlfcn.h>
#include <vector>

namespace zorvstall
{
namespace
{
juce::String hex (std::uint64_t value)
{
    char text[24];
    std::snprintf (text, sizeof (text), "%llx", (unsigned long long) value);
    return text;
}

bool sameStack (const Stack& a, const Stack& b)
{
    // Counts are compared first, so `memcmp` only covers the frames actually captured; any slots
    // beyond `count` never affect equality.
    return a.count == b.count && std::memcmp (a.frames, b.frames, sizeof (a.frames[0]) * (size_t) a.count) == 0;
}
}

juce::String addressText (std::uint64_t a)
{
    Dl_info info {};

    // The lookup is for a - 1: a return address may sit just past the end of its caller.
    if (a < 2 || ::dladdr (reinterpret_cast<const void*> (a - 1), &info) == 0 || info.dli_fname == nullptr)
        return "0x" + hex (a);

    auto module = juce::String::fromUTF8 (info.dli_fname);
    // When the path has no '/', `lastIndexOfChar` gives -1 and `substring (0)` keeps the whole
    // name.
    module = module.substring (module.lastIndexOfChar ('/') + 1);

    if (info.dli_sname != nullptr)
        return module + "  " + juce::String::fromUTF8 (info.dli_sname) + " +"
             + juce::String ((juce::uint64) (a - (std::uint64_t) info.dli_saddr));

    // Without a symbol name, the offset is measured from the module's load base instead.
    return module + " +0x" + hex (a - (std::uint64_t) info.dli_fbase);
}

juce::StringArray describe (zorvos::ThreadId thread, int snapshots, int pauseMs,
                            const juce::String& label, const std::function<bool()>& stop)
{
    std::vector<Stack> captured;
    // With zero or negative `snapshots` nothing is sampled, and the header reports 0 snapshots and
    // 0 different.
    captured.reserve ((size_t) juce::jmax (0, snapshots));

    {
        // Held only while sampling, so the signal it claims is given back between reports.
        zorvos::ThreadSampler sampler;

        for (int i = 0; i < snapshots; ++i)
        {
            if (stop && stop())
                return {};

            Stack stack;

            if (sampler.sample (thread, stack) == zorvos::SampleResult::captured && stack.count > 0)
                captured.push_back (stack);

            // There is no pause after the last snapshot, so the sampler is released as soon as
            // sampling ends.
            if (i < snapshots - 1)
                juce::Thread::sleep (pauseMs);
        }
    }

    std::vector<std::pair<int, Stack>> distinct;

    for (auto& stack : captured)
    {
        // The linear search keeps stacks in the order they were first seen, and that is the order
        // in which they are written.
        auto match = std::find_if (distinct.begin(), distinct.end(), [&] (auto& d) { return sameStack (d.second, stack); });

        if (match != distinct.end())
            ++match->first;
        else
            distinct.emplace_back (1, stack);
    }

    juce::StringArray lines;
    lines.add (label + ": " + juce::String ((int) captured.size()) + " snapshot(s), "
               + juce::String ((int) distinct.size()) + " different");

    for (auto& [seen, stack] : distinct)
    {
        if (stop && stop())
        {
            lines.add ("    (cut short: plug-in closing)");
            return lines;
        }

        lines.add ("    seen " + juce::String (seen) + "x:");

        for (int k = 0; k < stack.count; ++k)
            lines.add ("      " + juce::String (k).paddedLeft (' ', 2) + "  " + addressText (stack.frames[k]));
    }

    return lines;
}
}
