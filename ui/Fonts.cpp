#include "ui/Fonts.h"

#include "resources/EmbeddedResources.h"

#include <chrono>
#include <dlfcn.h>
#include <optional>
#include <thread>
#include <unistd.h>

std::atomic<int> fontWarmState { 0 };
std::atomic<bool> preloadStarted { false };
juce::String preloadResult;
juce::SpinLock preloadLock;

namespace px04ui
{
std::atomic<void (*)()> warmUpEndingHook { nullptr };

namespace
{
using FontSetHolder = juce::SharedResourcePointer<Fonts>;

// Jobs launched and not yet returned.
std::atomic<int> runningWarmUps { 0 };

// Set when the program ends or the library unloads: a job then stops drawing.
std::atomic<bool> warmUpStopping { false };

// Returns a holder of the live set, making the set when none is alive. The
// caller keeps the holder for as long as it uses the set, so a set made here
// cannot die while a face is being taken from it.
FontSetHolder fontSet()
{
    return {};
}

juce::Font fontOn (const juce::Typeface::Ptr& face, float height, float tracking)
{
    // An empty slot (the system could not make the face) falls back to the
    // framework's default face rather than drawing nothing.
    const auto options = face != nullptr ? juce::FontOptions (face) : juce::FontOptions();
    return juce::Font (options.withHeight (height).withKerningFactor (tracking));
}

// Loads the system's text-service frameworks once, timing each, so that the
// first text field the user opens does not pay for it on the message thread.
juce::String preloadFrameworks()
{
    static constexpr const char* paths[] = {
        "/System/Library/PrivateFrameworks/WritingToolsUI.framework/WritingToolsUI",
        "/System/Library/PrivateFrameworks/WritingTools.framework/WritingTools",
        "/System/Library/Frameworks/WritingTools.framework/WritingTools",
    };

    juce::StringArray entries;
    for (auto* path : paths)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        // A path that isn't there (every path but on a Mac) is not handed to dlopen, whose
        // failure would leave an error text behind in this short-lived thread.
        auto* handle = ::access (path, F_OK) == 0 ? dlopen (path, RTLD_LAZY | RTLD_LOCAL) : nullptr; // never closed: stays for the process
        const auto elapsed = juce::Time::getMillisecondCounterHiRes() - start;
        const auto name = juce::String (path).fromLastOccurrenceOf ("/", false, false);
        entries.add (handle != nullptr ? name + " loaded in " + juce::String (elapsed, 1) + " ms"
                                       : name + " not found");
    }
    return entries.joinIntoString (", ");
}

// Lays out one line as drawText does (one line, cut at the box width, no
// ellipsis) and fills its glyph outlines. The framework's shared glyph cache
// hands out references that another thread's eviction can free, so a job on
// its own thread must not draw through it while the editor paints text on the
// message thread; shaping, font fallback, outlines and rasterising are warmed
// all the same.
void drawLine (juce::Graphics& g, const juce::Font& font, const juce::String& text, juce::Rectangle<float> area)
{
    juce::GlyphArrangement line;
    line.addCurtailedLineOfText (font, text, 0.0f, 0.0f, area.getWidth(), false);
    line.justifyGlyphs (0, line.getNumGlyphs(), area.getX(), area.getY(), area.getWidth(), area.getHeight(),
                        juce::Justification::centredLeft);
    juce::Path outlines;
    line.createPath (outlines);
    g.fillPath (outlines);
}

void drawSamples()
{
    if (warmUpStopping.load())
        return;

    juce::Image image (juce::Image::ARGB, 640, 48, true, juce::NativeImageType());
    const juce::Rectangle<float> area (0.0f, 0.0f, 640.0f, 48.0f);

    const auto sample = juce::String ("ABCDEFGHIJKLMNOPQRSTUVWXYZ abcdefghijklmnopqrstuvwxyz 0123456789 +-.,:;%/()[]&'!?#=<>")
                        + juce::String (juce::CharPointer_UTF8 (" \xc2\xb7 \xe2\x80\x93 \xe2\x80\x94 \xe2\x88\x92 \xe2\x80\xa6"));
    const auto upper = sample.toUpperCase();

    {
        // Characters outside the embedded faces exercise the framework's fallback.
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffffffff));
        drawLine (g, sans (11.0f, 1, 0.0f), juce::String (juce::CharPointer_UTF8 ("\xe2\x96\xbe \xc3\xa9 \xe2\x9c\x93")), area);
    }

    static constexpr float heights[] = { 7.5f, 8.5f, 9.0f, 9.5f, 10.0f, 10.5f, 11.0f, 11.5f, 12.0f,
                                         13.0f, 13.5f, 14.0f, 14.5f, 15.0f, 17.0f, 20.0f, 22.0f };
    for (auto h : heights)
    {
        if (warmUpStopping.load())
            return;
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffffffff));
        drawLine (g, sans (h, 0, 0.0f), sample, area);
        drawLine (g, sans (h, 1, 0.0f), sample, area);
        drawLine (g, sans (h, 2, 0.0f), sample, area);
        drawLine (g, sans (h, 2, 0.08f), upper, area);
        drawLine (g, mono (h, true), sample, area);
        drawLine (g, mono (h, false), sample, area);
    }
}

// An entry of the framework's list of objects deleted at shutdown.
struct ShutdownListEntry final : juce::DeletedAtShutdown
{
};

// Stops a running job and waits for it (10 s at most) when the program ends or the library
// unloads. Exit runs its handlers in the reverse order of registration, and a static's destructor
// is registered once the static is made, so the guard must be made after everything the job uses
// that exit destroys, and before the job runs. It is made as the first job is launched, on the
// launching thread, and its constructor first makes those statics: the framework's list of objects
// deleted at shutdown (where the job's typefaces and caches register), its thread bookkeeping and
// the function-local statics of layout, shaping, outlines and filling (a 4 MB character table
// among them), by drawing one glyph as the job draws. Made by the job, they would be destroyed
// before the guard could stop it.
struct WarmUpExitGuard
{
    WarmUpExitGuard()
    {
        {
            const ShutdownListEntry entry;
        }
        juce::Thread::getCurrentThread();
        juce::Image image (juce::Image::ARGB, 8, 8, true, juce::NativeImageType());
        juce::Graphics g (image);
        g.setColour (juce::Colour (0xffffffff));
        drawLine (g, sans (8.0f, 0, 0.0f), "A", image.getBounds().toFloat());
    }

    ~WarmUpExitGuard()
    {
        warmUpStopping.store (true);
        for (int i = 0; i < 1000 && runningWarmUps.load() > 0; ++i)
            std::this_thread::sleep_for (std::chrono::milliseconds (10));
    }
};

void armExitGuard()
{
    static WarmUpExitGuard guard;
}
} // namespace

Fonts::Fonts()
{
    fontWarmState.store (0);

    faces[0] = juce::Typeface::createSystemTypefaceFor (zorvfont::panelRegular, zorvfont::panelRegularSize);
    faces[1] = faces[0];
    faces[2] = juce::Typeface::createSystemTypefaceFor (zorvfont::panelBold, zorvfont::panelBoldSize);
    faces[3] = faces[0];
    faces[4] = faces[2];
}

juce::Font sans (float height, int weight, float tracking)
{
    const auto fonts = fontSet();
    const int slot = weight == 1 ? 1 : (weight >= 2 ? 2 : 0);
    return fontOn (fonts->faces[(size_t) slot], height, tracking);
}

juce::Font mono (float height, bool bold, float)
{
    const auto fonts = fontSet();
    return fontOn (fonts->faces[bold ? 4u : 3u], height, 0.0f);
}

bool warmUpRunning()
{
    return runningWarmUps.load() > 0;
}

void warmFontsAsync()
{
    // Take the job's hold on the set here, on the launching thread, before the
    // state check: the set the state refers to then stays alive until the job
    // has finished with it, even if every other holder lets go meanwhile.
    std::optional<FontSetHolder> holder (std::in_place);

    int expected = 0;
    if (! fontWarmState.compare_exchange_strong (expected, 1))
        return;

    armExitGuard(); // before the job can run
    runningWarmUps.fetch_add (1);
    const bool launched = juce::Thread::launch (juce::Thread::Priority::low, [holder]() mutable
    {
        if (! preloadStarted.exchange (true))
        {
            auto report = preloadFrameworks();
            const juce::SpinLock::ScopedLockType lock (preloadLock);
            preloadResult = std::move (report);
        }

        drawSamples();

        // Mark the set warm while still holding it: as long as it is alive no
        // new set can be made, so the state this job set to 1 is still its own
        // and the mark cannot land on a later set's warm-up.
        int running = 1;
        fontWarmState.compare_exchange_strong (running, 2);

        if (auto* hook = warmUpEndingHook.load())
            hook();

        // The last release destroys the set here; only then may waiters let
        // the plug-in's code go.
        holder.reset();
        runningWarmUps.fetch_sub (1);
    });

    if (! launched)
    {
        runningWarmUps.fetch_sub (1);
        fontWarmState.store (2);
    }
}
} // namespace px04ui
