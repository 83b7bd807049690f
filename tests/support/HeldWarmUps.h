#pragma once

#include "ui/Fonts.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

// Holds every typeface warm-up job at the end of its work (marked warm, the
// set not yet let go) until letGo() or until holdLimit has passed, whichever
// comes first. One at a time per process.
class HeldWarmUps
{
public:
    explicit HeldWarmUps (std::chrono::milliseconds holdLimit = std::chrono::seconds (10))
    {
        const std::lock_guard<std::mutex> lock (mutex());
        state() = { 0, 0, false, holdLimit };
        px04ui::warmUpEndingHook.store (&arrive);
    }

    ~HeldWarmUps()
    {
        letGo();
        px04ui::warmUpEndingHook.store (nullptr);
    }

    void letGo()
    {
        const std::lock_guard<std::mutex> lock (mutex());
        state().open = true;
        changed().notify_all();
    }

    // True once n jobs have arrived (generous deadline).
    bool waitForArrivals (int n)
    {
        std::unique_lock<std::mutex> lock (mutex());
        return changed().wait_for (lock, std::chrono::seconds (60), [n] { return state().arrived >= n; });
    }

    int arrived() const
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return state().arrived;
    }

    int left() const
    {
        const std::lock_guard<std::mutex> lock (mutex());
        return state().left;
    }

private:
    struct State
    {
        int arrived = 0, left = 0;
        bool open = false;
        std::chrono::milliseconds holdLimit {};
    };

    static std::mutex& mutex()
    {
        static std::mutex m;
        return m;
    }
    static std::condition_variable& changed()
    {
        static std::condition_variable c;
        return c;
    }
    static State& state()
    {
        static State s;
        return s;
    }

    static void arrive()
    {
        std::unique_lock<std::mutex> lock (mutex());
        ++state().arrived;
        changed().notify_all();
        changed().wait_for (lock, state().holdLimit, [] { return state().open; });
        ++state().left;
        changed().notify_all();
    }
};
