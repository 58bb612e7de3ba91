// Input as the saver window weighs it: the first six movements, the
// 3-pixel rule on both axes, the preview's indifference, a refused close.
#include "lock/SaverInput.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace {

// Feeds pointer positions to SaverInput and checks when it asks for the saver to close. Distances
// count from the point given to the constructor, not from the previous position, and
// OnCloseRefused resets the count of movements but not that point.
TEST(SaverInput, TheFirstSixMovementsNeverClose)
{
    SaverInput input(false, 500, 400);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(input.OnMotion(900, 900)) << i;  // however far
    }
    EXPECT_TRUE(input.OnMotion(900, 900));
}

TEST(SaverInput, FromTheSeventhBothDistancesMustExceedThree)
{
    struct Case {
        int x, y;
        bool closes;
    };
    const Case cases[] = {
        {504, 404, true},  {496, 396, true},  {503, 404, false}, {504, 403, false},
        {700, 400, false}, {500, 100, false}, {503, 403, false}, {496, 404, true},
    };
    for (const Case& c : cases) {
        SaverInput input(false, 500, 400);
        // Six calls at the very point of the seventh: the seventh can still close, since nothing
        // here moves the starting point.
        for (int i = 0; i < 6; ++i) {
            input.OnMotion(c.x, c.y);
        }
        EXPECT_EQ(input.OnMotion(c.x, c.y), c.closes) << c.x << "," << c.y;
    }
}

TEST(SaverInput, DistancesAreSignedSixteenBitValues)
{
    // 0 and 65535 are one pixel apart when the difference wraps to 16 bits.
    SaverInput input(false, 0, 0);
    for (int i = 0; i < 6; ++i) {
        input.OnMotion(0, 0);
    }
    // As a signed 16-bit value 65535 is -1, a distance of 1; 65531 is -5, a distance of 5, which
    // exceeds 3.
    EXPECT_FALSE(input.OnMotion(65535, 65535));
    EXPECT_TRUE(input.OnMotion(65531, 65531));
}

TEST(SaverInput, ARefusedCloseStartsTheCountAgain)
{
    SaverInput input(false, 100, 100);
    for (int i = 0; i < 6; ++i) {
        input.OnMotion(100, 100);
    }
    EXPECT_TRUE(input.OnMotion(120, 120));
    // From here (120, 120) is harmless for six more calls, though still 20 pixels from the start.
    input.OnCloseRefused();
    EXPECT_EQ(input.Moves(), 0);
    for (int i = 0; i < 6; ++i) {
        EXPECT_FALSE(input.OnMotion(120, 120)) << i;
    }
    EXPECT_TRUE(input.OnMotion(120, 120));
}

TEST(SaverInput, ThePreviewIgnoresInput)
{
    SaverInput preview(true, 0, 0);
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(preview.OnMotion(500, 500));
    }
    EXPECT_FALSE(preview.OnKeyOrButton());
    SaverInput saver(false, 0, 0);
    EXPECT_TRUE(saver.OnKeyOrButton());
}

}  // namespace
