// The PNG writer: every pixel comes back as written, read by libpng itself,
// with a palette for pictures of at most 256 colours and in RGB beyond.
#include "imagefiles/PngWriter.h"

#include "FileContent.h"
#include "Fixtures.h"
#include "imaging/ColorImage.h"
#include "support/WorkerThreads.h"

#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct ReadBack {
    bool ok = false;
    int colourType = -1;
    int width = 0;
    int height = 0;
    Bytes rgb;  // rows top-down
};

// The long jump lands in a frame that owns nothing but libpng's structures.
bool ReadRows(std::FILE* file, ReadBack& out)
{
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return false;
    }
    png_init_io(png, file);
    png_read_info(png, info);
    out.colourType = png_get_color_type(png, info);
    out.width = static_cast<int>(png_get_image_width(png, info));
    out.height = static_cast<int>(png_get_image_height(png, info));
    png_set_palette_to_rgb(png);
    png_read_update_info(png, info);
    out.rgb.resize(static_cast<std::size_t>(out.width) * out.height * 3);
    for (int y = 0; y < out.height; ++y) {
        png_read_row(png, out.rgb.data() + static_cast<std::size_t>(y) * out.width * 3, nullptr);
    }
    png_read_end(png, nullptr);
    png_destroy_read_struct(&png, &info, nullptr);
    return true;
}

ReadBack ReadWithLibpng(const std::string& path)
{
    ReadBack out;
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) {
        return out;
    }
    out.ok = ReadRows(file, out);
    std::fclose(file);
    return out;
}

using Colour = std::function<void(int x, int y, int& r, int& g, int& b)>;

void ExpectRoundTrip(int width, int height, const Colour& colour, int expectedType)
{
    ColorImage image;
    ASSERT_EQ(image.Create(width, height, 24), 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = 0, g = 0, b = 0;
            colour(x, y, r, g, b);
            image.SetPixel24(x, y, r, g, b);
        }
    }
    TempFolder dir;
    const std::string path = dir.Path() + "/out.png";
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(SavePng(image, file), 1);
    std::fclose(file);
    const ReadBack back = ReadWithLibpng(path);
    ASSERT_TRUE(back.ok);
    EXPECT_EQ(back.colourType, expectedType);
    ASSERT_EQ(back.width, width);
    ASSERT_EQ(back.height, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            int r = 0, g = 0, b = 0;
            colour(x, y, r, g, b);
            const std::uint8_t* p = back.rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
            ASSERT_EQ(p[0], r) << x << "," << y;
            ASSERT_EQ(p[1], g) << x << "," << y;
            ASSERT_EQ(p[2], b) << x << "," << y;
        }
    }
}

TEST(SavePng, EveryPixelComesBackAsWritten)
{
    struct Case {
        const char* name;
        int width, height;
        Colour colour;
        int type;
    };
    const Case cases[] = {
        // Long black runs broken by single pixels at every offset within a
        // group of eight, on widths that are and are not multiples of it.
        {"sparse ink", 37, 9,
         [](int x, int y, int& r, int& g, int& b) {
             const bool ink = (x * 7 + y * 3) % 11 == 0;
             r = 0, g = ink ? 100 + y : 0, b = 0;
         },
         PNG_COLOR_TYPE_PALETTE},
        // Colours that differ in one channel only, changing within groups.
        {"one channel apart", 24, 5,
         [](int x, int y, int& r, int& g, int& b) {
             r = x / 3 % 2, g = (x + y) / 5 % 2, b = y % 2;
         },
         PNG_COLOR_TYPE_PALETTE},
        {"one pixel", 1, 1, [](int, int, int& r, int& g, int& b) { r = 1, g = 2, b = 3; }, PNG_COLOR_TYPE_PALETTE},
        {"seven wide", 7, 3, [](int x, int, int& r, int& g, int& b) { r = 0, g = x == 6 ? 9 : 0, b = 0; },
         PNG_COLOR_TYPE_PALETTE},
        // Exactly 256 colours keep the palette; the 257th makes it RGB.
        {"256 colours", 64, 4,
         [](int x, int y, int& r, int& g, int& b) { r = x + 64 * y, g = 255 - r, b = 7; }, PNG_COLOR_TYPE_PALETTE},
        {"257 colours", 65, 4,
         [](int x, int y, int& r, int& g, int& b) {
             const int n = x + 65 * y;
             r = n < 257 ? n % 256 : 0, g = n < 257 ? n / 256 : 0, b = 0;
         },
         PNG_COLOR_TYPE_RGB},
        {"photo-like", 50, 30,
         [](int x, int y, int& r, int& g, int& b) { r = x * 5, g = y * 8, b = (x * y) % 256; }, PNG_COLOR_TYPE_RGB},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ExpectRoundTrip(c.width, c.height, c.colour, c.type);
    }
}

TEST(SavePng, RefusesWhatItCannotWrite)
{
    ColorImage grey;
    ASSERT_EQ(grey.Create(4, 4, 8), 1);
    TempFolder dir;
    std::FILE* file = std::fopen((dir.Path() + "/grey.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(SavePng(grey, file), 0);
    std::fclose(file);
    ColorImage colour;
    ASSERT_EQ(colour.Create(4, 4, 24), 1);
    EXPECT_EQ(SavePng(colour, nullptr), 0);
    // A stream that cannot take the bytes.
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        EXPECT_EQ(SavePng(colour, full), 0);
        std::fclose(full);
    }
}

// A palette picture drawn on request: sparse ink in up to five colours on
// index 0, changing from row to row so that every filter has work.
std::uint8_t SparseIndex(int x, int y)
{
    return (x * 5 + y * 3) % 13 == 0 ? static_cast<std::uint8_t>(1 + (x + y) % 4) : 0;
}

void DrawSparse(void*, std::int32_t top, std::int32_t count, std::uint8_t* rows)
{
    // Rows of 61 pixels.
    for (std::int32_t i = 0; i < count; ++i) {
        for (int x = 0; x < 61; ++x) {
            rows[static_cast<std::size_t>(i) * 61 + x] = SparseIndex(x, top + i);
        }
    }
}

const std::uint8_t kFiveColours[15] = {0, 0, 0, 20, 63, 20, 20, 127, 20, 20, 191, 20, 20, 255, 20};

Bytes WritePalette(const std::string& path, std::int32_t height, const PngPacking& packing)
{
    PaletteRows picture;
    picture.width = 61;
    picture.height = height;
    picture.colours = kFiveColours;
    picture.colourCount = 5;
    picture.draw = DrawSparse;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return Bytes();
    }
    const int written = SavePalettePng(picture, file, packing);
    std::fclose(file);
    return written == 1 ? ReadBytes(path) : Bytes();
}

TEST(SavePalettePng, EveryPixelBackWithEveryFilterTheSameFileOnAnyThreads)
{
    // Heights below, at and just past a band, and several bands with a
    // short last one.
    TempFolder dir;
    for (const int filter : {0, 1, 2, 3, 4}) {
        for (const std::int32_t height : {1, kPngBandRows - 1, kPngBandRows, kPngBandRows + 1, 3 * kPngBandRows + 5}) {
            SCOPED_TRACE(::testing::Message() << "filter " << filter << ", height " << height);
            PngPacking packing;
            packing.filter = filter;
            Bytes first;
            for (const int threads : {1, 3, 8}) {
                SetWorkerThreads(threads);
                const std::string path = dir.Path() + "/palette.png";
                const Bytes bytes = WritePalette(path, height, packing);
                ASSERT_FALSE(bytes.empty());
                if (first.empty()) {
                    first = bytes;
                    const ReadBack back = ReadWithLibpng(path);
                    ASSERT_TRUE(back.ok);
                    EXPECT_EQ(back.colourType, PNG_COLOR_TYPE_PALETTE);
                    ASSERT_EQ(back.width, 61);
                    ASSERT_EQ(back.height, height);
                    for (int y = 0; y < height; ++y) {
                        for (int x = 0; x < 61; ++x) {
                            const std::uint8_t* p = back.rgb.data() + (static_cast<std::size_t>(y) * 61 + x) * 3;
                            const std::uint8_t* c = kFiveColours + 3 * SparseIndex(x, y);
                            ASSERT_EQ(p[0], c[0]) << x << "," << y;
                            ASSERT_EQ(p[1], c[1]) << x << "," << y;
                            ASSERT_EQ(p[2], c[2]) << x << "," << y;
                        }
                    }
                } else {
                    EXPECT_EQ(bytes, first) << threads << " threads";
                }
            }
        }
    }
    SetWorkerThreads(1);
}

TEST(SavePalettePng, RefusesWhatItCannotWrite)
{
    PaletteRows picture;
    picture.width = 61;
    picture.height = 10;
    picture.colours = kFiveColours;
    picture.colourCount = 5;
    picture.draw = DrawSparse;
    EXPECT_EQ(SavePalettePng(picture, nullptr), 0);
    std::FILE* full = std::fopen("/dev/full", "wb");
    if (full != nullptr) {
        EXPECT_EQ(SavePalettePng(picture, full), 0);
        std::fclose(full);
    }
    TempFolder dir;
    std::FILE* file = std::fopen((dir.Path() + "/none.png").c_str(), "wb");
    ASSERT_NE(file, nullptr);
    PaletteRows noColours = picture;
    noColours.colourCount = 0;
    EXPECT_EQ(SavePalettePng(noColours, file), 0);
    PaletteRows tooMany = picture;
    tooMany.colourCount = 257;
    EXPECT_EQ(SavePalettePng(tooMany, file), 0);
    PaletteRows empty = picture;
    empty.height = 0;
    EXPECT_EQ(SavePalettePng(empty, file), 0);
    std::fclose(file);
}

}  // namespace
