// The WebP reader against files made by libwebp's own tools (cwebp for
// lossy and lossless pictures, with and without alpha, img2webp and
// gif2webp for animations, webpmux for EXIF metadata) and against their
// bytes edited for damaged and hostile files.
#include "EncoderTools.h"
#include "PhotoChecks.h"
#include "PhotoFixtures.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class WebpReader : public testing::Test {
protected:
    int Load(const Bytes& file)
    {
        orientation_ = -1;
        return LoadThrough(LoadWebp, file, image_, orientation_);
    }

    ColorImage image_;
    int orientation_ = -1;
};

Bytes Cwebp(const RgbPicture& picture, const std::vector<std::string>& options, const Bytes& alpha = Bytes())
{
    std::vector<std::string> arguments = {"cwebp", "-quiet"};
    arguments.insert(arguments.end(), options.begin(), options.end());
    arguments.insert(arguments.end(), {"{in}", "-o", "{out}"});
    return RunEncoder(arguments, PngOfPicture(picture, alpha), "in.png", "out.webp");
}

// An alpha plane with every level from clear to opaque.
Bytes AlphaRamp(int width, int height)
{
    Bytes alpha;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            alpha.push_back(static_cast<std::uint8_t>((x * 255 / (width - 1) + y * 16) % 256));
        }
    }
    return alpha;
}

RgbPicture OverBlack(const RgbPicture& picture, const Bytes& alpha)
{
    RgbPicture blended = picture;
    for (std::size_t i = 0; i < blended.pixels.size(); ++i) {
        blended.pixels[i] = static_cast<std::uint8_t>((picture.pixels[i] * alpha[i / 3] + 127) / 255);
    }
    return blended;
}

TEST_F(WebpReader, LossyAndLosslessMatchTheirSource)
{
    struct Case {
        const char* why;
        int width, height;
        std::vector<std::string> options;
        double bound;
    };
    const Case cases[] = {
        {"lossy, quality 90", 96, 64, {"-q", "90"}, 4},
        {"lossy, odd size", 37, 23, {"-q", "95"}, 5},
        {"lossy, quality 50", 96, 64, {"-q", "50"}, 8},
        {"lossless", 96, 64, {"-lossless"}, 0},
        {"lossless, odd size", 37, 23, {"-lossless", "-z", "9"}, 0},
        {"lossy with metadata header (VP8X)", 40, 30, {"-q", "90", "-metadata", "all"}, 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        const RgbPicture picture = Scene(c.width, c.height);
        ASSERT_EQ(Load(Cwebp(picture, c.options)), 1);
        EXPECT_EQ(image_.Depth(), 24);
        EXPECT_LE(MeanDifference(image_, picture), c.bound);
        EXPECT_EQ(orientation_, 1);
    }
}

TEST_F(WebpReader, AlphaIsDrawnOverBlack)
{
    const RgbPicture picture = Scene(64, 48);
    const Bytes alpha = AlphaRamp(64, 48);
    const RgbPicture expected = OverBlack(picture, alpha);
    ASSERT_GT(MeanDifference(picture, expected), 20.0) << "alpha must change the picture";
    struct Case {
        const char* why;
        std::vector<std::string> options;
        double bound;
    };
    const Case cases[] = {
        {"lossless", {"-lossless", "-exact"}, 1},
        {"lossy, lossless alpha", {"-q", "95", "-alpha_q", "100"}, 4},
        {"lossy, lossy alpha", {"-q", "95", "-alpha_q", "50"}, 6},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(Load(Cwebp(picture, c.options, alpha)), 1);
        EXPECT_LE(MeanDifference(image_, expected), c.bound);
        EXPECT_GT(MeanDifference(image_, picture), 20.0);
    }
}

// Animations show their first frame: img2webp's frames cover the canvas,
// gif2webp's first frame is a GIF frame on part of its screen, the rest of
// the canvas transparent and so black.
TEST_F(WebpReader, AnimationShowsItsFirstFrame)
{
    const RgbPicture first = Scene(48, 32, 0);
    const RgbPicture second = Scene(48, 32, 1);
    TempFolder folder("webp-frames");
    const std::string secondPng = folder.Write("second.png", PngOfPicture(second));
    for (const char* mode : {"-lossless", "-lossy"}) {
        SCOPED_TRACE(mode);
        const Bytes animation =
            RunEncoder({"img2webp", mode, "{in}", secondPng, "-o", "{out}"}, PngOfPicture(first), "first.png", "out.webp");
        ASSERT_EQ(Load(animation), 1);
        EXPECT_LE(MeanDifference(image_, first), std::string(mode) == "-lossy" ? 5 : 0);
        ASSERT_GT(MeanDifference(image_, second), 40.0);
    }

    // A 20 x 12 frame at (9, 6) on a 40 x 30 screen, then a second frame
    // over all of it.
    const auto fewColours = [](RgbPicture picture) {
        for (std::uint8_t& v : picture.pixels) {
            v = static_cast<std::uint8_t>(v / 51 * 51);
        }
        return picture;
    };
    const RgbPicture small = fewColours(Scene(20, 12, 0));
    GifLayout gif;
    gif.screenWidth = 40;
    gif.screenHeight = 30;
    GifFrame frame = GifFrameOf(small);
    frame.left = 9;
    frame.top = 6;
    GifFrame cover = GifFrameOf(fewColours(Scene(40, 30, 1)));
    gif.frames = {frame, cover};
    const Bytes animation = RunEncoder({"gif2webp", "{in}", "-o", "{out}"}, EncodeGif(gif), "in.gif",
                                       "out.webp");
    ASSERT_EQ(Load(animation), 1);
    RgbPicture expected{40, 30, Bytes(40 * 30 * 3, 0)};
    for (int y = 0; y < 12; ++y) {
        std::copy(small.At(0, y), small.At(0, y) + 20 * 3, expected.pixels.begin() + ((6 + y) * 40 + 9) * 3);
    }
    EXPECT_EQ(MeanDifference(image_, expected), 0.0);
}

// The EXIF chunk's orientation is reported and the picture left as stored,
// whether the chunk holds the TIFF data alone (as WebP says) or begins
// with "Exif\0\0" (as writers that copy a JPEG segment make it).
TEST_F(WebpReader, ExifOrientationIsReportedNotApplied)
{
    const RgbPicture picture = Scene(40, 30);
    const Bytes plain = Cwebp(picture, {"-lossless"});
    TempFolder folder("webp-exif");
    struct Case {
        const char* why;
        int orientation;
        bool signature;
    };
    const Case cases[] = {
        {"orientation 6", 6, false}, {"orientation 3", 3, false}, {"orientation 8", 8, false},
        {"orientation 2", 2, false}, {"with Exif signature", 6, true}, {"orientation 1", 1, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Bytes exif = ExifWithOrientation(static_cast<std::uint16_t>(c.orientation), c.orientation == 3);
        if (!c.signature) {
            exif.erase(exif.begin(), exif.begin() + 6);
        }
        const std::string exifPath = folder.Write("exif.bin", exif);
        const Bytes file =
            RunEncoder({"webpmux", "-set", "exif", exifPath, "{in}", "-o", "{out}"}, plain, "in.webp", "out.webp");
        ASSERT_EQ(Load(file), 1);
        EXPECT_EQ(orientation_, c.orientation);
        EXPECT_EQ(MeanDifference(image_, picture), 0.0);
    }
    // Damaged EXIF data is no orientation, and no reason to refuse the
    // picture.
    const std::string junk = folder.Write("junk.bin", Bytes(40, 0x4D));
    ASSERT_EQ(Load(RunEncoder({"webpmux", "-set", "exif", junk, "{in}", "-o", "{out}"}, plain, "in.webp", "out.webp")),
              1);
    EXPECT_EQ(orientation_, 1);
}

void PutLe32(Bytes& file, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        file[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// A file cut anywhere, or damaged where the format can tell, fails, and
// the image is left empty.
TEST_F(WebpReader, DamagedFilesFail)
{
    const RgbPicture picture = Scene(64, 48);
    const Bytes lossy = Cwebp(picture, {"-q", "90"});
    const Bytes lossless = Cwebp(picture, {"-lossless"});
    const Bytes alpha = Cwebp(picture, {"-q", "90"}, AlphaRamp(64, 48));
    TempFolder folder("webp-damaged");
    const std::string secondPng = folder.Write("second.png", PngOfPicture(Scene(64, 48, 1)));
    const Bytes animation =
        RunEncoder({"img2webp", "-lossy", "{in}", secondPng, "-o", "{out}"}, PngOfPicture(picture), "first.png", "out.webp");
    struct Case {
        std::string why;
        Bytes file;
    };
    std::vector<Case> cases;
    for (const auto& [name, file] : {std::pair{"lossy", lossy}, {"lossless", lossless}, {"lossy with alpha", alpha},
                                     {"animation", animation}}) {
        for (const std::size_t at : {std::size_t{8}, std::size_t{16}, std::size_t{30}, std::size_t{60},
                                     file.size() / 2, file.size() - 10, file.size() - 1}) {
            cases.push_back({std::string(name) + " cut at " + std::to_string(at), Truncated(file, at)});
        }
    }
    // Cut, with the RIFF size made to fit what is left: the image chunk
    // itself runs past the end.
    Bytes fitted = Truncated(lossy, lossy.size() / 2);
    PutLe32(fitted, 4, static_cast<std::uint32_t>(fitted.size() - 8));
    cases.push_back({"lossy cut, RIFF size fitted", fitted});
    // The VP8 chunk's size fitted too: the decoder runs out of data.
    Bytes chunkFitted = fitted;
    PutLe32(chunkFitted, 16, static_cast<std::uint32_t>(chunkFitted.size() - 20));
    cases.push_back({"lossy cut, every size fitted", chunkFitted});
    Bytes losslessFitted = Truncated(lossless, lossless.size() * 3 / 4);
    PutLe32(losslessFitted, 4, static_cast<std::uint32_t>(losslessFitted.size() - 8));
    PutLe32(losslessFitted, 16, static_cast<std::uint32_t>(losslessFitted.size() - 20));
    cases.push_back({"lossless cut, every size fitted", losslessFitted});
    Bytes riff = lossy;
    riff[0] = 'R';
    riff[1] = 'X';
    cases.push_back({"no RIFF signature", riff});
    Bytes frameTag = lossy;
    frameTag[23] ^= 0xFF;  // the VP8 start code 9d 01 2a
    cases.push_back({"VP8 start code damaged", frameTag});
    Bytes signature = lossless;
    signature[20] = 0x00;  // the VP8L signature byte 0x2f
    cases.push_back({"VP8L signature damaged", signature});
    Bytes losslessData = lossless;
    std::fill(losslessData.begin() + 30, losslessData.begin() + 60, 0xFF);
    cases.push_back({"lossless data damaged", losslessData});
    cases.push_back({"not a WebP file", Bytes(100, 'W')});
    cases.push_back({"empty", {}});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        image_.Create(2, 2, 24);
        EXPECT_EQ(Load(c.file), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "a failed read left an image";
        EXPECT_EQ(orientation_, 1);
    }
}

// Headers that claim more than the pixel limit are refused before the
// frame is decoded or the image allocated.
TEST_F(WebpReader, SizesBeyondTheLimitAreRefusedFromTheHeader)
{
    const RgbPicture picture = Scene(32, 24);
    TempFolder folder("webp-huge");
    const std::string secondPng = folder.Write("second.png", PngOfPicture(Scene(32, 24, 1)));
    const Bytes animation = RunEncoder({"img2webp", "-lossless", "{in}", secondPng, "-o", "{out}"},
                                       PngOfPicture(picture), "first.png", "out.webp");
    ASSERT_EQ(std::string(animation.begin() + 12, animation.begin() + 16), "VP8X");
    // The VP8X canvas: width - 1 and height - 1, 24 bits each.
    const auto withCanvas = [&animation](std::uint32_t width, std::uint32_t height) {
        Bytes file = animation;
        for (int i = 0; i < 3; ++i) {
            file[24 + i] = static_cast<std::uint8_t>((width - 1) >> (8 * i));
            file[27 + i] = static_cast<std::uint8_t>((height - 1) >> (8 * i));
        }
        return file;
    };
    // A lossy frame header's 14-bit width and height (the scale bits 0).
    Bytes lossy = Cwebp(picture, {"-q", "80"});
    ASSERT_EQ(std::string(lossy.begin() + 12, lossy.begin() + 16), "VP8 ");
    for (const std::size_t at : {26u, 28u}) {
        lossy[at] = 0xFF;
        lossy[at + 1] = 0x3F;
    }
    // A lossless header: 14 bits of width - 1 and of height - 1 after the
    // signature byte.
    Bytes lossless = Cwebp(picture, {"-lossless"});
    ASSERT_EQ(std::string(lossless.begin() + 12, lossless.begin() + 16), "VP8L");
    lossless[21] = 0xFF;
    lossless[22] = 0xFF;
    lossless[23] = 0xFF;
    lossless[24] = (lossless[24] & 0xF0) | 0x0F;
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"animation canvas 16777216 x 16777216", withCanvas(16777216, 16777216)},
        {"animation canvas 8001 x 8000", withCanvas(8001, 8000)},
        {"lossy frame 16383 x 16383", lossy},
        {"lossless frame 16384 x 16384", lossless},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
        EXPECT_EQ(image_.Storage(), nullptr);
    }
}

TEST_F(WebpReader, SizeFromTheHeader)
{
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadWebpSize, Cwebp(Scene(37, 23), {"-q", "80"}), width, height), 1);
    EXPECT_EQ(width, 37);
    EXPECT_EQ(height, 23);
    ASSERT_EQ(SizeThrough(ReadWebpSize, Cwebp(Scene(41, 19), {"-lossless"}, AlphaRamp(41, 19)), width, height), 1);
    EXPECT_EQ(width, 41);
    EXPECT_EQ(height, 19);
    EXPECT_EQ(SizeThrough(ReadWebpSize, Bytes(64, 'R'), width, height), 0);
}

}  // namespace
