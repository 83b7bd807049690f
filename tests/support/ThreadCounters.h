#pragma once

// Counts allocations and lock entries on the threads that armed the counters. A program that
// compiles tests/support/ThreadCounters.cpp in replaces the global allocation functions and the
// mutex entry points with counting versions; a program that loads a plug-in binary exports them
// too, so the binary's calls are counted as well. The replaced allocation functions belong to
// a sanitizer in a sanitizer build: such a program is built without one.
namespace kqtest::counters
{
extern thread_local bool armed;
extern thread_local int allocations;
extern thread_local int locks;

// Zeroes the counts and counts on this thread for its lifetime.
struct Armed
{
    Armed() { allocations = locks = 0; armed = true; }
    ~Armed() { armed = false; }
    Armed (const Armed&) = delete;
    Armed& operator= (const Armed&) = delete;
};
} // namespace kqtest::counters
