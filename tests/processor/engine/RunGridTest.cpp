/*
 * Checks that forEachRun cuts each block into runs that end on a 64-sample grid, and that it
 * carries the grid position from one block to the next through its first argument, which it
 * updates.
 */
#include <gtest/gtest.h>

#include "processor/engine/RunGrid.h"

#include <vector>

TEST (RunGrid, RunsEndOnTheGridAcrossBlocks)
{
    struct Case
    {
        const char* name;
        int start;
        std::vector<int> blocks;
        std::vector<std::vector<int>> runs; // run lengths per block
        int end;
    };
    const Case cases[] = {
        { "48-sample blocks", 0, { 48, 48, 48, 48, 48 }, { { 48 }, { 16, 32 }, { 32, 16 }, { 48 }, { 48 } }, 48 },
        { "100 from position 40", 40, { 100 }, { { 24, 64, 12 } }, 12 },
        { "whole grid", 0, { 64, 128 }, { { 64 }, { 64, 64 } }, 0 },
        { "single samples", 62, { 1, 1, 1 }, { { 1 }, { 1 }, { 1 } }, 1 },
        { "empty block keeps the position", 10, { 0, 60 }, { {}, { 54, 6 } }, 6 },
        { "large block", 63, { 200 }, { { 1, 64, 64, 64, 7 } }, 7 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        int position = c.start;
        for (size_t b = 0; b < c.blocks.size(); ++b)
        {
            std::vector<int> lengths;
            int expectedOffset = 0;
            // Offsets must run on from 0 without gaps. From position 40 a block of 100 gives 24
            // (to 64), 64, then 12, leaving the position at 12; an empty block gives no run.
            kq::forEachRun (position, c.blocks[b], [&] (int offset, int n) {
                EXPECT_EQ (offset, expectedOffset);
                expectedOffset += n;
                lengths.push_back (n);
            });
            EXPECT_EQ (lengths, c.runs[b]) << "block " << b;
        }
        EXPECT_EQ (position, c.end);
    }
}
