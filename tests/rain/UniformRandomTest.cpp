// The rain's random source.
#include "rain/UniformRandom.h"

#include <gtest/gtest.h>

namespace {

TEST(UniformRandom, FollowsTheFifteenBitGenerator)
{
    // Seed 1 gives the well-known sequence of this generator.
    SeedUniformRandom(1);
    for (int k : {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358}) {
        EXPECT_EQ(UniformRandom(), k / 32768.0);
    }
}

TEST(UniformRandom, StateWrapsModulo2To32AndKeepsBits16To30)
{
    // From 0xFFFFFFFF: (2^32 - 1) x 214013 + 2531011 mod 2^32 = 2316998,
    // whose bits 16 to 30 are 35.
    SeedUniformRandom(0xFFFFFFFFu);
    EXPECT_EQ(UniformRandom(), 35 / 32768.0);
    // Bit 31 of the state never reaches the result.
    SeedUniformRandom(0);
    for (int i = 0; i < 100000; ++i) {
        const double u = UniformRandom();
        ASSERT_GE(u, 0.0);
        ASSERT_LT(u, 1.0);
    }
}

TEST(UniformRandom, ReseedingRepeatsTheSequence)
{
    SeedUniformRandom(987654321u);
    const double first[3] = {UniformRandom(), UniformRandom(), UniformRandom()};
    SeedUniformRandom(987654321u);
    for (double u : first) {
        EXPECT_EQ(UniformRandom(), u);
    }
}

}  // namespace
