// The JPEG reader against files made by libjpeg.
#include "Fixtures.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace {

constexpr int kWidth = 48;
constexpr int kHeight = 32;

class JpegReader : public testing::Test {
protected:
    int Load(const Bytes& content, const char* name = "photo.jpg")
    {
        const std::string path = dir_.Write(name, content);
        const int before = OpenDescriptorCount();
        const int result = LoadJpeg(path.c_str(), &image_);
        EXPECT_EQ(OpenDescriptorCount(), before) << "a descriptor stayed open";
        return result;
    }

    // Each quadrant's centre pixel is near its colour.
    void ExpectQuadrants(int tolerance)
    {
        struct Probe {
            int x, y, red, green, blue;
        };
        const Probe probes[] = {{kWidth / 4, kHeight / 4, 255, 0, 0},
                                {3 * kWidth / 4, kHeight / 4, 0, 255, 0},
                                {kWidth / 4, 3 * kHeight / 4, 0, 0, 255},
                                {3 * kWidth / 4, 3 * kHeight / 4, 255, 255, 255}};
        for (const Probe& p : probes) {
            int r = -1, g = -1, b = -1;
            ASSERT_EQ(image_.GetPixel24(p.x, p.y, r, g, b), 1);
            EXPECT_NEAR(r, p.red, tolerance) << p.x << "," << p.y;
            EXPECT_NEAR(g, p.green, tolerance) << p.x << "," << p.y;
            EXPECT_NEAR(b, p.blue, tolerance) << p.x << "," << p.y;
        }
    }

    // Every pixel equals libjpeg's own decoding of the file.
    void ExpectSameAsLibrary(const Bytes& file)
    {
        DecodedJpeg bare;
        ASSERT_TRUE(DecodeJpegBare(file, bare));
        ASSERT_EQ(image_.Width(), bare.width);
        ASSERT_EQ(image_.Height(), bare.height);
        for (int y = 0; y < bare.height; ++y) {
            for (int x = 0; x < bare.width; ++x) {
                const std::uint8_t* s = bare.samples.data() + (static_cast<std::size_t>(y) * bare.width + x) * bare.components;
                const int expected[3] = {s[0], bare.components == 3 ? s[1] : s[0], bare.components == 3 ? s[2] : s[0]};
                int r = -1, g = -1, b = -1;
                image_.GetPixel24(x, y, r, g, b);
                ASSERT_EQ(r, expected[0]) << x << "," << y;
                ASSERT_EQ(g, expected[1]) << x << "," << y;
                ASSERT_EQ(b, expected[2]) << x << "," << y;
            }
        }
    }

    TempFolder dir_;
    ColorImage image_;
};

TEST_F(JpegReader, BaselineAndProgressiveGiveTheLibrarysPixelsTopDown)
{
    for (bool progressive : {false, true}) {
        SCOPED_TRACE(progressive ? "progressive" : "baseline");
        const Bytes file = EncodeJpeg(Quadrants(kWidth, kHeight), {JpegKind::Rgb, progressive, 95});
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(image_.Depth(), 24);
        EXPECT_EQ(image_.Width(), kWidth);
        EXPECT_EQ(image_.Height(), kHeight);
        ExpectSameAsLibrary(file);
        ExpectQuadrants(12);
    }
}

TEST_F(JpegReader, GreyFilesShowEqualRedGreenBlue)
{
    const Bytes file = EncodeJpeg(Quadrants(kWidth, kHeight), {JpegKind::Grey, false, 95});
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(image_.Depth(), 24);
    ExpectSameAsLibrary(file);
    int r = 0, g = 0, b = 0;
    image_.GetPixel24(kWidth / 4, kHeight / 4, r, g, b);  // red quadrant: grey 255
    EXPECT_NEAR(r, 255, 8);
    image_.GetPixel24(3 * kWidth / 4, kHeight / 4, r, g, b);  // green quadrant: grey 0
    EXPECT_NEAR(r, 0, 8);
}

TEST_F(JpegReader, CmykAndYcckFilesShowTheirColours)
{
    struct Case {
        const char* why;
        JpegKind kind;
    };
    for (const Case c : {Case{"Adobe CMYK, stored inverted", JpegKind::CmykAdobe},
                         Case{"CMYK without Adobe marker", JpegKind::CmykPlain}, Case{"YCCK", JpegKind::Ycck}}) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(Load(EncodeJpeg(Quadrants(kWidth, kHeight), {c.kind, false, 95})), 1);
        EXPECT_EQ(image_.Depth(), 24);
        ExpectQuadrants(16);
    }
}

TEST_F(JpegReader, FileThatEndsEarlyStillLoads)
{
    Bytes file = EncodeJpeg(Quadrants(kWidth, 64), {JpegKind::Rgb, false, 95});
    // Cut halfway through the entropy-coded data that follows the scan header.
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < file.size(); ++i) {
        if (file[i] == 0xFF && file[i + 1] == 0xDA) {
            scan = i;
        }
    }
    ASSERT_GT(scan, 0u);
    file.resize(scan + (file.size() - scan) / 2);
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(image_.Height(), 64);
    int r = 0, g = 0, b = 0;
    image_.GetPixel24(kWidth / 4, 4, r, g, b);  // the top survived
    EXPECT_NEAR(r, 255, 12);
    EXPECT_NEAR(g, 0, 12);
}

// The same cuts fail when damaged files are to fail (reading by content):
// in the entropy-coded data, and a byte of it broken into a marker. The
// whole file, and one with stray bytes between its segments, still load.
TEST_F(JpegReader, DamagedFilesFailWhereAskedTo)
{
    const Bytes whole = EncodeJpeg(Quadrants(kWidth, 64), {JpegKind::Rgb, false, 95});
    std::size_t scan = 0;
    for (std::size_t i = 0; i + 1 < whole.size(); ++i) {
        if (whole[i] == 0xFF && whole[i + 1] == 0xDA) {
            scan = i;
        }
    }
    ASSERT_GT(scan, 0u);
    const std::size_t data = scan + 20;
    Bytes cut(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(data + (whole.size() - data) / 2));
    Bytes marker = whole;
    marker[data + (whole.size() - data) / 3] = 0xFF;
    marker[data + (whole.size() - data) / 3 + 1] = 0xD0;
    Bytes stray = whole;
    stray.insert(stray.begin() + static_cast<std::ptrdiff_t>(scan), {0x00, 0x11, 0x22});
    struct Case {
        const char* why;
        Bytes file;
        int result;
    };
    const Case cases[] = {
        {"whole", whole, 1},
        {"stray bytes before a marker", stray, 1},
        {"cut in the data", cut, 0},
        {"a marker in the data", marker, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const std::string path = dir_.Write("strict.jpg", c.file);
        JpegFit fit;
        fit.damagedFails = true;
        EXPECT_EQ(LoadJpegFitted(path.c_str(), &image_, &fit), c.result);
        EXPECT_EQ(image_.Height(), c.result == 1 ? 64 : 0);
        EXPECT_EQ(LoadJpeg(path.c_str(), &image_), 1) << "the saver's reading shows them all";
    }
}

TEST_F(JpegReader, RefusedFiles)
{
    const Bytes good = EncodeJpeg(Quadrants(kWidth, kHeight), {JpegKind::Rgb, false, 90});
    Bytes headerOnly(good.begin(), good.begin() + 20);
    const Bytes noFrame = {0xFF, 0xD8, 0xFF, 0xD9};
    PngLayout png;
    png.rows = {Bytes{1, 2, 3}};
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"empty file", {}},
        {"not a JPEG", Bytes(300, 0x41)},
        {"a PNG", EncodePng(png)},
        {"cut inside the headers", headerOnly},
        {"start and end of image only", noFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
    }
}

// Real files with the frame header's size raised: libjpeg would pad the
// missing data and decode the whole claimed picture (a file that ends
// early loads). Beyond 64 million pixels the header alone refuses them.
TEST_F(JpegReader, HeadersClaimingMoreThanSixtyFourMillionPixelsAreRefused)
{
    struct Case {
        std::uint16_t width, height;
        bool progressive;
    };
    const Case cases[] = {
        {8001, 8000, false},
        {8000, 8001, true},
        {20000, 20000, false},
        {60000, 60000, false},
        {65535, 1000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.width) + " x " + std::to_string(c.height) +
                     (c.progressive ? " progressive" : " baseline"));
        const Bytes small = EncodeJpeg(Quadrants(16, 16), {JpegKind::Rgb, c.progressive, 75});
        EXPECT_EQ(Load(WithJpegSize(small, c.width, c.height)), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "an image was allocated";
    }
    // The same files at their own size load.
    EXPECT_EQ(Load(WithJpegSize(EncodeJpeg(Quadrants(16, 16), {}), 16, 16)), 1);
}

// Each scan of a progressive file is a pass over the whole picture, and a
// few bytes can make one: files of more than 100 scans are refused (those
// of 2000 take seconds at a few million pixels). Encoders write 10 or
// fewer.
TEST_F(JpegReader, ProgressiveFilesOfMoreThanAHundredScansAreRefused)
{
    struct Case {
        int scans;
        int result;
    };
    const Case cases[] = {{4, 1}, {10, 1}, {100, 1}, {101, 0}, {190, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scans) + " scans");
        const Bytes file = EncodeJpegWithScans(Quadrants(kWidth, kHeight), c.scans);
        EXPECT_EQ(Load(file), c.result);
        if (c.result == 1) {
            ExpectSameAsLibrary(file);
        }
    }
}

// Nor may the scans times the pixels pass a billion (15 scans of the
// largest picture): a file of 4000 x 4000 pixels may have 62 scans, not 63.
// The small files here claim the larger size, and the library pads each
// scan's missing data, so each scan still costs a pass over 16 million
// pixels (before the limits, a 69 KB file of 2090 scans that claimed
// 8000 x 8000 pixels took 11 seconds).
TEST_F(JpegReader, ScansTimesPixelsAreLimitedToo)
{
    struct Case {
        int scans;
        int result;
    };
    const Case cases[] = {{62, 1}, {63, 0}, {190, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.scans) + " scans");
        const Bytes file = WithJpegSize(EncodeJpegWithScans(Quadrants(32, 32), c.scans), 4000, 4000);
        EXPECT_EQ(Load(file), c.result);
        if (c.result == 1) {
            EXPECT_EQ(image_.Width(), 4000);
            EXPECT_EQ(image_.Height(), 4000);
        }
        image_.Empty();
    }
}

// A progressive file keeps every coefficient until the end: the decoder may
// take 400 MB for that, enough for three full-resolution components of the
// largest picture. Four components of 8000 x 8000 (512 MB) are refused
// before any is decoded; the same file at a quarter of the size loads.
TEST_F(JpegReader, WholeImageBuffersBeyondTheDecoderBudgetAreRefused)
{
    struct Case {
        std::uint16_t size;
        int result;
    };
    const Case cases[] = {{8000, 0}, {4000, 1}};
    const Bytes cmyk = EncodeJpeg(Quadrants(16, 16), {JpegKind::CmykAdobe, true, 75});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        EXPECT_EQ(Load(WithJpegSize(cmyk, c.size, c.size)), c.result);
        EXPECT_EQ(image_.Width(), c.result == 1 ? c.size : 0);
        image_.Empty();
    }
}

TEST_F(JpegReader, MissingImageOrFile)
{
    const std::string path = dir_.Write("photo.jpg", EncodeJpeg(Quadrants(8, 8), {}));
    EXPECT_EQ(LoadJpeg(path.c_str(), nullptr), 0);
    EXPECT_EQ(LoadJpeg((dir_.Path() + "/missing.jpg").c_str(), &image_), 0);
    EXPECT_EQ(LoadJpeg(dir_.Path().c_str(), &image_), 0);
}

}  // namespace
