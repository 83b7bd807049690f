/*
 * Checks how HarmonicPrint turns a level in dB into a count of lit bars, and how it paints lit and
 * dark bars, by reading pixels from fresh component snapshots.
 */
#include "ui/HarmonicPrint.h"
#include "ui/Palette.h"

#include "tests/ui/WidgetRig.h"

#include <gtest/gtest.h>

namespace
{
using widgetrig::sameTranslucent;

TEST (HarmonicPrint, LevelLightsBarsFromTheLeft)
{
    struct Case { float db; int lit; };
    // The expected counts rise one bar per 3.75 dB above -60: -56.25 is exactly one step (1 bar),
    // -58.2 falls short (0), -37.5 is six steps, and -15 or louder reaches all 12.
    const Case cases[] = { { -120.0f, 0 }, { -60.0f, 0 }, { -37.5f, 6 }, { -15.0f, 12 }, { 0.0f, 12 },
                           { -56.25f, 1 }, { -58.2f, 0 } };
    for (const auto& c : cases)
        EXPECT_EQ (px04ui::HarmonicPrint::litBars (c.db), c.lit) << c.db;
}

TEST (HarmonicPrint, PaintsLitAndDarkBars)
{
    px04ui::HarmonicPrint print;
    EXPECT_FLOAT_EQ (print.levelDb, -120.0f);
    print.setBounds (0, 0, 142, 20);   // bars 10 wide, 12 apart, rows 7.5..12.5

    const auto bar = [&] (int i)
    {
        // A new snapshot on each call, so a change to levelDb shows up without any explicit
        // repaint.
        const auto image = print.createComponentSnapshot (print.getLocalBounds(), true, 1.0f);
        // x = i * 12 + 5 is the middle of 10-wide bar i, and row 10 lies inside the 7.5 to 12.5
        // band.
        return image.getPixelAt (i * 12 + 5, 10);
    };
    const auto dark = qm::col::warm.withAlpha ((juce::uint8) 0x1a);
    EXPECT_TRUE (sameTranslucent (bar (0), dark));
    EXPECT_TRUE (sameTranslucent (bar (11), dark));

    print.levelDb = -37.5f;
    // Bars 0 and 5 are both lit at -37.5 dB, so they must match.
    EXPECT_EQ (bar (5).getAlpha(), bar (0).getAlpha());
    EXPECT_GT (bar (5).getAlpha(), 0xf2);   // the lit bar over its halo
    EXPECT_TRUE (sameTranslucent (bar (6), dark));
}
} // namespace
