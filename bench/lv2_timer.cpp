// kq_lv2_timer: a small LV2 host that times plug-ins side by side on the same material, in one
// process, so that a comparison between two plug-ins is not skewed by a host's own per-block work.
//
//   kq_lv2_timer pink OUT.wav RMS_DBFS SECONDS SEED
//       writes 48 kHz stereo pink noise (32-bit float WAV) whose channels each have the given RMS
//   kq_lv2_timer time [--rounds N] [--blocks 512,64,32] [--bundle DIR]...
//                     --material NAME=FILE.wav ... --case "NAME=URI [symbol=value ...]" ...
//                     [--ratio NAME/NAME ...]
//       every round runs every case on every material at every block size, interleaved; the
//       table gives medians over the rounds of the CPU seconds per 60 s of audio, and each ratio
//       as the median of the per-round ratios (both halves of a ratio are measured moments apart).
//
// Timing: the thread's CPU clock around a whole pass over the material, in which the host only
// copies each block into small in-cache port buffers and calls run. The same loop without the run
// calls is timed as well and subtracted, so what remains is the plug-in's run calls. Everything is
// read into memory before timing; no file I/O happens in a pass.
//
// Features offered: urid:map and urid:unmap, options (sample rate and the block lengths) and
// bufsz:boundedBlockLength, which a JUCE-built LV2 requires. Input controls take their default
// unless a case sets them by symbol (the lv2:enabled port of a plug-in is a control like any other).
// A setting whose name is a URI (it holds a colon) sets the plug-in's writable parameter of that
// URI instead, by a patch:Set message in a block run before the warm-up.
#include "bench/PinkNoise.h"

#include <lilv/lilv.h>
#include <lv2/atom/atom.h>
#include <lv2/atom/forge.h>
#include <lv2/buf-size/buf-size.h>
#include <lv2/core/lv2.h>
#include <lv2/options/options.h>
#include <lv2/parameters/parameters.h>
#include <lv2/patch/patch.h>
#include <lv2/urid/urid.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace
{
// The one sample rate for generated WAVs, instantiation, the sampleRate option, the warm-up length
// and the per-minute scaling; readWav rejects material at any other rate.
constexpr double rate = 48000.0;
// Sizes the in and out port buffers, bounds --blocks, and is offered as the maxBlockLength option.
constexpr int maxBlock = 512;

// Exits the process with status 1. Callers such as readWav's last line and the find lambda depend
// on it never returning.
[[noreturn]] void fail (const std::string& message)
{
    std::fprintf (stderr, "kq_lv2_timer: %s\n", message.c_str());
    std::exit (1);
}

// Thread CPU time, so time this thread spends descheduled, or other threads spend working, is not
// counted.
double threadCpuSeconds()
{
    timespec t {};
    clock_gettime (CLOCK_THREAD_CPUTIME_ID, &t);
    return (double) t.tv_sec + 1.0e-9 * (double) t.tv_nsec;
}

//==============================================================================
// Stereo audio in memory, one vector per channel.
struct Stereo
{
    std::vector<float> left, right;
    // Counts frames from the left channel only; every producer here makes the right channel the
    // same length.
    size_t frames() const { return left.size(); }
};

template <typename T>
void put (std::ofstream& out, T value)
{
    // Writes the value's in-memory bytes, so the file takes the host's byte order.
    out.write (reinterpret_cast<const char*> (&value), sizeof value);
}

void writeWav (const std::string& path, const Stereo& audio)
{
    std::ofstream out (path, std::ios::binary);
    if (! out)
        fail ("cannot write " + path);
    // Eight bytes per stereo frame: 10 s, or 480000 frames, gives 3840000 bytes. The RIFF size
    // adds the 36 header bytes that follow the first 8.
    const auto dataBytes = (std::uint32_t) (audio.frames() * 2 * sizeof (float));
    out.write ("RIFF", 4);
    put<std::uint32_t> (out, 36 + dataBytes);
    out.write ("WAVEfmt ", 8);
    put<std::uint32_t> (out, 16);
    // Format 3 is IEEE float; then 2 channels, 48000 Hz, a byte rate of 384000, 8-byte frames and
    // 32 bits.
    put<std::uint16_t> (out, 3); // IEEE float
    put<std::uint16_t> (out, 2);
    put<std::uint32_t> (out, (std::uint32_t) rate);
    put<std::uint32_t> (out, (std::uint32_t) rate * 2 * sizeof (float));
    put<std::uint16_t> (out, 2 * sizeof (float));
    put<std::uint16_t> (out, 32);
    out.write ("data", 4);
    put<std::uint32_t> (out, dataBytes);
    for (size_t i = 0; i < audio.frames(); ++i)
    {
        put (out, audio.left[i]);
        put (out, audio.right[i]);
    }
}

// Reads a stereo WAV of 32-bit floats or 16-bit integers at 48 kHz.
Stereo readWav (const std::string& path)
{
    std::ifstream in (path, std::ios::binary);
    // The whole file is read into memory. The u32 and u16 helpers do no bounds checks, so each
    // caller checks the offset first.
    std::vector<char> bytes ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
    auto u32 = [&] (size_t at) { std::uint32_t v; std::memcpy (&v, bytes.data() + at, 4); return v; };
    auto u16 = [&] (size_t at) { std::uint16_t v; std::memcpy (&v, bytes.data() + at, 2); return v; };
    if (bytes.size() < 12 || std::memcmp (bytes.data(), "RIFF", 4) != 0 || std::memcmp (bytes.data() + 8, "WAVE", 4) != 0)
        fail (path + " is not a WAV file");

    int format = 0, channels = 0, bits = 0;
    std::uint32_t sampleRate = 0;
    // Walks chunks of a 4-byte id, a 4-byte size and a body. The at + 8 test keeps the header read
    // inside the buffer.
    for (size_t at = 12; at + 8 <= bytes.size();)
    {
        const auto size = u32 (at + 4);
        const size_t body = at + 8;
        // A chunk that runs past the end of the file ends the walk, which leads to the "no audio
        // data" failure.
        if (body + size > bytes.size())
            break;
        // The fmt chunk must come before data; if it does not, channels is still 0 and the check
        // below fails.
        if (std::memcmp (bytes.data() + at, "fmt ", 4) == 0 && size >= 16)
        {
            format = u16 (body);
            channels = u16 (body + 2);
            sampleRate = u32 (body + 4);
            bits = u16 (body + 14);
        }
        else if (std::memcmp (bytes.data() + at, "data", 4) == 0)
        {
            if (channels != 2 || sampleRate != (std::uint32_t) rate || ! ((format == 3 && bits == 32) || (format == 1 && bits == 16)))
                fail (path + ": need 48 kHz stereo, 32-bit float or 16-bit");
            Stereo audio;
            // Four bytes per frame for 16-bit and eight for float; a trailing partial frame is
            // dropped.
            const size_t frames = size / (size_t) (channels * bits / 8);
            audio.left.resize (frames);
            audio.right.resize (frames);
            for (size_t i = 0; i < frames; ++i)
                for (int c = 0; c < 2; ++c)
                {
                    float v;
                    if (format == 3)
                        std::memcpy (&v, bytes.data() + body + (i * 2 + (size_t) c) * 4, 4);
                    else
                        v = (float) (std::int16_t) u16 (body + (i * 2 + (size_t) c) * 2) / 32768.0f;
                    (c == 0 ? audio.left : audio.right)[i] = v;
                }
            return audio;
        }
        // Chunk bodies are padded to even length: a 17-byte chunk puts the next one at body + 18.
        at = body + size + (size & 1);
    }
    fail (path + " has no audio data");
}

Stereo makePink (double rmsDb, double seconds, unsigned seed)
{
    // The frame count is rounded, so 2.5 s gives 120000 frames. The right channel's seed is the
    // left's plus 1000, so seed 2 gives channels 2 and 1002.
    const auto frames = (size_t) std::llround (seconds * rate);
    return { kqbench::pinkNoise (rmsDb, frames, seed), kqbench::pinkNoise (rmsDb, frames, seed + 1000u) };
}

//==============================================================================
// urid:map for everything the plug-ins ask for; used while instantiating, not while timing.
struct UridMap
{
    // A URI's ID is its index plus one, so 0 is never handed out; lookup is a linear search.
    std::vector<std::string> uris;

    // The first call for a URI appends it; later calls return the same ID.
    LV2_URID map (const char* uri)
    {
        for (size_t i = 0; i < uris.size(); ++i)
            if (uris[i] == uri)
                return (LV2_URID) (i + 1);
        uris.emplace_back (uri);
        return (LV2_URID) uris.size();
    }

    // Returns null for 0 or any ID not yet handed out.
    const char* unmap (LV2_URID id) const { return id >= 1 && id <= uris.size() ? uris[id - 1].c_str() : nullptr; }

    // Both features carry this object as their handle, so the UridMap must outlive, and stay at
    // one address for, every instance given them.
    LV2_URID_Map mapFeature { this, [] (LV2_URID_Map_Handle h, const char* uri) { return static_cast<UridMap*> (h)->map (uri); } };
    LV2_URID_Unmap unmapFeature { this, [] (LV2_URID_Unmap_Handle h, LV2_URID id) { return static_cast<UridMap*> (h)->unmap (id); } };
};

struct Case
{
    std::string name, uri;
    // Symbol or parameter URI with its value, in command-line order.
    std::vector<std::pair<std::string, float>> controls;
};

// One instance of a plug-in, activated, with its ports connected to buffers it owns.
class Instance
{
public:
    // Builds options and features, instantiates, sorts and connects every port, activates, and
    // then, if any settings are URIs, delivers them in one run.
    Instance (LilvWorld* world, const LilvPlugin* plugin, const Case& c, UridMap& urids, int blockSize)
    {
        // The options below point at these members, so the Instance must not move once built; Slot
        // holds it through a unique_ptr for that reason.
        minBlock = 1;
        nominalBlock = blockSize;
        rateOption = (float) rate;
        const LV2_URID intType = urids.map (LV2_ATOM__Int), floatType = urids.map (LV2_ATOM__Float);
        // A minimum of 1, a maximum of maxBlock and a nominal of this slot's block size, ended by
        // the all-zero entry.
        options = {
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__minBlockLength), sizeof (std::int32_t), intType, &minBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__maxBlockLength), sizeof (std::int32_t), intType, &maxBlockOption },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_BUF_SIZE__nominalBlockLength), sizeof (std::int32_t), intType, &nominalBlock },
            { LV2_OPTIONS_INSTANCE, 0, urids.map (LV2_PARAMETERS__sampleRate), sizeof (float), floatType, &rateOption },
            { LV2_OPTIONS_INSTANCE, 0, 0, 0, 0, nullptr },
        };
        mapFeature = { LV2_URID__map, &urids.mapFeature };
        unmapFeature = { LV2_URID__unmap, &urids.unmapFeature };
        optionsFeature = { LV2_OPTIONS__options, options.data() };
        boundedFeature = { LV2_BUF_SIZE__boundedBlockLength, nullptr };
        const LV2_Feature* features[] = { &mapFeature, &unmapFeature, &optionsFeature, &boundedFeature, nullptr };

        sequenceType = urids.map (LV2_ATOM__Sequence);
        chunkType = urids.map (LV2_ATOM__Chunk);

        // Failure here ends the program, naming the plug-in URI.
        instance = lilv_plugin_instantiate (plugin, rate, features);
        if (instance == nullptr)
            fail ("cannot instantiate " + c.uri);

        LilvNode* audioClass = lilv_new_uri (world, LV2_CORE__AudioPort);
        LilvNode* controlClass = lilv_new_uri (world, LV2_CORE__ControlPort);
        LilvNode* inputClass = lilv_new_uri (world, LV2_CORE__InputPort);
        LilvNode* atomClass = lilv_new_uri (world, LV2_ATOM__AtomPort);
        LilvNode* optional = lilv_new_uri (world, LV2_CORE__connectionOptional);

        const auto ports = lilv_plugin_get_num_ports (plugin);
        std::vector<float> mins (ports), maxs (ports), defaults (ports);
        // Lilv gives NaN where a port declares no value, which the control branch turns into 0.
        lilv_plugin_get_port_ranges_float (plugin, mins.data(), maxs.data(), defaults.data());
        controls.assign (ports, 0.0f);
        // Marks which settings matched a port or a parameter; any left unmarked fails after the
        // port loop.
        std::vector<bool> used (c.controls.size());

        // Settings named by URI are parameters, set through the control input's messages.
        std::vector<std::pair<LV2_URID, float>> parameters;
        LilvNode* writable = lilv_new_uri (world, LV2_PATCH__writable);
        for (size_t k = 0; k < c.controls.size(); ++k)
        {
            const auto& [name, value] = c.controls[k];
            // A name with a colon is treated as a parameter URI; plain symbols are matched to
            // control ports below.
            if (name.find (':') == std::string::npos)
                continue;
            LilvNode* property = lilv_new_uri (world, name.c_str());
            // Asks whether the plug-in declares the URI as patch:writable; an undeclared one
            // fails.
            const bool known = lilv_world_ask (world, lilv_plugin_get_uri (plugin), writable, property);
            lilv_node_free (property);
            if (! known)
                fail (c.uri + " has no writable parameter " + name);
            parameters.emplace_back (urids.map (name.c_str()), value);
            used[k] = true;
        }
        lilv_node_free (writable);
        LV2_Atom_Sequence* controlInput = nullptr;

        for (uint32_t p = 0; p < ports; ++p)
        {
            const LilvPort* port = lilv_plugin_get_port_by_index (plugin, p);
            const bool input = lilv_port_is_a (plugin, port, inputClass);
            const std::string symbol = lilv_node_as_string (lilv_port_get_symbol (plugin, port));
            if (lilv_port_is_a (plugin, port, audioClass))
            {
                // Audio ports are collected in index order, which fixes which is left and which is
                // right. A third port either way fails here, and fewer than two fail after the
                // loop.
                auto& list = input ? audioIn : audioOut;
                list.push_back (p);
                if (list.size() > 2)
                    fail (c.uri + " has more than two audio ports each way");
            }
            else if (lilv_port_is_a (plugin, port, controlClass))
            {
                // A setting overrides the default, and if a symbol is given twice the later value
                // wins. Output control ports get a buffer too, but take no settings.
                controls[p] = std::isnan (defaults[p]) ? 0.0f : defaults[p];
                for (size_t k = 0; k < c.controls.size(); ++k)
                    if (input && c.controls[k].first == symbol)
                    {
                        controls[p] = c.controls[k].second;
                        used[k] = true;
                    }
                lilv_instance_connect_port (instance, p, &controls[p]);
            }
            else if (lilv_port_is_a (plugin, port, atomClass))
            {
                // 65536 bytes held as 8192 uint64 values, which gives the 8-byte alignment atoms
                // need.
                auto& buffer = atoms.emplace_back (atomCapacity / sizeof (std::uint64_t));
                auto* seq = reinterpret_cast<LV2_Atom_Sequence*> (buffer.data());
                if (input)
                {
                    // An empty sequence: its size covers only the body header, so the plug-in sees
                    // no events. Only the first atom input receives parameter messages.
                    seq->atom.size = sizeof (LV2_Atom_Sequence_Body);
                    seq->atom.type = sequenceType;
                    seq->body.unit = 0;
                    seq->body.pad = 0;
                    if (controlInput == nullptr)
                        controlInput = seq;
                }
                else
                {
                    // Output sequences are reset to full capacity before every run.
                    atomOutputs.push_back (seq);
                }
                lilv_instance_connect_port (instance, p, buffer.data());
            }
            else if (! lilv_port_has_property (plugin, port, optional))
            {
                fail (c.uri + ": port " + symbol + " is of a type this host does not offer");
            }
        }
        for (size_t k = 0; k < c.controls.size(); ++k)
            if (! used[k])
                fail (c.uri + " has no input control " + c.controls[k].first);
        if (audioIn.size() != 2 || audioOut.size() != 2)
            fail (c.uri + " is not a stereo-to-stereo plug-in");

        for (auto* node : { audioClass, controlClass, inputClass, atomClass, optional })
            lilv_node_free (node);

        for (int ch = 0; ch < 2; ++ch)
        {
            // The port buffers are connected once; pass copies each block into in, and out is
            // never read.
            lilv_instance_connect_port (instance, audioIn[(size_t) ch], in[ch]);
            lilv_instance_connect_port (instance, audioOut[(size_t) ch], out[ch]);
        }
        // Activation comes before the parameter block, since run may only be called on an active
        // instance.
        lilv_instance_activate (instance);

        if (! parameters.empty())
        {
            if (controlInput == nullptr)
                fail (c.uri + " has no atom input for its parameters");
            LV2_Atom_Forge forge;
            lv2_atom_forge_init (&forge, &urids.mapFeature);
            // The forge writes the Set messages over the empty sequence in the control input,
            // within atomCapacity.
            lv2_atom_forge_set_buffer (&forge, reinterpret_cast<std::uint8_t*> (controlInput), atomCapacity);
            LV2_Atom_Forge_Frame sequence;
            lv2_atom_forge_sequence_head (&forge, &sequence, 0);
            for (auto [property, value] : parameters)
            {
                LV2_Atom_Forge_Frame object;
                // Every Set is stamped at frame 0 of the single run that follows.
                lv2_atom_forge_frame_time (&forge, 0);
                lv2_atom_forge_object (&forge, &object, 0, urids.map (LV2_PATCH__Set));
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__property));
                lv2_atom_forge_urid (&forge, property);
                lv2_atom_forge_key (&forge, urids.map (LV2_PATCH__value));
                lv2_atom_forge_float (&forge, value);
                lv2_atom_forge_pop (&forge, &object);
            }
            lv2_atom_forge_pop (&forge, &sequence);
            for (auto* seq : atomOutputs)
            {
                // Following the LV2 convention, an output sequence is handed over with its size
                // set to the space available.
                seq->atom.size = atomCapacity - sizeof (LV2_Atom);
                seq->atom.type = chunkType;
            }
            // One nominal-length run over the zeroed input buffers delivers the parameters before
            // any warm-up.
            lilv_instance_run (instance, (uint32_t) nominalBlock);
            // Empties the sequence again so later runs do not repeat the messages.
            controlInput->atom.size = sizeof (LV2_Atom_Sequence_Body);
            controlInput->atom.type = sequenceType;
        }
    }

    ~Instance()
    {
        // Deactivated before being freed, mirroring the activate above.
        lilv_instance_deactivate (instance);
        lilv_instance_free (instance);
    }

    // One pass over the material; with run false, only the host's own part of the loop.
    void pass (const Stereo& audio, int blockSize, bool run)
    {
        const size_t frames = audio.frames();
        // The last block may be short: 100000 frames in blocks of 512 make 195 full blocks and one
        // of 160.
        for (size_t pos = 0; pos < frames; pos += (size_t) blockSize)
        {
            const auto n = (uint32_t) std::min ((size_t) blockSize, frames - pos);
            std::memcpy (in[0], audio.left.data() + pos, n * sizeof (float));
            std::memcpy (in[1], audio.right.data() + pos, n * sizeof (float));
            // Done in both modes, so the host-only pass repeats the timed loop's own work.
            for (auto* seq : atomOutputs)
            {
                seq->atom.size = atomCapacity - sizeof (LV2_Atom);
                seq->atom.type = chunkType;
            }
            if (run)
                lilv_instance_run (instance, n);
            else
                asm volatile ("" : : "r"(in[0]), "r"(in[1]) : "memory");
        }
    }

private:
    static constexpr size_t atomCapacity = 65536;

    LilvInstance* instance = nullptr;
    // The maximum stays at maxBlock; the nominal is replaced by the block size in the constructor.
    std::int32_t minBlock = 1, maxBlockOption = maxBlock, nominalBlock = maxBlock;
    float rateOption = (float) rate;
    std::vector<LV2_Options_Option> options;
    LV2_Feature mapFeature {}, unmapFeature {}, optionsFeature {}, boundedFeature {};
    LV2_URID sequenceType = 0, chunkType = 0;
    std::vector<uint32_t> audioIn, audioOut;
    std::vector<float> controls;
    std::vector<std::vector<std::uint64_t>> atoms;
    std::vector<LV2_Atom_Sequence*> atomOutputs;
    // Small, 64-byte aligned buffers, reused every block, so they stay in cache.
    alignas (64) float in[2][maxBlock] {};
    alignas (64) float out[2][maxBlock] {};
};

// Sorts a copy. An empty list gives 0, and an even count averages the middle two: {1, 3, 4, 10}
// gives 3.5.
double median (std::vector<double> v)
{
    std::sort (v.begin(), v.end());
    const size_t n = v.size();
    return n == 0 ? 0.0 : (n % 2 == 1 ? v[n / 2] : 0.5 * (v[n / 2 - 1] + v[n / 2]));
}

std::vector<int> parseBlocks (const std::string& text)
{
    std::vector<int> blocks;
    std::stringstream in (text);
    for (std::string item; std::getline (in, item, ',');)
    {
        // atoi turns text that is not a number, or an empty item as in "512,,64", into 0, which
        // the range check rejects.
        const int b = std::atoi (item.c_str());
        if (b < 1 || b > maxBlock)
            fail ("block sizes must be 1.." + std::to_string (maxBlock));
        blocks.push_back (b);
    }
    return blocks;
}

// Splits at the first '=' only. For example, "a=urn:x gain=-6" gives name a, URI urn:x and control
// gain = -6. A value strtof cannot read becomes 0.
Case parseCase (const std::string& text)
{
    const auto eq = text.find ('=');
    if (eq == std::string::npos)
        fail ("--case wants NAME=URI [symbol=value ...]");
    Case c;
    c.name = text.substr (0, eq);
    std::stringstream rest (text.substr (eq + 1));
    rest >> c.uri;
    for (std::string item; rest >> item;)
    {
        const auto at = item.find ('=');
        if (at == std::string::npos)
            fail ("control settings are symbol=value: " + item);
        c.controls.emplace_back (item.substr (0, at), std::strtof (item.c_str() + at + 1, nullptr));
    }
    return c;
}

int timeCommand (int argc, char** argv)
{
    // Parsing starts at argv[2], after the "time" command word.
    int rounds = 5;
    std::vector<int> blocks { 512, 64, 32 };
    std::vector<std::string> bundles;
    std::vector<std::pair<std::string, Stereo>> materials;
    std::vector<Case> cases;
    std::vector<std::pair<std::string, std::string>> ratios;

    for (int i = 2; i < argc; ++i)
    {
        const std::string arg = argv[i];
        // Takes the argument after the option and moves i past it, so that value is not parsed
        // again as an option.
        auto value = [&]() -> std::string {
            if (i + 1 >= argc)
                fail (arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--rounds")
            rounds = std::max (1, std::atoi (value().c_str()));
        else if (arg == "--blocks")
            blocks = parseBlocks (value());
        else if (arg == "--bundle")
            bundles.push_back (value());
        else if (arg == "--material")
        {
            const auto v = value();
            const auto eq = v.find ('=');
            if (eq == std::string::npos)
                fail ("--material wants NAME=FILE");
            // Each material is read fully here, before any instance exists or any timing starts.
            materials.emplace_back (v.substr (0, eq), readWav (v.substr (eq + 1)));
        }
        else if (arg == "--case")
            cases.push_back (parseCase (value()));
        else if (arg == "--ratio")
        {
            const auto v = value();
            const auto slash = v.find ('/');
            if (slash == std::string::npos)
                fail ("--ratio wants NAME/NAME");
            ratios.emplace_back (v.substr (0, slash), v.substr (slash + 1));
        }
        else
            fail ("unknown option " + arg);
    }
    if (materials.empty() || cases.empty())
        fail ("time needs at least one --material and one --case");
    // Ratio names are checked before any plug-in is loaded, so a typo fails at once.
    for (auto& [a, b] : ratios)
        for (auto* name : { &a, &b })
            if (std::none_of (cases.begin(), cases.end(), [&] (auto& c) { return c.name == *name; }))
                fail ("--ratio names an unknown case " + *name);

    LilvWorld* world = lilv_world_new();
    // Installed bundles load first, then each --bundle. A trailing slash is added because the
    // bundle is named by a directory URI.
    lilv_world_load_all (world);
    for (auto& b : bundles)
    {
        std::string path = b;
        if (path.empty() || path.back() != '/')
            path += '/';
        LilvNode* node = lilv_new_file_uri (world, nullptr, path.c_str());
        lilv_world_load_bundle (world, node);
        lilv_node_free (node);
    }

    UridMap urids;
    const LilvPlugins* all = lilv_world_get_all_plugins (world);

    // One instance per case, material and block size, so that each keeps running on its own
    // material; each is warmed up (and a bypass glide settles) before the rounds begin.
    struct Slot
    {
        size_t caseIndex, materialIndex;
        int block;
        std::unique_ptr<Instance> instance;
        // One CPU-seconds-per-minute figure per round, with the host loop subtracted later.
        std::vector<double> seconds;
    };
    std::vector<Slot> slots;
    Stereo warmUp;
    for (size_t ci = 0; ci < cases.size(); ++ci)
    {
        LilvNode* uri = lilv_new_uri (world, cases[ci].uri.c_str());
        const LilvPlugin* plugin = lilv_plugins_get_by_uri (all, uri);
        lilv_node_free (uri);
        if (plugin == nullptr)
            fail ("no LV2 plug-in " + cases[ci].uri + " (installed, or in a --bundle)");
        for (size_t mi = 0; mi < materials.size(); ++mi)
            for (int block : blocks)
            {
                // Slots are built case by case, then by material, then by block size.
                auto& slot = slots.emplace_back (Slot { ci, mi, block, std::make_unique<Instance> (world, plugin, cases[ci], urids, block), {} });
                const auto& m = materials[mi].second;
                // The first 2 s (96000 frames) of the material, or all of it if shorter, with the
                // right channel cut to the same length. This pass runs untimed.
                warmUp.left.assign (m.left.begin(), m.left.begin() + (long) std::min<size_t> (m.frames(), (size_t) rate * 2));
                warmUp.right.assign (m.right.begin(), m.right.begin() + (long) warmUp.left.size());
                slot.instance->pass (warmUp, block, true);
            }
    }

    // The host's own loop per material and block size, measured in every round and subtracted.
    std::map<std::pair<size_t, int>, std::vector<double>> hostOnly;
    // In each round, for one block size and material, every case runs back to back, so both halves
    // of a ratio are measured moments apart.
    for (int round = 1; round <= rounds; ++round)
    {
        for (int block : blocks)
            for (size_t mi = 0; mi < materials.size(); ++mi)
            {
                const auto& audio = materials[mi].second;
                // Scales to 60 s of audio: a 30 s material gives 2880000 / 1440000 = 2.
                const double perMinute = 60.0 * rate / (double) audio.frames();
                for (auto& slot : slots)
                    if (slot.block == block && slot.materialIndex == mi)
                    {
                        const double t0 = threadCpuSeconds();
                        slot.instance->pass (audio, block, true);
                        slot.seconds.push_back ((threadCpuSeconds() - t0) * perMinute);
                    }
                const double t0 = threadCpuSeconds();
                // The host-only loop borrows the first slot's instance without calling run; only
                // the material and block size affect it.
                slots.front().instance->pass (audio, block, false);
                hostOnly[{ mi, block }].push_back ((threadCpuSeconds() - t0) * perMinute);
            }
        std::fprintf (stderr, "round %d of %d done\n", round, rounds);
    }

    // Subtract the host's loop round by round, so each ratio pairs figures of one round.
    for (auto& slot : slots)
    {
        // Both lists get one entry per round for each material and block size, so index r pairs
        // figures of the same round.
        const auto& host = hostOnly[{ slot.materialIndex, slot.block }];
        for (size_t r = 0; r < slot.seconds.size(); ++r)
            slot.seconds[r] -= host[r];
    }

    // If no slot matches, fail ends the program, so the lambda needs no return after the loop.
    auto find = [&] (const std::string& name, size_t mi, int block) -> const Slot& {
        for (auto& s : slots)
            if (cases[s.caseIndex].name == name && s.materialIndex == mi && s.block == block)
                return s;
        fail ("no slot for " + name);
    };

    std::printf ("CPU seconds per 60 s of 48 kHz stereo audio (median of %d interleaved rounds; host loop subtracted)\n\n", rounds);
    std::printf ("| material | block |");
    for (auto& c : cases)
        std::printf (" %s |", c.name.c_str());
    for (auto& [a, b] : ratios)
        std::printf (" %s / %s |", a.c_str(), b.c_str());
    // Prints a Markdown table separator: two fixed columns, then one per case and per ratio.
    std::printf ("\n|---|---|");
    for (size_t k = 0; k < cases.size() + ratios.size(); ++k)
        std::printf ("---|");
    std::printf ("\n");
    for (size_t mi = 0; mi < materials.size(); ++mi)
        for (int block : blocks)
        {
            std::printf ("| %s | %d |", materials[mi].first.c_str(), block);
            for (auto& c : cases)
                std::printf (" %.4f |", median (find (c.name, mi, block).seconds));
            for (auto& [a, b] : ratios)
            {
                const auto& x = find (a, mi, block).seconds;
                const auto& y = find (b, mi, block).seconds;
                std::vector<double> r;
                // Takes the ratio within each round and then the median of those, not the ratio of
                // the two medians.
                for (size_t k = 0; k < x.size(); ++k)
                    r.push_back (x[k] / y[k]);
                std::printf (" %.2f |", median (r));
            }
            std::printf ("\n");
        }
    std::printf ("\nhost loop alone, per 60 s: ");
    // The map is ordered by material index, then by ascending block size.
    for (auto& [key, v] : hostOnly)
        std::printf ("%s@%d %.4f  ", materials[key.first].first.c_str(), key.second, median (v));
    std::printf ("\n");

    // Instances are deactivated and freed while the world that loaded their plug-ins still exists.
    slots.clear();
    lilv_world_free (world);
    return 0;
}
} // namespace

int main (int argc, char** argv)
{
    const std::string command = argc > 1 ? argv[1] : "";
    // The pink command needs exactly four arguments after it; anything else falls through to the
    // usage text.
    if (command == "pink" && argc == 6)
    {
        // atof and strtoul do not validate, so unreadable numbers become 0.
        writeWav (argv[2], makePink (std::atof (argv[3]), std::atof (argv[4]), (unsigned) std::strtoul (argv[5], nullptr, 10)));
        return 0;
    }
    if (command == "time")
        return timeCommand (argc, argv);
    std::fprintf (stderr,
                  "usage: kq_lv2_timer pink OUT.wav RMS_DBFS SECONDS SEED\n"
                  "       kq_lv2_timer time [--rounds N] [--blocks 512,64,32] [--bundle DIR]...\n"
                  "                         --material NAME=FILE ... --case \"NAME=URI [symbol=value ...]\" ...\n"
                  "                         [--ratio NAME/NAME ...]\n");
    // A usage error exits with status 2, unlike fail's status 1.
    return 2;
}
