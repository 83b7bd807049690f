#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <memory>
#include <string>
#include <vector>

#include "diag/StartupTrace.h"

// Collects what a trace writes into a block the test owns, so the text can be read after
// the trace (and the stream it owns) is gone.
struct TraceCapture
{
    juce::MemoryBlock bytes;

    std::unique_ptr<juce::OutputStream> stream() { return std::make_unique<juce::MemoryOutputStream> (bytes, true); }

    std::string text() const { return std::string (static_cast<const char*> (bytes.getData()), bytes.getSize()); }

    // Snapshot taken under the trace's lock, for a trace that is still writing.
    std::string textWhileRunning (zorvdiag::StartupTrace& trace) const
    {
        const juce::ScopedLock sl (trace.lock);
        return text();
    }

    static std::vector<std::string> split (const std::string& s)
    {
        std::vector<std::string> out;
        size_t from = 0;

        for (auto nl = s.find ('\n'); nl != std::string::npos; nl = s.find ('\n', from))
        {
            out.push_back (s.substr (from, nl - from));
            from = nl + 1;
        }

        if (from < s.size())
            out.push_back (s.substr (from)); // an unterminated tail shows up as its own entry

        return out;
    }

    std::vector<std::string> lines() const { return split (text()); }
};

// A clock the test moves by hand.
struct FakeClock
{
    static inline std::atomic<double> nowMs { 0.0 };
    static double read() { return nowMs.load(); }
};

// The text of a line after its 13-character stamp ("%8.1f ms  ").
inline std::string textOf (const std::string& line) { return line.size() >= 13 ? line.substr (13) : std::string(); }
