/*
 * Supplies a main for Google Benchmark binaries that paint, so that JUCE's GUI side stays
 * initialised from before the first benchmark until after the last.
 */
#pragma once

// BENCHMARK_MAIN for benchmarks that paint: JUCE's GUI side set up for the whole run.

#include <juce_gui_basics/juce_gui_basics.h>

#include <benchmark/benchmark.h>

// The initialiser is a local of main, so it is built before benchmark::Initialize and destroyed
// only after Shutdown. Arguments are not checked here, and the exit status is 0 whatever the
// benchmarks did.
#define KQ_GUI_BENCHMARK_MAIN()                                                                                        \
    int main (int argc, char** argv)                                                                                   \
    {                                                                                                                  \
        juce::ScopedJuceInitialiser_GUI juce;                                                                          \
        benchmark::Initialize (&argc, argv);                                                                           \
        benchmark::RunSpecifiedBenchmarks();                                                                           \
        benchmark::Shutdown();                                                                                         \
        return 0;                                                                                                      \
    }
