// Grey conversion of the 24-bit canvas.
#include "imaging/ConvertToGrey.h"

#include "imaging/ColorImage.h"
#include "imaging/GreyRows.h"
#include "support/CpuFeatures.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace {

TEST(ConvertToGrey, AveragesTheChannelsDroppingTheRemainder)
{
    struct Case {
        int red, green, blue, grey;
    };
    const Case cases[] = {{255, 255, 254, 254}, {255, 255, 255, 255}, {0, 0, 2, 0},
                          {1, 1, 1, 1},         {10, 20, 31, 20},     {255, 0, 0, 85}};
    ColorImage source;
    ASSERT_EQ(source.Create(static_cast<int>(std::size(cases)), 1, 24), 1);
    for (int x = 0; x < static_cast<int>(std::size(cases)); ++x) {
        source.SetPixel24(x, 0, cases[x].red, cases[x].green, cases[x].blue);
    }
    ColorImage grey;
    ASSERT_EQ(ConvertToGrey(grey, source), 1);
    ASSERT_EQ(grey.Depth(), 8);
    for (int x = 0; x < static_cast<int>(std::size(cases)); ++x) {
        EXPECT_EQ(*grey.PixelAddress8(x, 0), cases[x].grey) << x;
    }
}

// Every pixel, read and written one at a time through the pixel accessors,
// must match the row-wise conversion, on sizes whose rows carry padding.
TEST(ConvertToGrey, MatchesPixelByPixelConversion)
{
    std::mt19937 random(7);
    for (auto [width, height] : {std::pair{1, 1}, std::pair{5, 3}, std::pair{13, 17}, std::pair{64, 2}}) {
        SCOPED_TRACE(testing::Message() << width << "x" << height);
        ColorImage source;
        ASSERT_EQ(source.Create(width, height, 24), 1);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                source.SetPixel24(x, y, static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                  static_cast<int>(random() % 256));
            }
        }
        ColorImage grey;
        ASSERT_EQ(ConvertToGrey(grey, source), 1);
        EXPECT_EQ(grey.Width(), width);
        EXPECT_EQ(grey.Height(), height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                int r = 0, g = 0, b = 0;
                source.GetPixel24(x, y, r, g, b);
                ASSERT_EQ(*grey.PixelAddress8(x, y), (r + g + b) / 3) << x << "," << y;
            }
            for (int x = width; x < grey.Stride(); ++x) {
                EXPECT_EQ(grey.RowAddress(y)[x], 0) << "padding " << x;
            }
        }
    }
}

TEST(ConvertToGrey, RefusesASourceOfAnotherDepthAndLeavesGreyAlone)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(3, 3, 8), 1);
    grey.SetPixel8(1, 1, 77);
    for (int depth : {1, 4, 8, 16, 48}) {
        ColorImage source;
        ASSERT_EQ(source.Create(2, 2, depth), 1);
        EXPECT_EQ(ConvertToGrey(grey, source), 0) << depth;
    }
    ColorImage empty;
    EXPECT_EQ(ConvertToGrey(grey, empty), 0);
    EXPECT_EQ(grey.Width(), 3);
    EXPECT_EQ(*grey.PixelAddress8(1, 1), 77);
}

TEST(ConvertToGrey, RefusesToConvertAnImageIntoItself)
{
    ColorImage image;
    ASSERT_EQ(image.Create(4, 4, 24), 1);
    image.SetPixel24(2, 2, 30, 60, 90);
    EXPECT_EQ(ConvertToGrey(image, image), 0);
    EXPECT_EQ(image.Depth(), 24);
    int r = 0, g = 0, b = 0;
    EXPECT_EQ(image.GetPixel24(2, 2, r, g, b), 1);
    EXPECT_EQ(g, 60);
}

TEST(ConvertToGrey, KeepsTheGreyImagesPalette)
{
    ColorImage grey;
    grey.SetPaletteEntry(4, 1, 2, 3);
    ColorImage source;
    ASSERT_EQ(source.Create(2, 2, 24), 1);
    ASSERT_EQ(ConvertToGrey(grey, source), 1);
    EXPECT_EQ(grey.PaletteCount(), 256);
    EXPECT_EQ(grey.PaletteStorage()[4 * 4 + 2], 1);
    // A grey image that once held a 24-bit picture keeps palette count 0.
    ColorImage reused;
    ASSERT_EQ(reused.Create(2, 2, 24), 1);
    ASSERT_EQ(ConvertToGrey(reused, source), 1);
    EXPECT_EQ(reused.PaletteCount(), 0);
}

// Both builds of the row give the formula's bytes at every width (the
// vectorised one works in blocks with a tail) and write nothing beyond it.
TEST(ConvertToGrey, EveryRowBuildGivesTheSameBytes)
{
    std::mt19937 random(11);
    std::vector<std::uint8_t> bgr(3 * 1100);
    for (std::uint8_t& byte : bgr) {
        byte = static_cast<std::uint8_t>(random());
    }
    // The extremes first: all 255 sums to 765, the largest dividend.
    std::fill(bgr.begin(), bgr.begin() + 96, 255);
    for (const GreyRow row : {GreyRowPortable, GreyRowSsse3, BestGreyRow()}) {
        if (row == GreyRowSsse3 && !DetectedCpuFeatures().ssse3) {
            continue;
        }
        for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 47, 64, 65, 100, 1024, 1099}) {
            SCOPED_TRACE(width);
            std::vector<std::uint8_t> grey(static_cast<std::size_t>(width) + 8, 0xA5);
            row(bgr.data(), grey.data(), width);
            for (int x = 0; x < width; ++x) {
                ASSERT_EQ(grey[x], (bgr[3 * x] + bgr[3 * x + 1] + bgr[3 * x + 2]) / 3) << x;
            }
            for (int x = width; x < width + 8; ++x) {
                EXPECT_EQ(grey[x], 0xA5) << "beyond the row at " << x;
            }
        }
    }
}

// The row each MOSAIRA_SIMD cap leaves, on a processor with every set and
// on one without SSSE3: the SSSE3 build only where SSSE3 is allowed and
// present.
TEST(ConvertToGrey, TheCapChoosesTheRow)
{
    struct Case {
        CpuFeatures have;
        InstructionSet cap;
        GreyRow row;
    };
    const CpuFeatures all{true, true, true};
    const CpuFeatures noSsse3{true, false, true};
    const Case cases[] = {
        {all, InstructionSet::Avx2, GreyRowSsse3},     {all, InstructionSet::Ssse3, GreyRowSsse3},
        {all, InstructionSet::Sse2, GreyRowPortable},  {all, InstructionSet::Portable, GreyRowPortable},
        {noSsse3, InstructionSet::Avx2, GreyRowPortable},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.cap));
        EXPECT_EQ(GreyRowFor(CappedCpuFeatures(c.have, c.cap)), c.row);
    }
    // The conversion itself runs the row of the features in use.
    EXPECT_EQ(BestGreyRow(), GreyRowFor(CpuFeaturesInUse()));
}

// Whatever the cap, this processor's conversion gives the portable bytes:
// a picture converted through the row each cap chooses.
TEST(ConvertToGrey, EveryCapGivesThePortableBytes)
{
    std::mt19937 random(5);
    const int width = 101, height = 7;
    std::vector<std::uint8_t> bgr(static_cast<std::size_t>(3) * width * height);
    for (std::uint8_t& byte : bgr) {
        byte = static_cast<std::uint8_t>(random());
    }
    std::vector<std::uint8_t> portable(static_cast<std::size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        GreyRowPortable(bgr.data() + 3 * width * y, portable.data() + width * y, width);
    }
    for (InstructionSet cap :
         {InstructionSet::Portable, InstructionSet::Sse2, InstructionSet::Ssse3, InstructionSet::Avx2}) {
        SCOPED_TRACE(static_cast<int>(cap));
        const GreyRow row = GreyRowFor(CappedCpuFeatures(DetectedCpuFeatures(), cap));
        std::vector<std::uint8_t> grey(portable.size(), 0xA5);
        for (int y = 0; y < height; ++y) {
            row(bgr.data() + 3 * width * y, grey.data() + width * y, width);
        }
        EXPECT_EQ(grey, portable);
    }
}

}  // namespace
