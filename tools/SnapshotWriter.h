#pragma once

// What the snapshot tools share: the output folder and scale from the command
// line, PNG writing, and a scaled canvas to paint on.

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

struct SnapshotWriter
{
    juce::File folder;
    float scale = 2.0f;
    int written = 0;

    // Reads `[output folder] [scale]` and creates the folder; false (reported) when it can't.
    bool open (int argc, char** argv, const char* defaultFolder, float minScale)
    {
        folder = juce::File::getCurrentWorkingDirectory().getChildFile (argc > 1 ? argv[1] : defaultFolder);
        if (argc > 2)
            scale = juce::jlimit (minScale, 8.0f, (float) juce::String (argv[2]).getDoubleValue());
        if (! folder.createDirectory())
        {
            std::fprintf (stderr, "cannot create %s\n", folder.getFullPathName().toRawUTF8());
            return false;
        }
        return true;
    }

    void save (const juce::Image& image, const juce::String& name)
    {
        const auto file = folder.getChildFile (name + ".png");
        file.deleteFile();
        juce::FileOutputStream out (file);
        juce::PNGImageFormat png;
        if (out.openedOk() && png.writeImageToStream (image, out))
            ++written;
        else
            std::fprintf (stderr, "could not write %s\n", file.getFullPathName().toRawUTF8());
    }

    // Paints a w x h canvas at the chosen scale and saves it as name.png.
    template <typename Painter>
    void paintAndSave (int w, int h, const juce::String& name, Painter&& paint)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt ((float) w * scale), juce::roundToInt ((float) h * scale), true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::scale (scale));
        paint (g);
        save (image, name);
    }

    // The closing summary; the exit code says whether anything was written.
    int finish() const
    {
        std::printf ("%d snapshots in %s\n", written, folder.getFullPathName().toRawUTF8());
        return written > 0 ? 0 : 1;
    }
};
