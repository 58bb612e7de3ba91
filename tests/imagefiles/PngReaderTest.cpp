// The PNG reader against files made by libpng, of every colour type.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <png.h>

namespace {

class PngReader : public testing::Test {
protected:
    int Load(const Bytes& content)
    {
        const std::string path = dir_.Write("photo.png", content);
        const int before = OpenDescriptorCount();
        const int result = LoadPng(path.c_str(), &image_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        return result;
    }

    std::array<int, 3> Pixel(int x, int y)
    {
        int r = -1, g = -1, b = -1;
        image_.GetPixel24(x, y, r, g, b);
        return {r, g, b};
    }

    TempDir dir_;
    ColorImage image_;
};

// A w x h RGB picture whose pixel (x, y) is (x * 16, y * 16, x + y).
PngLayout RgbGradient(int width, int height, bool interlaced)
{
    PngLayout layout;
    layout.width = width;
    layout.height = height;
    layout.interlaced = interlaced;
    for (int y = 0; y < height; ++y) {
        Bytes row;
        for (int x = 0; x < width; ++x) {
            row.insert(row.end(), {static_cast<std::uint8_t>(x * 16), static_cast<std::uint8_t>(y * 16),
                                   static_cast<std::uint8_t>(x + y)});
        }
        layout.rows.push_back(row);
    }
    return layout;
}

TEST_F(PngReader, RgbLoadsAs24BitInTheRightColours)
{
    for (bool interlaced : {false, true}) {
        SCOPED_TRACE(interlaced ? "interlaced" : "not interlaced");
        ASSERT_EQ(Load(EncodePng(RgbGradient(13, 9, interlaced))), 1);
        ASSERT_EQ(image_.Depth(), 24);
        EXPECT_EQ(image_.PaletteCount(), 0);
        for (int y = 0; y < 9; ++y) {
            for (int x = 0; x < 13; ++x) {
                ASSERT_EQ(Pixel(x, y), (std::array<int, 3>{x * 16, y * 16, x + y})) << x << "," << y;
            }
        }
    }
}

TEST_F(PngReader, SixteenBitRgbKeepsTheHighByte)
{
    PngLayout layout;
    layout.width = 2;
    layout.height = 1;
    layout.bitDepth = 16;
    layout.rows = {Bytes{0x12, 0xFF, 0x34, 0x00, 0x56, 0x80, 0xAB, 0x01, 0xCD, 0x7F, 0xEF, 0xFE}};
    ASSERT_EQ(Load(EncodePng(layout)), 1);
    ASSERT_EQ(image_.Depth(), 24);
    EXPECT_EQ(Pixel(0, 0), (std::array<int, 3>{0x12, 0x34, 0x56}));
    EXPECT_EQ(Pixel(1, 0), (std::array<int, 3>{0xAB, 0xCD, 0xEF}));
}

TEST_F(PngReader, PaletteFilesLoadPackedIndicesAt8Bits)
{
    struct Case {
        int bitDepth;
        Bytes row;  // packed indices of 4 pixels
    };
    const Case cases[] = {{8, {0, 1, 2, 1}}, {4, {0x01, 0x21}}, {2, {0x19}}, {1, {0x50}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        PngLayout layout;
        layout.width = 4;
        layout.height = 2;
        layout.bitDepth = c.bitDepth;
        layout.colourType = PNG_COLOR_TYPE_PALETTE;
        layout.palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
        if (c.bitDepth == 1) {
            layout.palette.resize(6);
        }
        layout.rows = {c.row, c.row};
        ASSERT_EQ(Load(EncodePng(layout)), 1);
        EXPECT_EQ(image_.Depth(), 8);
        EXPECT_EQ(std::memcmp(image_.RowAddress(0), c.row.data(), c.row.size()), 0);
        const std::uint8_t* entry = image_.PaletteStorage() + 4;
        EXPECT_EQ(entry[0], 60);  // blue, green, red of (40, 50, 60)
        EXPECT_EQ(entry[2], 40);
    }
}

TEST_F(PngReader, PaletteFileWithTransparencyLoads)
{
    PngLayout layout;
    layout.width = 2;
    layout.colourType = PNG_COLOR_TYPE_PALETTE;
    layout.palette = {1, 2, 3, 4, 5, 6};
    layout.transparency = {0, 128};
    layout.rows = {Bytes{1, 0}};
    ASSERT_EQ(Load(EncodePng(layout)), 1);
    EXPECT_EQ(*image_.PixelAddress8(0, 0), 1);
}

TEST_F(PngReader, GreyFilesKeepTheirDepthWithAGreyPalette)
{
    struct Case {
        int bitDepth;
        Bytes row;
    };
    const Case cases[] = {{1, {0xA0}}, {4, {0x1F, 0x80}}, {8, {0, 7, 200, 255}}, {16, {1, 2, 3, 4, 5, 6, 7, 8}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bitDepth);
        PngLayout layout;
        layout.width = 4;
        layout.height = 3;
        layout.bitDepth = c.bitDepth;
        layout.colourType = PNG_COLOR_TYPE_GRAY;
        layout.rows = {c.row, c.row, c.row};
        ASSERT_EQ(Load(EncodePng(layout)), 1);
        EXPECT_EQ(image_.Depth(), c.bitDepth);
        EXPECT_EQ(std::memcmp(image_.RowAddress(2), c.row.data(), c.row.size()), 0);
        const std::uint8_t* palette = image_.PaletteStorage();
        if (c.bitDepth == 1) {
            EXPECT_EQ(palette[0], 0);
            EXPECT_EQ(palette[4], 255);
            EXPECT_EQ(palette[6], 255);
        } else {
            for (int i = 0; i < 256; ++i) {
                EXPECT_EQ(palette[i * 4 + 1], i);
            }
        }
    }
}

TEST_F(PngReader, RefusedFiles)
{
    PngLayout grey2;
    grey2.width = 4;
    grey2.bitDepth = 2;
    grey2.colourType = PNG_COLOR_TYPE_GRAY;
    grey2.rows = {Bytes{0x1B}};
    PngLayout greyAlpha;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.rows = {Bytes{10, 255}};
    PngLayout rgba;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.rows = {Bytes{1, 2, 3, 4}};
    const Bytes good = EncodePng(RgbGradient(16, 16, false));
    Bytes badCrc = good;
    badCrc[16 + 3] ^= 0x01;  // inside the IHDR data: width changes, CRC no longer fits
    Bytes truncated(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() - 30));
    Bytes headerOnly(good.begin(), good.begin() + 33);
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"2-bit grey", EncodePng(grey2)},
        {"grey with alpha", EncodePng(greyAlpha)},
        {"RGB with alpha", EncodePng(rgba)},
        {"CRC error in IHDR", badCrc},
        {"image data cut short", truncated},
        {"no image data", headerOnly},
        {"not a PNG", Bytes(100, 0x89)},
        {"empty file", {}},
        {"a JPEG", EncodeJpeg(Quadrants(8, 8), {})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
    }
}

TEST_F(PngReader, MissingImageOrFile)
{
    const std::string path = dir_.Write("photo.png", EncodePng(RgbGradient(2, 2, false)));
    EXPECT_EQ(LoadPng(path.c_str(), nullptr), 0);
    EXPECT_EQ(LoadPng((dir_.Path() + "/missing.png").c_str(), &image_), 0);
}

}  // namespace
