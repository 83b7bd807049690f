#!/usr/bin/python3
"""Builds the two embedded panel typefaces from Debian's fonts-texgyre package.

Run with Debian's own python3 (python3-fonttools):
    /usr/bin/python3 tools/make-fonts.py [output-dir]

Each face is subset to the panel's 201 characters with fontTools' default
subsetting options (which keep the ligature glyphs), its CFF outlines become
TrueType quadratics, and its family is renamed so that it can never clash
with an installed copy of the original. The copyright record is kept.
"""

import os
import sys

from fontTools import subset
from fontTools.pens.cu2quPen import Cu2QuPen
from fontTools.pens.ttGlyphPen import TTGlyphPen
from fontTools.ttLib import TTFont, newTable

SOURCE_DIR = "/usr/share/texmf/fonts/opentype/public/tex-gyre"
FAMILY = "ZORV Panel Cn"
STYLES = {
    # output file: (source file, style)
    "ZorvPanelCn-Regular.ttf": ("texgyreheroscn-regular.otf", "Regular"),
    "ZorvPanelCn-Bold.ttf": ("texgyreheroscn-bold.otf", "Bold"),
}

# Everything the panel draws: printable ASCII, Latin-1 and a little punctuation.
CHARACTERS = (list(range(0x20, 0x7F)) + list(range(0xA0, 0x100))
              + [0x2013, 0x2014, 0x2018, 0x2019, 0x201C, 0x201D,
                 0x2022, 0x2026, 0x2192, 0x2212])

# Largest distance (font units) between a cubic and its quadratic replacement.
MAX_ERROR = 1.0


def to_truetype(font):
    """Replaces the CFF table by glyf/loca with the same outlines in quadratics."""
    order = font.getGlyphOrder()
    glyph_set = font.getGlyphSet()
    glyf = newTable("glyf")
    glyf.glyphOrder = order
    glyf.glyphs = {}
    for name in order:
        pen = TTGlyphPen(glyph_set)
        # PostScript contours run the other way round from TrueType ones.
        glyph_set[name].draw(Cu2QuPen(pen, MAX_ERROR, reverse_direction=True))
        glyf[name] = pen.glyph()

    del font["CFF "]
    font["glyf"] = glyf
    font["loca"] = newTable("loca")

    maxp = newTable("maxp")
    maxp.tableVersion = 0x00010000
    maxp.numGlyphs = len(order)
    maxp.maxZones = 1
    for field in ("maxTwilightPoints", "maxStorage", "maxFunctionDefs",
                  "maxInstructionDefs", "maxStackElements",
                  "maxSizeOfInstructions", "maxComponentElements",
                  "maxPoints", "maxContours", "maxCompositePoints",
                  "maxCompositeContours", "maxComponentDepth"):
        setattr(maxp, field, 0)
    font["maxp"] = maxp  # the point and contour maxima are recomputed on save

    font["head"].glyphDataFormat = 0
    font["post"].formatType = 2.0
    font["post"].extraNames = []
    font["post"].mapping = {}
    font.sfntVersion = "\x00\x01\x00\x00"


def rename(font, style):
    full = f"{FAMILY} {style}"
    postscript = FAMILY.replace(" ", "") + "-" + style
    names = {1: FAMILY, 2: style, 3: f"{full} 1.0", 4: full, 6: postscript}
    table = font["name"]
    for record in list(table.names):
        if record.nameID in names:
            table.setName(names[record.nameID], record.nameID,
                          record.platformID, record.platEncID, record.langID)


def build(source, style, target):
    # Keep the source's timestamps so that the output is reproducible.
    font = TTFont(source, recalcTimestamp=False)
    options = subset.Options()
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=CHARACTERS)
    subsetter.subset(font)
    to_truetype(font)
    rename(font, style)
    font.save(target)
    # Reload so that recalculated tables (maxp, head bounds) are checked as saved.
    check = TTFont(target)
    mapped = set(check.getBestCmap())
    missing = [c for c in CHARACTERS if c not in mapped]
    if missing:
        sys.exit(f"{target}: characters missing: {missing}")
    print(f"{target}: {len(check.getGlyphOrder())} glyphs, "
          f"{os.path.getsize(target)} bytes, tables {sorted(check.keys())}")


def main():
    out_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(
        os.path.dirname(os.path.abspath(__file__)), "..", "resources", "fonts")
    os.makedirs(out_dir, exist_ok=True)
    for target, (source, style) in STYLES.items():
        build(os.path.join(SOURCE_DIR, source), style,
              os.path.join(out_dir, target))


if __name__ == "__main__":
    main()
