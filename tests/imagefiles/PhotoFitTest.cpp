// Photos whole and upright: EXIF orientations (from hand-laid EXIF data in
// files made by libjpeg), damaged EXIF data, the fitted size, area-average
// scaling against the straightforward mean, and JPEGs decoded at a DCT
// reduction.
#include "Fixtures.h"

#include "imagefiles/ExifOrientation.h"
#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoFit.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// A 24-bit image whose pixel (x, y) holds (x, y, 7) as blue, green, red.
void Numbered(ColorImage& image, int width, int height)
{
    ASSERT_EQ(image.Create(width, height, 24), 1);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            std::uint8_t* p = image.RowAddress(y) + x * 3;
            p[0] = static_cast<std::uint8_t>(x);
            p[1] = static_cast<std::uint8_t>(y);
            p[2] = 7;
        }
    }
}

TEST(OrientImage, EachOrientationPutsTheStoredCornersWhereTheTagSays)
{
    // Stored 3 x 2:  a b c / d e f. Upright, as EXIF defines the values.
    struct Case {
        int orientation;
        int width, height;
        std::vector<std::string> rows;  // of stored pixels, named a to f
    };
    const Case cases[] = {
        {1, 3, 2, {"abc", "def"}},
        {2, 3, 2, {"cba", "fed"}},      // mirrored left to right
        {3, 3, 2, {"fed", "cba"}},      // half a turn
        {4, 3, 2, {"def", "abc"}},      // mirrored top to bottom
        {5, 2, 3, {"ad", "be", "cf"}},  // mirrored along the main diagonal
        {6, 2, 3, {"da", "eb", "fc"}},  // a quarter turn clockwise
        {7, 2, 3, {"fc", "eb", "da"}},  // mirrored along the other diagonal
        {8, 2, 3, {"cf", "be", "ad"}},  // a quarter turn anticlockwise
        {0, 3, 2, {"abc", "def"}},      // not an orientation: left as it is
        {9, 3, 2, {"abc", "def"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.orientation);
        ColorImage image;
        Numbered(image, 3, 2);
        ASSERT_EQ(OrientImage(image, c.orientation), 1);
        ASSERT_EQ(image.Width(), c.width);
        ASSERT_EQ(image.Height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                const int stored = c.rows[y][x] - 'a';
                const std::uint8_t* p = image.RowAddress(y) + x * 3;
                EXPECT_EQ(p[0], stored % 3) << "x " << x << " y " << y;
                EXPECT_EQ(p[1], stored / 3) << "x " << x << " y " << y;
                EXPECT_EQ(p[2], 7);
            }
        }
    }
}

TEST(ExifOrientation, ReadsTheTagAndFallsBackToUprightOnDamage)
{
    struct Case {
        const char* name;
        Bytes data;
        int orientation;
    };
    std::vector<Case> cases;
    for (std::uint16_t v = 1; v <= 8; ++v) {
        cases.push_back({"little-endian", ExifWithOrientation(v), v});
        cases.push_back({"big-endian", ExifWithOrientation(v, true), v});
    }
    cases.push_back({"value 0", ExifWithOrientation(0), 1});
    cases.push_back({"value 9", ExifWithOrientation(9), 1});
    cases.push_back({"value 0xFFFF", ExifWithOrientation(0xFFFF), 1});
    Bytes truncated = ExifWithOrientation(6);
    truncated.resize(20);  // the entry cut off
    cases.push_back({"truncated entry", truncated, 1});
    Bytes headerOnly = ExifWithOrientation(6);
    headerOnly.resize(6);
    cases.push_back({"header only", headerOnly, 1});
    Bytes farIfd = ExifWithOrientation(6);
    farIfd[10] = 0xF0;  // IFD0 far beyond the data
    farIfd[11] = 0xFF;
    cases.push_back({"IFD offset beyond the data", farIfd, 1});
    Bytes manyEntries = ExifWithOrientation(6);
    manyEntries[14] = 0xFF;  // 65535 entries claimed
    manyEntries[15] = 0xFF;
    cases.push_back({"entry count beyond the data", manyEntries, -1});
    Bytes longType = ExifWithOrientation(6);
    longType[18] = 4;  // LONG instead of SHORT: libexif turns it into the SHORT the standard names
    cases.push_back({"LONG of the same value", longType, 6});
    Bytes asciiType = ExifWithOrientation(6);
    asciiType[18] = 2;  // ASCII: no number at all
    cases.push_back({"ASCII", asciiType, 1});
    Bytes notExif = ExifWithOrientation(6);
    notExif[0] = 'X';
    cases.push_back({"no Exif header", notExif, 1});
    cases.push_back({"empty", Bytes(), 1});
    for (const Case& c : cases) {
        const int read = ExifOrientation(c.data.empty() ? nullptr : c.data.data(), c.data.size());
        if (c.orientation < 0) {
            // The entries that are there may be read, none beyond the data.
            EXPECT_TRUE(read == 1 || read == 6) << c.name << ": " << read;
        } else {
            EXPECT_EQ(read, c.orientation) << c.name;
        }
    }
}

TEST(FitSize, KeepsTheShapeAndNeverGrows)
{
    struct Case {
        int width, height, maxWidth, maxHeight, fitWidth, fitHeight;
    };
    const Case cases[] = {
        {4032, 3024, 1920, 1080, 1440, 1080},  // a phone photo on a 1080p screen
        {3024, 4032, 1920, 1080, 810, 1080},   // the same, upright
        {600, 400, 1024, 768, 600, 400},       // fits: its own size
        {1024, 768, 1024, 768, 1024, 768},
        {2000, 100, 1000, 1000, 1000, 50},
        {100, 2000, 1000, 1000, 50, 1000},
        {10000, 1, 100, 100, 100, 1},          // never below one pixel
        {1, 10000, 100, 100, 1, 100},
        {1600, 1200, 800, 600, 800, 600},
    };
    for (const Case& c : cases) {
        int w = 0, h = 0;
        FitSize(c.width, c.height, c.maxWidth, c.maxHeight, w, h);
        EXPECT_EQ(w, c.fitWidth) << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
        EXPECT_EQ(h, c.fitHeight) << c.width << "x" << c.height << " in " << c.maxWidth << "x" << c.maxHeight;
    }
}

// The straightforward area average: each output sample the mean of the
// input, weighted by how much of each input pixel the output pixel covers,
// in doubles.
double ReferenceMean(const ColorImage& in, int outWidth, int outHeight, int ox, int oy, int c)
{
    const double sx = static_cast<double>(in.Width()) / outWidth;
    const double sy = static_cast<double>(in.Height()) / outHeight;
    double sum = 0, area = 0;
    for (int y = 0; y < in.Height(); ++y) {
        const double wy = std::max(0.0, std::min(y + 1.0, (oy + 1) * sy) - std::max<double>(y, oy * sy));
        if (wy <= 0) {
            continue;
        }
        for (int x = 0; x < in.Width(); ++x) {
            const double wx = std::max(0.0, std::min(x + 1.0, (ox + 1) * sx) - std::max<double>(x, ox * sx));
            sum += wx * wy * in.RowAddress(y)[x * 3 + c];
            area += wx * wy;
        }
    }
    return sum / area;
}

TEST(ScaleImageDown, EqualsTheAreaAverageWithinRounding)
{
    struct Case {
        int width, height, outWidth, outHeight;
    };
    const Case cases[] = {{40, 30, 20, 15}, {37, 23, 10, 7}, {50, 10, 3, 1}, {9, 9, 4, 4}, {16, 12, 16, 5}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " to " << c.outWidth << "x" << c.outHeight);
        ColorImage image;
        ASSERT_EQ(image.Create(c.width, c.height, 24), 1);
        unsigned seed = 12345;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width * 3; ++x) {
                seed = seed * 1103515245 + 12345;
                image.RowAddress(y)[x] = static_cast<std::uint8_t>(seed >> 16);
            }
        }
        ColorImage original;
        ASSERT_EQ(original.Create(c.width, c.height, 24), 1);
        for (int y = 0; y < c.height; ++y) {
            std::memcpy(original.RowAddress(y), image.RowAddress(y), static_cast<std::size_t>(c.width) * 3);
        }
        ASSERT_EQ(ScaleImageDown(image, c.outWidth, c.outHeight), 1);
        ASSERT_EQ(image.Width(), c.outWidth);
        ASSERT_EQ(image.Height(), c.outHeight);
        for (int y = 0; y < c.outHeight; ++y) {
            for (int x = 0; x < c.outWidth; ++x) {
                for (int ch = 0; ch < 3; ++ch) {
                    EXPECT_NEAR(image.RowAddress(y)[x * 3 + ch], ReferenceMean(original, c.outWidth, c.outHeight, x, y, ch),
                                0.51)
                        << "x " << x << " y " << y << " channel " << ch;
                }
            }
        }
    }
}

TEST(ScaleImageDown, AFinePatternBecomesItsMeanNotAlias)
{
    // One-pixel stripes, black and white: any nearest-pixel scaler shows
    // black or white; the area average shows their mean.
    ColorImage image;
    ASSERT_EQ(image.Create(64, 8, 24), 1);
    for (int y = 0; y < 8; ++y) {
        for (int x = 0; x < 64; ++x) {
            std::memset(image.RowAddress(y) + x * 3, x % 2 == 0 ? 0 : 255, 3);
        }
    }
    ASSERT_EQ(ScaleImageDown(image, 16, 2), 1);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 16 * 3; ++x) {
            EXPECT_NEAR(image.RowAddress(y)[x], 127.5, 0.51);
        }
    }
    EXPECT_EQ(ScaleImageDown(image, 17, 2), 0) << "scaling up is no scaling down";
}

// A sideways photo as a camera stores it, tagged with the orientation that
// makes it upright: the upright picture has red at the top-left, green at
// the top-right, blue at the bottom-left and white at the bottom-right.
class SidewaysJpeg : public testing::TestWithParam<int> {};

// Where each upright corner lies in the stored picture, per orientation
// (the inverse of the turn): stored = f(upright).
void StoredPosition(int orientation, int ux, int uy, int uw, int uh, int& sx, int& sy)
{
    switch (orientation) {
    case 2: sx = uw - 1 - ux; sy = uy; break;
    case 3: sx = uw - 1 - ux; sy = uh - 1 - uy; break;
    case 4: sx = ux; sy = uh - 1 - uy; break;
    case 5: sx = uy; sy = ux; break;
    case 6: sx = uy; sy = uw - 1 - ux; break;
    case 7: sx = uh - 1 - uy; sy = uw - 1 - ux; break;
    case 8: sx = uh - 1 - uy; sy = ux; break;
    default: sx = ux; sy = uy; break;
    }
}

TEST_P(SidewaysJpeg, LoadsUpright)
{
    const int orientation = GetParam();
    constexpr int kUprightWidth = 96;
    constexpr int kUprightHeight = 64;
    const RgbPicture upright = Quadrants(kUprightWidth, kUprightHeight);
    const bool turned = orientation >= 5;
    RgbPicture stored;
    stored.width = turned ? kUprightHeight : kUprightWidth;
    stored.height = turned ? kUprightWidth : kUprightHeight;
    stored.pixels.resize(static_cast<std::size_t>(stored.width) * stored.height * 3);
    for (int uy = 0; uy < kUprightHeight; ++uy) {
        for (int ux = 0; ux < kUprightWidth; ++ux) {
            int sx = 0, sy = 0;
            StoredPosition(orientation, ux, uy, kUprightWidth, kUprightHeight, sx, sy);
            std::memcpy(stored.pixels.data() + (static_cast<std::size_t>(sy) * stored.width + sx) * 3,
                        upright.At(ux, uy), 3);
        }
    }
    TempFolder dir;
    const std::string path = dir.Write(
        "sideways.jpg",
        EncodeJpeg(stored, JpegOptions(), ExifWithOrientation(static_cast<std::uint16_t>(orientation), orientation % 2 == 0)));

    ColorImage photo;
    ASSERT_EQ(LoadImageFileFitted(path.c_str(), photo, 1024, 768), 1);
    ASSERT_EQ(photo.Width(), kUprightWidth);
    ASSERT_EQ(photo.Height(), kUprightHeight);
    // The middle of each quadrant, as blue, green, red.
    struct Corner {
        int x, y;
        int b, g, r;
    };
    const Corner corners[] = {{24, 16, 0, 0, 255},
                              {72, 16, 0, 255, 0},
                              {24, 48, 255, 0, 0},
                              {72, 48, 255, 255, 255}};
    for (const Corner& c : corners) {
        const std::uint8_t* p = photo.RowAddress(c.y) + c.x * 3;
        EXPECT_NEAR(p[0], c.b, 24) << "x " << c.x << " y " << c.y;
        EXPECT_NEAR(p[1], c.g, 24) << "x " << c.x << " y " << c.y;
        EXPECT_NEAR(p[2], c.r, 24) << "x " << c.x << " y " << c.y;
    }
    // Without fitting, the picture stays as it was stored.
    ColorImage asStored;
    ASSERT_EQ(LoadImageFile(path.c_str(), asStored), 1);
    EXPECT_EQ(asStored.Width(), stored.width);
    EXPECT_EQ(asStored.Height(), stored.height);
}

INSTANTIATE_TEST_SUITE_P(Orientations, SidewaysJpeg, testing::Range(1, 9));

TEST(LoadImageFileFitted, ALargePhotoIsScaledToFitAndASmallOneKeptAsItIs)
{
    struct Case {
        const char* name;
        int width, height;  // the photo's
        int maxWidth, maxHeight;
        int fitWidth, fitHeight;
    };
    const Case cases[] = {
        {"large.jpg", 1600, 1200, 800, 600, 800, 600},  // decoded at 1/2, nothing left to scale
        {"wide.jpg", 1700, 500, 800, 600, 800, 235},    // 1/2, then area-averaged
        {"huge.jpg", 3200, 2400, 300, 300, 300, 225},   // 1/8, then area-averaged
        {"small.jpg", 320, 200, 800, 600, 320, 200},    // fits: as it is
        {"large.png", 1000, 800, 500, 500, 500, 400},
        {"small.png", 64, 48, 500, 500, 64, 48},
    };
    TempFolder dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RgbPicture picture = Quadrants(c.width, c.height);
        std::string path;
        if (std::string(c.name).find(".png") != std::string::npos) {
            PngLayout layout;
            layout.width = c.width;
            layout.height = c.height;
            for (int y = 0; y < c.height; ++y) {
                layout.rows.emplace_back(picture.pixels.begin() + static_cast<std::ptrdiff_t>(y) * c.width * 3,
                                         picture.pixels.begin() + static_cast<std::ptrdiff_t>(y + 1) * c.width * 3);
            }
            path = dir.Write(c.name, EncodePng(layout));
        } else {
            path = dir.Write(c.name, EncodeJpeg(picture, JpegOptions()));
        }
        ColorImage photo;
        ASSERT_EQ(LoadImageFileFitted(path.c_str(), photo, c.maxWidth, c.maxHeight), 1);
        EXPECT_EQ(photo.Width(), c.fitWidth);
        EXPECT_EQ(photo.Height(), c.fitHeight);
        // Still the quadrants: red top-left, white bottom-right.
        const std::uint8_t* topLeft = photo.RowAddress(photo.Height() / 4) + (photo.Width() / 4) * 3;
        const std::uint8_t* bottomRight = photo.RowAddress(photo.Height() * 3 / 4) + (photo.Width() * 3 / 4) * 3;
        EXPECT_NEAR(topLeft[2], 255, 24);
        EXPECT_NEAR(topLeft[1], 0, 24);
        EXPECT_NEAR(bottomRight[0], 255, 24);
        EXPECT_NEAR(bottomRight[1], 255, 24);
        if (c.fitWidth == c.width) {
            // A photo that fits is the very picture LoadImageFile gives.
            ColorImage plain;
            ASSERT_EQ(LoadImageFile(path.c_str(), plain), 1);
            for (int y = 0; y < plain.Height(); ++y) {
                ASSERT_EQ(std::memcmp(plain.RowAddress(y), photo.RowAddress(y), static_cast<std::size_t>(plain.Width()) * 3),
                          0);
            }
        }
    }
}

TEST(LoadImageFileFitted, FailuresLeaveNoPicture)
{
    TempFolder dir;
    Bytes notJpeg(600, 0x55);
    const std::string names[] = {dir.Write("garbage.jpg", notJpeg), dir.Path() + "/missing.jpg",
                                 dir.Write("photo.gif", Bytes(100, 0)),
                                 dir.Write("huge.jpg", WithJpegSize(EncodeJpeg(Quadrants(16, 16), JpegOptions()),
                                                                    60000, 60000))};
    for (const std::string& path : names) {
        ColorImage photo;
        Numbered(photo, 4, 4);
        EXPECT_EQ(LoadImageFileFitted(path.c_str(), photo, 100, 100), 0) << path;
        EXPECT_EQ(photo.Width(), 0) << path;
    }
}

}  // namespace
