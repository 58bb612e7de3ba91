// Text stamping: where the ink lands, clipping, the image's depth and the
// face rules. The font's own shapes come from the rasteriser, which serves
// as the reference for where each stamped pixel must land.
#include "rain/TextStamping.h"

#include "imaging/BitPlane.h"
#include "imaging/ColorImage.h"
#include "platform/FontRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <set>
#include <utility>
#include <vector>

namespace {

using Points = std::set<std::pair<int, int>>;

constexpr int kReference = 8;

// The pixels the rasteriser lights for the text, relative to the top-left
// corner of its first character cell.
Points Rendered(const char* text, const char* face = kGothicFace)
{
    const int width = 96, height = 48, stride = width / 8;
    std::vector<std::uint8_t> bits(static_cast<std::size_t>(stride) * height, 0);
    DrawMonoText({bits.data(), width, height, stride}, kReference, kReference, text, TextFont{face, 16, 6, 0});
    Points points;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            if (bits[static_cast<std::size_t>(y) * stride + x / 8] & (0x80 >> (x % 8))) {
                points.insert({x - kReference, y - kReference});
            }
        }
    }
    return points;
}

// Pixels of the image that differ from the background colour.
Points Ink(const ColorImage& image, int background)
{
    Points points;
    for (int y = 0; y < image.Height(); ++y) {
        for (int x = 0; x < image.Width(); ++x) {
            int r = 0, g = 0, b = 0;
            image.GetPixel24(x, y, r, g, b);
            if (r != background || g != background || b != background) {
                points.insert({x, y});
            }
        }
    }
    return points;
}

ColorImage& Grey(ColorImage& image, int width, int height)
{
    image.Create(width, height, 24);
    image.FillRect(0, 0, width - 1, height - 1, 100, 100, 100);
    return image;
}

TEST(StampText, DegreesToRadiansAndRotatePoint)
{
    EXPECT_DOUBLE_EQ(DegreesToRadians(180), 3.141592653589793);
    EXPECT_DOUBLE_EQ(DegreesToRadians(-90), -3.141592653589793 / 2);
    const RotatedPoint p = RotatePoint(10, 20, 14, 20, DegreesToRadians(90));
    EXPECT_NEAR(p.x, 10, 1e-12);
    EXPECT_NEAR(p.y, 24, 1e-12);
    const RotatedPoint q = RotatePoint(0, 0, 3, 4, 0);
    EXPECT_EQ(q.x, 3);
    EXPECT_EQ(q.y, 4);
}

TEST(StampText, TheCellCornerLandsOnePixelRightAndBelowThePosition)
{
    const Points glyph = Rendered("A");
    ASSERT_FALSE(glyph.empty());
    for (auto [x, y] : {std::pair{10, 20}, std::pair{0, 0}, std::pair{37, 5}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        ColorImage image;
        Grey(image, 64, 48);
        ASSERT_EQ(StampText(image, x, y, 12, 16, 0, "A", 20, 200, 20, kGothicFace), 1);
        Points expected;
        for (auto [dx, dy] : glyph) {
            expected.insert({x + 1 + dx, y + 1 + dy});
        }
        EXPECT_EQ(Ink(image, 100), expected);
        // Only the stamping colour is written.
        for (auto [px, py] : expected) {
            int r = 0, g = 0, b = 0;
            image.GetPixel24(px, py, r, g, b);
            ASSERT_EQ(r, 20);
            ASSERT_EQ(g, 200);
            ASSERT_EQ(b, 20);
        }
    }
}

TEST(StampText, InkOutsideTheImageIsDropped)
{
    const Points glyph = Rendered("W");
    for (auto [x, y] : {std::pair{-5, 4}, std::pair{-2, -9}, std::pair{28, 30}}) {
        SCOPED_TRACE(testing::Message() << x << "," << y);
        ColorImage image;
        Grey(image, 32, 36);
        EXPECT_EQ(StampText(image, x, y, 12, 16, 0, "W", 0, 255, 0, kGothicFace), 1);
        Points expected;
        for (auto [dx, dy] : glyph) {
            const int px = x + 1 + dx, py = y + 1 + dy;
            if (px >= 0 && px < 32 && py >= 0 && py < 36) {
                expected.insert({px, py});
            }
        }
        EXPECT_FALSE(expected.empty());
        EXPECT_EQ(Ink(image, 100), expected);
    }
}

TEST(StampText, AnImageThatIsNot24BitStaysUntouched)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(40, 30, 8), 1);
    std::memset(grey.Storage(), 9, static_cast<std::size_t>(grey.Stride()) * 30);
    EXPECT_EQ(StampText(grey, 5, 5, 12, 16, 0, "A", 255, 255, 255, kGothicFace), 1);
    for (int i = 0; i < grey.Stride() * 30; ++i) {
        ASSERT_EQ(grey.Storage()[i], 9);
    }
}

TEST(StampText, RefusedWithoutFaceTextOrCellWidth)
{
    struct Case {
        const char* why;
        const char* text;
        int cellWidth;
        const char* face;
    };
    const Case cases[] = {
        {"empty face", "A", 12, ""},
        {"empty text", "", 12, kGothicFace},
        {"cell width 0", "A", 0, kGothicFace},
        {"negative cell width", "A", -12, kGothicFace},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ColorImage image;
        Grey(image, 30, 30);
        EXPECT_EQ(StampText(image, 4, 4, c.cellWidth, 16, 0, c.text, 255, 255, 255, c.face), 0);
        EXPECT_TRUE(Ink(image, 100).empty());
    }
}

TEST(StampText, AnglesWithoutAnEscapementDrawNothing)
{
    // The escapement is the angle in tenths of a degree as a signed 32-bit
    // number: 214748364 degrees is the last whole angle it holds.
    struct Case {
        double angle;
        int result;
    };
    const Case cases[] = {
        {std::nan(""), 0},
        {INFINITY, 0},
        {-INFINITY, 0},
        {1e300, 0},
        {-1e300, 0},
        {214748364.8, 0},
        {-214748364.9, 0},
        {214748364.0, 1},
        {-214748364.0, 1},
        {359.9, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.angle);
        ColorImage image;
        Grey(image, 60, 60);
        EXPECT_EQ(UsableAngle(c.angle), c.result == 1);
        EXPECT_EQ(StampText(image, 30, 30, 12, 16, c.angle, "K", 255, 255, 255, kGothicFace), c.result);
        // An accepted angle turns the glyph about (30, 30), all of it
        // within the image.
        EXPECT_EQ(Ink(image, 100).empty(), c.result == 0);

        BitPlane map;
        ASSERT_EQ(map.Create(40, 40), 1);
        PutTextWithFont(map, 20, 20, 0xFFFFFF, 12, 16, c.angle, "K", kGothicFace);
        bool lit = false;
        for (int i = 0; i < map.PlaneStride() * map.PlaneHeight(); ++i) {
            lit = lit || map.Storage()[i] != 0;
        }
        EXPECT_EQ(lit, c.result == 1);
    }
}

TEST(StampText, FaceAliasesAreExactAndTheCallersFaceIsKept)
{
    ColorImage gothic, alias;
    Grey(gothic, 30, 30);
    Grey(alias, 30, 30);
    char face[] = "MS-Gothic";
    EXPECT_EQ(StampText(gothic, 4, 4, 12, 16, 0, "K", 255, 255, 255, kGothicFace), 1);
    EXPECT_EQ(StampText(alias, 4, 4, 12, 16, 0, "K", 255, 255, 255, face), 1);
    EXPECT_STREQ(face, "MS-Gothic");
    EXPECT_FALSE(Ink(gothic, 100).empty());
    EXPECT_EQ(Ink(alias, 100), Ink(gothic, 100));
}

TEST(StampText, TheLowerCaseAliasNamesAFaceNobodyHas)
{
    // The lower-case spelling is no alias: it names a face nobody has, and
    // nothing is drawn, though the stamping itself succeeds.
    ColorImage lower;
    Grey(lower, 30, 30);
    EXPECT_EQ(StampText(lower, 4, 4, 12, 16, 0, "K", 255, 255, 255, "ms-gothic"), 1);
    EXPECT_TRUE(Ink(lower, 100).empty());
}

TEST(StampText, TwoByteCharactersAreOneGlyph)
{
    // 表 (0x95 0x5C) is a full-width kanji; read as two bytes it would be a
    // lone lead byte and a narrow yen sign.
    ColorImage image;
    Grey(image, 48, 32);
    ASSERT_EQ(StampText(image, 4, 4, 12, 16, 0, "\x95\x5C", 255, 255, 255, kGothicFace), 1);
    const Points ink = Ink(image, 100);
    Points expected;
    for (auto [dx, dy] : Rendered("\x95\x5C")) {
        expected.insert({5 + dx, 5 + dy});
    }
    EXPECT_EQ(ink, expected);
    int left = 1000, right = -1;
    for (auto [x, y] : ink) {
        left = std::min(left, x);
        right = std::max(right, x);
    }
    EXPECT_GT(right - left, 8);
}

TEST(StampText, TurnedTextRunsUpwardFromThePosition)
{
    ColorImage image;
    Grey(image, 60, 80);
    ASSERT_EQ(StampText(image, 20, 60, 12, 16, 90, "AAA", 255, 255, 255, kGothicFace), 1);
    const Points ink = Ink(image, 100);
    ASSERT_FALSE(ink.empty());
    int top = 1000, bottom = -1, left = 1000, right = -1;
    for (auto [x, y] : ink) {
        top = std::min(top, y);
        bottom = std::max(bottom, y);
        left = std::min(left, x);
        right = std::max(right, x);
    }
    // Three glyphs of 6 pixels' advance stacked upward above y = 60, the
    // line's height lying to the right of x = 20.
    EXPECT_LE(bottom, 62);
    EXPECT_LE(top, 48);
    EXPECT_GE(left, 19);
    EXPECT_GT(bottom - top, right - left);
}

}  // namespace

namespace {

// The stamp done the straightforward way: the same map, every pixel of it
// but the outermost rows and columns tested bit by bit and set with
// SetPixel24, which drops what falls outside the image.
void ReferenceStamp(ColorImage& image, int x, int y, int cellWidth, int cellHeight, double angle, const char* text,
                    int red, int green, int blue)
{
    const double theta = DegreesToRadians(angle);
    const double length = static_cast<double>(std::strlen(text)) * cellWidth;
    const RotatedPoint corners[4] = {
        {static_cast<double>(x), static_cast<double>(y)},
        RotatePoint(x, y, x + length, y, -theta),
        RotatePoint(x, y, x + length, y + static_cast<double>(cellHeight), -theta),
        RotatePoint(x, y, x, y + static_cast<double>(cellHeight), -theta),
    };
    double minX = corners[0].x, maxX = corners[0].x, minY = corners[0].y, maxY = corners[0].y;
    for (const RotatedPoint& p : corners) {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    const int offX = x - static_cast<int>(std::trunc(minX)) + 4;
    const int offY = y - static_cast<int>(std::trunc(minY)) + 4;
    const int mapWidth = static_cast<int>(std::trunc(maxX - minX)) + 8;
    const int mapHeight = static_cast<int>(std::trunc(maxY - minY)) + 8;
    BitPlane map;
    ASSERT_TRUE(map.Create(mapWidth, mapHeight));
    PutTextWithFont(map, offX, offY, 0xFFFFFF, cellWidth, cellHeight, angle, text, kGothicFace);
    for (int i = 1; i <= mapHeight - 2; ++i) {
        for (int j = 1; j <= mapWidth - 2; ++j) {
            if ((map.Storage()[static_cast<std::size_t>(i) * map.PlaneStride() + j / 8] & (0x80 >> (j % 8))) != 0) {
                image.SetPixel24(x + 1 + j - offX, y + 1 + i - offY, red, green, blue);
            }
        }
    }
}

}  // namespace

// Only the part of the map inside the image is visited and bytes without
// ink are skipped; every pixel must still be the bit-by-bit copy's, at every
// edge, for turned and two-character texts and odd image widths.
TEST(StampText, TheCopyIsThatOfTestingEveryBit)
{
    ASSERT_FALSE(Rendered("W").empty());
    struct Case {
        const char* text;
        double angle;
    };
    const Case texts[] = {{"W", 0}, {"@", 0}, {"A\xB1", 0}, {"M", 90}, {"W", 33}, {"%", 180}, {"Q", -45}};
    const std::pair<int, int> sizes[] = {{29, 37}, {12, 16}, {5, 3}};
    for (const Case& c : texts) {
        for (auto [width, height] : sizes) {
            for (int y = -22; y <= height + 2; y += 3) {
                for (int x = -27; x <= width + 2; x += 5) {
                    SCOPED_TRACE(testing::Message() << c.text << " " << c.angle << " " << width << "x" << height
                                                    << " at " << x << "," << y);
                    ColorImage stamped, expected;
                    Grey(stamped, width, height);
                    Grey(expected, width, height);
                    ASSERT_EQ(StampText(stamped, x, y, 12, 16, c.angle, c.text, 20, 191, 20, kGothicFace), 1);
                    ReferenceStamp(expected, x, y, 12, 16, c.angle, c.text, 20, 191, 20);
                    ASSERT_EQ(std::memcmp(stamped.Storage(), expected.Storage(),
                                          static_cast<std::size_t>(stamped.Stride()) * height),
                              0);
                }
            }
        }
    }
}
