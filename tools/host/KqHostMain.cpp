// kq-host: loads a built VST3 or LV2, renders a WAV file or a tone through it and writes the result.
#include "tools/host/HostedPlugin.h"
#include "tools/host/Signals.h"

#include <juce_events/juce_events.h>

#include <cstdio>
#include <iostream>

namespace
{
// The text printed for --help or -h as the first argument (to stdout, exit 0), for no arguments at
// all (to stderr, exit 2), and after every parse error.
const char* usage =
    "usage: kq-host PLUGIN.vst3|PLUGIN.lv2 [options]\n"
    "  --in FILE.wav        render this file (default: a tone)\n"
    "  --tone HZ            tone frequency (default 1000)\n"
    "  --level DBFS         tone peak level (default -36)\n"
    "  --seconds S          tone length (default 2)\n"
    "  --rate HZ            sample rate (default: the file's, else 48000)\n"
    "  --block N            block size (default 512)\n"
    "  --mono               mono in, mono out (default stereo)\n"
    "  --program NAME|N     select a program before the parameters are set\n"
    "  --set ID=VALUE       set a parameter by ID or name; repeatable (e.g. upThreshold=-30)\n"
    "  --bypass             render through the host's bypass\n"
    "  --keep-latency       leave the latency in the output (default: shifted out)\n"
    "  --out FILE.wav       write the output (32-bit float)\n"
    "  --list               print parameters and programs, render nothing\n";

// The parsed command line. rate stays 0.0 unless --rate is given, and run() reads 0.0 as "the
// file's rate, else 48000". A default-constructed File in plugin, input or output means that
// argument was not given.
struct Options
{
    juce::File plugin, input, output;
    double tone = 1000.0, level = -36.0, seconds = 2.0, rate = 0.0;
    int block = 512;
    bool mono = false, bypass = false, keepLatency = false, listOnly = false;
    juce::String program;
    juce::StringArray sets;
};

// Prints the message with the tool's prefix to stderr and returns 1, the exit code for failures
// inside run(). Parse errors exit with 2 from main() instead.
int fail (const juce::String& message)
{
    std::cerr << "kq-host: " << message << "\n";
    return 1;
}

// Walks the arguments once, left to right, and stops at the first problem with `error` set. An
// option that takes a value takes the next argument whatever it looks like. For example, "--set
// --mono" queues "--mono" as an assignment, which run() then rejects. Relative paths resolve
// against the working directory at parse time.
bool parse (int argc, char** argv, Options& o, juce::String& error)
{
    juce::StringArray args;
    for (int i = 1; i < argc; ++i)
        args.add (juce::String::fromUTF8 (argv[i]));

    const auto cwd = juce::File::getCurrentWorkingDirectory();
    for (int i = 0; i < args.size(); ++i)
    {
        const auto& a = args[i];
        // Moves i past the option and puts the following argument into v. It fails when the option
        // is the last argument.
        const auto needsValue = [&] (juce::String& v)
        {
            if (i + 1 >= args.size())
            {
                error = a + " needs a value";
                return false;
            }
            v = args[++i];
            return true;
        };
        // Reads the next argument as a number in [lo, hi]. The character check rejects text such
        // as "12k", which getDoubleValue alone would read as 12. "1e3" passes and gives 1000.
        const auto number = [&] (double& target, double lo, double hi)
        {
            juce::String v;
            if (! needsValue (v))
                return false;
            const auto t = v.trim();
            const auto d = t.getDoubleValue();
            if (t.isEmpty() || ! t.containsOnly ("0123456789.-+eE") || ! (d >= lo && d <= hi))
            {
                error = a + ": " + v + " is not a number from " + juce::String (lo) + " to " + juce::String (hi);
                return false;
            }
            target = d;
            return true;
        };

        juce::String v;
        double d = 0.0;
        // A repeated option overwrites its earlier value, except --set, which accumulates. The
        // first argument not starting with "-" is the plug-in path. --block is parsed as a double
        // and truncated, so "--block 256.7" gives 256.
        if (a == "--in")             { if (! needsValue (v)) return false; o.input = cwd.getChildFile (v); }
        else if (a == "--out")       { if (! needsValue (v)) return false; o.output = cwd.getChildFile (v); }
        else if (a == "--tone")      { if (! number (o.tone, 0.0, 1.0e6)) return false; }
        else if (a == "--level")     { if (! number (o.level, -200.0, 40.0)) return false; }
        else if (a == "--seconds")   { if (! number (o.seconds, 0.0, 3600.0)) return false; }
        else if (a == "--rate")      { if (! number (o.rate, 1000.0, 768000.0)) return false; }
        else if (a == "--block")     { if (! number (d, 1.0, 65536.0)) return false; o.block = (int) d; }
        else if (a == "--program")   { if (! needsValue (o.program)) return false; }
        else if (a == "--set")       { if (! needsValue (v)) return false; o.sets.add (v); }
        else if (a == "--mono")      o.mono = true;
        else if (a == "--bypass")    o.bypass = true;
        else if (a == "--keep-latency") o.keepLatency = true;
        else if (a == "--list")      o.listOnly = true;
        else if (a.startsWith ("-")) { error = "unknown option " + a; return false; }
        else if (o.plugin == juce::File()) o.plugin = cwd.getChildFile (a);
        else { error = "more than one plug-in given: " + a; return false; }
    }
    if (o.plugin == juce::File())
    {
        error = "no plug-in given";
        return false;
    }
    return true;
}

// Prints one row per parameter: index, name, host ID, normalised value and the plug-in's text. The
// label is added in brackets only when it is not empty.
void printParameters (kqhost::HostedPlugin& host)
{
    std::printf ("parameters: %d\n", host.getNumParameters());
    for (const auto& p : host.getParameters())
        std::printf ("  %3d  %-16s %-14s %.6f  %-12s %s\n", p.index, p.name.toRawUTF8(), p.id.toRawUTF8(),
                     (double) p.value, p.text.toRawUTF8(),
                     p.label.isNotEmpty() ? ("[" + p.label + "]").toRawUTF8() : "");
}

// Lists the programs with a star before the current one. With no programs, only the count line is
// printed.
void printPrograms (kqhost::HostedPlugin& host)
{
    const auto names = host.getProgramNames();
    const auto current = host.getCurrentProgram();
    std::printf ("programs: %d\n", names.size());
    for (int i = 0; i < names.size(); ++i)
        std::printf ("  %c %2d  %s\n", i == current ? '*' : ' ', i, names[i].toRawUTF8());
}

// The order of steps matters. The sample rate must be known before load(), and the layout must be
// set before prepare(). The program is selected before the --set values, so those values override
// whatever the program set. Returns 0 on success and 1 through fail() otherwise.
int run (const Options& o)
{
    juce::AudioBuffer<float> input;
    // 48000 is provisional. When --in is given without --rate, the file's rate replaces it.
    double rate = o.rate > 0.0 ? o.rate : 48000.0;
    juce::String error;

    if (o.input != juce::File())
    {
        double fileRate = 0.0;
        if (! kqhost::readWav (o.input, input, fileRate, error))
            return fail (error);
        // With --rate and a file at a different rate, the samples are rendered unchanged, so pitch
        // and timing shift. Only a note is printed.
        if (o.rate <= 0.0)
            rate = fileRate;
        else if (fileRate != o.rate)
            std::printf ("note: the file is at %g Hz and is rendered at %g Hz without resampling\n", fileRate, o.rate);
    }

    auto host = kqhost::HostedPlugin::load (o.plugin, rate, o.block, error);
    if (host == nullptr)
        return fail (error);

    // The same channel set goes on both main buses. A plug-in that refuses it ends the run before
    // prepare().
    const auto set = o.mono ? juce::AudioChannelSet::mono() : juce::AudioChannelSet::stereo();
    if (! host->setLayout (set, set))
        return fail ("the plug-in refuses the " + set.getDescription() + " layout");
    host->prepare (rate, o.block);

    std::printf ("plug-in: %s (%s) %s, %g Hz, block %d\n", host->getPluginName().toRawUTF8(),
                 host->getFormat() == kqhost::Format::vst3 ? "VST3" : "LV2",
                 set.getDescription().toRawUTF8(), rate, o.block);

    // findProgram accepts a name or an index. A miss (-1) and a refused selection both fail the
    // run with the same message.
    if (o.program.isNotEmpty())
    {
        const auto index = host->findProgram (o.program);
        if (index < 0 || ! host->selectProgram (index))
            return fail ("no program \"" + o.program + "\"");
    }
    for (const auto& s : o.sets)
    {
        // eq <= 0 rejects both a missing '=' (-1) and an empty key ("=5" gives 0). Only the key is
        // trimmed. For example, "upThreshold=-30" gives the key "upThreshold" and the value "-30".
        const auto eq = s.indexOfChar ('=');
        if (eq <= 0)
            return fail ("--set wants ID=VALUE, not " + s);
        if (! host->setParameter (s.substring (0, eq).trim(), s.substring (eq + 1), error))
            return fail (error);
    }

    // The listing comes after the program and the --set values are applied, so it shows their
    // effect.
    if (o.listOnly)
    {
        // For LV2, this call may first run one block of silence to learn the latency.
        std::printf ("latency: %d samples\n", host->getLatencySamples());
        printPrograms (*host);
        printParameters (*host);
        return 0;
    }

    // The tone is made only at this point because it needs the input channel count of the layout
    // just set. A WAV input keeps its own channel count.
    if (o.input == juce::File())
        input = kqhost::makeTone (o.tone, o.level, o.seconds, rate, host->getNumInputChannels());

    // --keep-latency turns off the render's latency compensation.
    const auto result = host->render (input, ! o.keepLatency, o.bypass);
    const auto frames = input.getNumSamples();
    const auto audioSeconds = frames / rate;

    std::printf ("latency: %d samples (%.3f ms)%s\n", result.latencySamples, 1000.0 * result.latencySamples / rate,
                 o.keepLatency ? ", kept in the output" : ", shifted out of the output");
    printPrograms (*host);
    printParameters (*host);

    // Levels over the second half, where a steady input has settled.
    const auto half = frames / 2;
    // Each output channel is compared with the input channel of the same index, clamped to the
    // input's last channel. So a mono input against a stereo output compares both outputs with
    // input channel 0. For a 2 s tone at 48000 Hz, frames is 96000 and the levels cover samples
    // 48000 to 95999. Gain is output RMS minus input RMS, in dB.
    for (int c = 0; c < result.output.getNumChannels(); ++c)
    {
        const auto ic = juce::jmin (c, input.getNumChannels() - 1);
        const auto inRms = kqhost::rmsDb (input, ic, half, frames - half);
        const auto outRms = kqhost::rmsDb (result.output, c, half, frames - half);
        std::printf ("channel %d, second half: in %.3f dB RMS (peak %.3f), out %.3f dB RMS (peak %.3f), gain %+.3f dB\n",
                     c, inRms, kqhost::peakDb (input, ic, half, frames - half), outRms,
                     kqhost::peakDb (result.output, c, half, frames - half), outRms - inRms);
    }

    // Skipped when no time was measured or nothing was rendered, so neither division divides by
    // zero. For example, 2 s of audio processed in 20 ms prints 100x real time.
    if (result.seconds > 0.0 && frames > 0)
        std::printf ("timing: %d frames in %.3f ms of processBlock: %.1f ns per frame, %.0fx real time\n", frames,
                     1000.0 * result.seconds, 1.0e9 * result.seconds / frames, audioSeconds / result.seconds);

    // The output is written only after the whole report has been printed, so a failed write still
    // leaves the report on screen.
    if (o.output != juce::File())
    {
        if (! kqhost::writeWav (o.output, result.output, rate, error))
            return fail (error);
        std::printf ("wrote %s\n", o.output.getFullPathName().toRawUTF8());
    }
    return 0;
}
} // namespace

// Exit codes are 0 for success, 1 for a failure in run() and 2 for command-line errors. A missing
// argument list is itself a command-line error.
int main (int argc, char** argv)
{
    Options options;
    juce::String error;
    if (argc < 2 || juce::String (argv[1]) == "--help" || juce::String (argv[1]) == "-h")
    {
        std::fputs (usage, argc < 2 ? stderr : stdout);
        return argc < 2 ? 2 : 0;
    }
    if (! parse (argc, argv, options, error))
    {
        std::cerr << "kq-host: " << error << "\n" << usage;
        return 2;
    }

    // The JUCE GUI initialiser lives for the whole of run(). The hosted plug-in is created and
    // destroyed inside run(), so it never outlives the message manager.
    juce::ScopedJuceInitialiser_GUI juce;
    return run (options);
}
