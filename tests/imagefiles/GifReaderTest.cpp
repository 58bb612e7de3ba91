// The GIF reader against files written by giflib's encoder and netpbm's
// pamtogif, and against hand-edited byte layouts for damaged and hostile
// files.
#include "EncoderTools.h"
#include "PhotoChecks.h"
#include "PhotoFixtures.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// The scene with each channel cut to six levels: 216 colours at most, so
// that it fits one GIF colour map and comes back exactly.
RgbPicture Posterized(RgbPicture picture)
{
    for (std::uint8_t& v : picture.pixels) {
        v = static_cast<std::uint8_t>((v * 5 + 127) / 255 * 51);
    }
    return picture;
}

// The picture pasted onto a black canvas at (left, top), clipped.
RgbPicture OnBlack(const RgbPicture& picture, int width, int height, int left, int top)
{
    RgbPicture canvas{width, height, Bytes(static_cast<std::size_t>(width) * height * 3, 0)};
    for (int y = 0; y < picture.height; ++y) {
        for (int x = 0; x < picture.width; ++x) {
            if (left + x >= 0 && left + x < width && top + y >= 0 && top + y < height) {
                std::memcpy(canvas.pixels.data() + (static_cast<std::size_t>(top + y) * width + left + x) * 3,
                            picture.At(x, y), 3);
            }
        }
    }
    return canvas;
}

// A GIF of the picture with one frame at (left, top) on a screen of the
// given size, its colours in the global map or the frame's own.
GifLayout OneFrame(const RgbPicture& picture, int screenWidth, int screenHeight, bool localMap, bool interlaced)
{
    GifFrame frame = GifFrameOf(picture);
    frame.interlaced = interlaced;
    GifLayout layout;
    layout.screenWidth = screenWidth;
    layout.screenHeight = screenHeight;
    if (!localMap) {
        layout.globalMap = frame.localMap;
        frame.localMap.clear();
    } else {
        // A global map of other colours, which the frame's own overrides.
        layout.globalMap = Bytes(256 * 3, 0x7F);
    }
    layout.frames.push_back(frame);
    return layout;
}

class GifReader : public testing::Test {
protected:
    int Load(const Bytes& file)
    {
        orientation_ = -1;
        return LoadThrough(LoadGif, file, image_, orientation_);
    }

    ColorImage image_;
    int orientation_ = -1;
};

TEST_F(GifReader, FrameMatchesItsSource)
{
    const RgbPicture picture = Posterized(Scene(40, 37));
    struct Case {
        const char* why;
        bool localMap;
        bool interlaced;
    };
    const Case cases[] = {
        {"global colour map", false, false},
        {"local colour map", true, false},
        {"interlaced, global map", false, true},
        {"interlaced, local map", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ASSERT_EQ(Load(EncodeGif(OneFrame(picture, 40, 37, c.localMap, c.interlaced))), 1);
        EXPECT_EQ(image_.Depth(), 24);
        EXPECT_EQ(MeanDifference(image_, picture), 0.0);
        EXPECT_EQ(orientation_, 1);
    }
}

// netpbm's encoder, with its own colour map and LZW coding.
TEST_F(GifReader, PamtogifFileMatchesItsSource)
{
    const RgbPicture picture = Posterized(Scene(33, 21));
    const std::string header = "P6\n33 21\n255\n";
    Bytes ppm(header.size() + picture.pixels.size());
    std::memcpy(ppm.data(), header.data(), header.size());
    std::memcpy(ppm.data() + header.size(), picture.pixels.data(), picture.pixels.size());
    // Rows in order with the colour map sorted, or interlaced.
    for (const char* option : {"-sort", "-interlace"}) {
        SCOPED_TRACE(option);
        // pamtogif writes to its standard output.
        const Bytes gif = RunEncoder({"sh", "-c", "pamtogif \"$0\" \"$1\" > \"$2\"", option, "{in}", "{out}"}, ppm,
                                     "in.ppm", "out.gif");
        ASSERT_EQ(Load(gif), 1);
        EXPECT_EQ(MeanDifference(image_, picture), 0.0);
    }
}

// The screen is black wherever the frame does not reach; a frame reaching
// past the screen's edge is cut there.
TEST_F(GifReader, FrameIsDrawnAtItsPlaceOnABlackScreen)
{
    const RgbPicture picture = Posterized(Scene(9, 7));
    struct Case {
        int left, top;
    };
    for (const Case& c : {Case{5, 4}, Case{0, 0}, Case{16, 12}, Case{20, 0}}) {
        SCOPED_TRACE(std::to_string(c.left) + "," + std::to_string(c.top));
        GifLayout layout = OneFrame(picture, 21, 15, false, false);
        layout.frames[0].left = c.left;
        layout.frames[0].top = c.top;
        ASSERT_EQ(Load(EncodeGif(layout)), 1);
        EXPECT_EQ(MeanDifference(image_, OnBlack(picture, 21, 15, c.left, c.top)), 0.0);
    }
}

TEST_F(GifReader, TransparentIndexStaysBlack)
{
    GifLayout layout;
    layout.screenWidth = 4;
    layout.screenHeight = 2;
    layout.globalMap = {10, 20, 30, 200, 150, 100, 0, 0, 255, 1, 2, 3};
    GifFrame frame;
    frame.width = 4;
    frame.height = 2;
    frame.indices = {0, 1, 2, 1, 1, 1, 0, 2};
    layout.frames = {frame};
    const auto expected = [](bool transparent) {
        const std::uint8_t one = transparent ? 0 : 1;
        RgbPicture picture{4, 2, {}};
        const std::uint8_t colours[3][3] = {{10, 20, 30}, {200, 150, 100}, {0, 0, 255}};
        for (const int index : {0, 1, 2, 1, 1, 1, 0, 2}) {
            for (int c = 0; c < 3; ++c) {
                picture.pixels.push_back(index == 1 ? static_cast<std::uint8_t>(colours[1][c] * one)
                                                    : colours[index][c]);
            }
        }
        return picture;
    };
    struct Case {
        const char* why;
        int transparent;
        RgbPicture picture;
    };
    const Case cases[] = {
        {"index 1 transparent", 1, expected(true)},
        {"no Graphics Control Extension", -1, expected(false)},
        {"an index no pixel has", 3, expected(false)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        layout.frames[0].transparent = c.transparent;
        ASSERT_EQ(Load(EncodeGif(layout)), 1);
        EXPECT_EQ(MeanDifference(image_, c.picture), 0.0);
    }
}

// Later frames are neither drawn nor read: one that is cut short or
// damaged leaves the first frame as it is.
TEST_F(GifReader, AnimationShowsItsFirstFrameOnly)
{
    const RgbPicture first = Posterized(Scene(24, 18, 0));
    const RgbPicture second = Posterized(Scene(24, 18, 1));
    GifLayout layout = OneFrame(first, 24, 18, true, false);
    GifFrame next = GifFrameOf(second);
    next.transparent = 0;
    layout.frames.push_back(next);
    const Bytes file = EncodeGif(layout);
    ASSERT_EQ(Load(file), 1);
    EXPECT_EQ(MeanDifference(image_, first), 0.0);
    ASSERT_GT(MeanDifference(image_, second), 40.0) << "the two frames must differ";

    // Cut inside the second frame's data (over 40 bytes of its 432
    // pixels' codes).
    ASSERT_EQ(Load(Truncated(file, file.size() - 40)), 1);
    EXPECT_EQ(MeanDifference(image_, first), 0.0);
}

// A frame that ends early or is damaged fails wherever it is cut, and the
// image is left empty.
TEST_F(GifReader, DamagedFilesFail)
{
    const Bytes file = EncodeGif(OneFrame(Posterized(Scene(30, 20)), 30, 20, false, false));
    const std::size_t frameAt = FirstGifFrameAt(file);
    ASSERT_GT(frameAt, 0u);
    struct Case {
        std::string why;
        Bytes file;
    };
    std::vector<Case> cases;
    for (const std::size_t at : {std::size_t{0}, std::size_t{3}, std::size_t{6}, std::size_t{12}, std::size_t{100},
                                 frameAt, frameAt + 5, frameAt + 10, frameAt + 12, file.size() / 2,
                                 file.size() - 20, file.size() - 2}) {
        cases.push_back({"cut at " + std::to_string(at), Truncated(file, at)});
    }
    Bytes separator = file;
    separator[frameAt] = 0x00;  // neither ',' nor '!' nor ';'
    cases.push_back({"unknown record type", separator});
    Bytes trailerFirst = file;
    trailerFirst[frameAt] = ';';
    cases.push_back({"trailer before any frame", trailerFirst});
    Bytes codeSize = file;
    codeSize[frameAt + 10] = 12;  // the LZW minimum code size, at most 8
    cases.push_back({"LZW code size 12", codeSize});
    Bytes blockLength = file;
    blockLength[frameAt + 11] = 0xFF;  // the first data block runs past the end
    blockLength.resize(frameAt + 200);
    cases.push_back({"data block longer than the file", blockLength});
    Bytes signature = file;
    signature[1] = 'X';
    cases.push_back({"no GIF signature", signature});

    // Hand-built: a 4 x 4 frame whose LZW data (2-bit codes) is a clear
    // code and then the end code: 16 pixels promised, none given.
    GifLayout small;
    small.screenWidth = 4;
    small.screenHeight = 4;
    small.globalMap = {0, 0, 0, 255, 255, 255, 255, 0, 0, 0, 0, 255};
    GifFrame frame;
    frame.width = frame.height = 4;
    frame.indices = Bytes(16, 1);
    small.frames = {frame};
    Bytes early = EncodeGif(small);
    const std::size_t smallAt = FirstGifFrameAt(early);
    early.resize(smallAt + 10);
    early.insert(early.end(), {2, 1, 0x2C, 0, ';'});  // clear (100), end (101), 3 bits a code
    cases.push_back({"LZW end code before the last pixel", early});
    Bytes noMap = EncodeGif(small);
    noMap[10] &= 0x7F;  // the global map flag off, its bytes then read as records
    noMap.erase(noMap.begin() + 13, noMap.begin() + 13 + 12);
    cases.push_back({"no colour map at all", noMap});

    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        image_.Create(2, 2, 24);
        EXPECT_EQ(Load(c.file), 0);
        EXPECT_EQ(image_.Storage(), nullptr) << "a failed read left an image";
    }
}

// A one-pixel frame on a screen of the size given in the descriptor.
Bytes OnePixelOnScreen(int width, int height)
{
    GifLayout layout;
    layout.screenWidth = 4;
    layout.screenHeight = 4;
    layout.globalMap = {0, 0, 0, 255, 255, 255};
    GifFrame frame;
    frame.indices = {1};
    layout.frames = {frame};
    Bytes file = EncodeGif(layout);
    file[6] = static_cast<std::uint8_t>(width);
    file[7] = static_cast<std::uint8_t>(width >> 8);
    file[8] = static_cast<std::uint8_t>(height);
    file[9] = static_cast<std::uint8_t>(height >> 8);
    return file;
}

// Screen and frame sizes beyond the pixel limit are refused from the
// descriptors, before the canvas or a line buffer is allocated.
TEST_F(GifReader, SizesBeyondTheLimitAreRefusedFromTheHeader)
{
    Bytes hugeFrame = OnePixelOnScreen(4, 4);
    const std::size_t frameAt = FirstGifFrameAt(hugeFrame);
    ASSERT_GT(frameAt, 0u);
    for (const std::size_t at : {frameAt + 5, frameAt + 6, frameAt + 7, frameAt + 8}) {
        hugeFrame[at] = 0xFF;  // a 65535 x 65535 frame
    }
    struct Case {
        const char* why;
        Bytes file;
    };
    const Case cases[] = {
        {"65535 x 65535 screen", OnePixelOnScreen(65535, 65535)},
        {"8001 x 8000 screen", OnePixelOnScreen(8001, 8000)},
        {"0 x 0 screen", OnePixelOnScreen(0, 0)},
        {"65535 x 65535 frame on a 4 x 4 screen", hugeFrame},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(Load(c.file), 0);
        EXPECT_EQ(image_.Storage(), nullptr);
    }
}

TEST_F(GifReader, ScreenAtTheLimitLoads)
{
    ASSERT_EQ(Load(OnePixelOnScreen(8000, 8000)), 1);
    EXPECT_EQ(image_.Width(), 8000);
    EXPECT_EQ(image_.Height(), 8000);
    int r = 0, g = 0, b = 0;
    image_.GetPixel24(0, 0, r, g, b);
    EXPECT_EQ(r + g + b, 3 * 255);
    image_.GetPixel24(7999, 7999, r, g, b);
    EXPECT_EQ(r + g + b, 0);
}

TEST_F(GifReader, SizeIsTheScreenSize)
{
    GifLayout layout = OneFrame(Posterized(Scene(9, 7)), 300, 200, false, false);
    std::int32_t width = 0, height = 0;
    ASSERT_EQ(SizeThrough(ReadGifSize, EncodeGif(layout), width, height), 1);
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 200);
    EXPECT_EQ(SizeThrough(ReadGifSize, Bytes(40, 'G'), width, height), 0);
    EXPECT_EQ(SizeThrough(ReadGifSize, Truncated(EncodeGif(layout), 8), width, height), 0);
}

}  // namespace
