// Finite samples near the float's limit, as an upstream plug-in that blows up may send them: the
// processor must never hand the host a sample that is not finite or lies outside +-64.
#include <gtest/gtest.h>

#include "ProcessorHarness.h"
#include "tests/support/CaseName.h"

#include <cmath>

namespace
{
constexpr int rate = 48000;

struct OverflowCase
{
    const char* what;
    int blockSize;
};

void PrintTo (const OverflowCase& c, std::ostream* os) { *os << c.what; }
} // namespace

class HugeBlock : public ::testing::TestWithParam<OverflowCase> {};

// At input +24 dB a block of 3e38 overflows to infinity once it is gained, on its way through the
// mix and the output gain; what reaches the host must still be finite and within +-64.
TEST_P (HugeBlock, OutputStaysFiniteAndWithinTheLimit)
{
    const int n = GetParam().blockSize;
    ProcessorHarness h;
    h.set ("input", 24.0f);
    h.prepare (rate, n);
    std::vector<float> right;
    const std::vector<float> left = h.run (2, 4800, n, [n] (int, int i) { return i < n ? 3e38f : 0.0f; }, &right);
    int bad = 0;
    const std::vector<float>* const channels[] { &left, &right };
    for (const auto* channel : channels)
        for (size_t i = 0; i < channel->size(); ++i)
            if (const float y = (*channel)[i]; ! (std::abs (y) <= 64.0f) && ++bad <= 5)
                ADD_FAILURE() << (channel == &left ? "left" : "right") << " sample " << i << ": " << y;
    EXPECT_EQ (bad, 0);
}

INSTANTIATE_TEST_SUITE_P (Processor, HugeBlock, ::testing::Values (
    OverflowCase { "blocks of 12", 12 },
    OverflowCase { "blocks of 5", 5 },
    OverflowCase { "blocks of 100", 100 },
    OverflowCase { "blocks of 8", 8 },
    OverflowCase { "blocks of 16", 16 },
    OverflowCase { "blocks of 64", 64 }
), kqtest::NamedByWhat {});
