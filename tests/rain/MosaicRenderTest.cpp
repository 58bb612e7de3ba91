// The headless renderer's engine in this process: the PNG it writes holds
// every pixel of the reveal cycle's canvas once the reveal has passed, on
// one thread and on several, packed as the rows come in or anew with another
// packing, also in a face whose glyphs reach past their
// cells (where the order of the cells' drawings decides what shows); and a
// photo that cannot be read is reported as such.
#include "rain/MosaicRender.h"

#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"
#include "support/WorkerThreads.h"

#include "TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <utility>

namespace {

const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";
const std::string kAstronaut = std::string(MOSAIRA_SAMPLE_DIR) + "/astronaut.png";
const char* const kWideFace = "DejaVu Sans";

// The mosaic as the renderer writes it, read back: packed as its rows come
// in, or packed anew with another packing when one is given.
bool Render(const MosaicRequest& request, const std::string& path, ColorImage& picture,
            const PngPacking* other = nullptr)
{
    MosaicPicture mosaic;
    if (mosaic.Prepare(request) != MosaicOutcome::Written) {
        return false;
    }
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) {
        return false;
    }
    const int written = other != nullptr ? mosaic.WritePackedAnew(file, *other) : mosaic.Write(file);
    std::fclose(file);
    return written == 1 && LoadPng(path.c_str(), &picture) == 1;
}

struct RenderCase {
    const char* why;
    std::string photo;
    int width, height;
    std::uint32_t seed;
    const char* face;
    bool fit;
};

// The cycle run until its reveal has passed, then the renderer on one
// thread and on four: every pixel of the file is the canvas's.
void ExpectThePictureIsTheCyclesCanvas(const RenderCase& c, TempFolder& folder)
{
    SCOPED_TRACE(c.why);
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(1, 1024);
    ASSERT_NE(engine->imageCatalogue.Add(c.photo.c_str()), 0u);
    engine->stampFace = c.face;
    engine->fitPhotos = c.fit;
    engine->allFormats = true;
    Surface surface(c.width, c.height, PixelFormat::Xrgb32);
    StartRain(*engine, kModeSaver, c.width, c.height, c.seed);
    engine->presentMode = PresentMode::Straightforward;
    do {
        FrameStep(&surface, *engine, kModeSaver, static_cast<std::int16_t>(c.width),
                  static_cast<std::int16_t>(c.height));
    } while (engine->phase == 1);

    PngPacking other;
    other.level = 6;
    other.strategy = 0;
    other.filter = 4;
    for (const auto& [threads, packing] : {std::pair<int, const PngPacking*>(1, nullptr), {4, nullptr}, {4, &other}}) {
        SCOPED_TRACE(testing::Message() << threads << " threads" << (packing != nullptr ? ", packed anew" : ""));
        SetWorkerThreads(threads);
        MosaicRequest request;
        request.sjisPath = c.photo.c_str();
        request.width = c.width;
        request.height = c.height;
        request.seed = c.seed;
        request.fit = c.fit;
        request.stampFace = c.face;
        ColorImage picture;
        ASSERT_TRUE(Render(request, folder.File("mosaic.png"), picture, packing));
        ASSERT_EQ(picture.Width(), c.width);
        ASSERT_EQ(picture.Height(), c.height);
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                int r = 0, g = 0, b = 0;
                engine->canvas.GetPixel24(x, y, r, g, b);
                const std::uint8_t* entry = picture.PaletteStorage() + 4 * *picture.PixelAddress8(x, y);
                ASSERT_EQ(entry[2], r) << x << "," << y;
                ASSERT_EQ(entry[1], g) << x << "," << y;
                ASSERT_EQ(entry[0], b) << x << "," << y;
            }
        }
    }
    SetWorkerThreads(1);
    StopRain(*engine);
}

TEST(MosaicRender, ThePictureIsTheCyclesCanvasOnAnyThreads)
{
    const RenderCase cases[] = {
        {"the photo smaller than the window", kCoffee, 203, 150, 7, kGothicFace, false},
        {"the photo larger than the window", kAstronaut, 250, 181, 2, kGothicFace, false},
        {"fitted", kAstronaut, 250, 181, 3, kGothicFace, true},
    };
    TempFolder folder;
    for (const RenderCase& c : cases) {
        ExpectThePictureIsTheCyclesCanvas(c, folder);
    }
}

// Where a glyph's ink reaches past its cell, what shows there depends on
// the order in which neighbouring cells were drawn.
TEST(MosaicRender, InkPastTheCellsShowsAsTheCycleDrewIt)
{
    // The wide face's capitals reach past the cell.
    ColorImage probe;
    ASSERT_TRUE(probe.Create(60, 40, 24));
    StampText(probe, 25, 12, kCellWidth, kCellHeight, 0, "W", 255, 255, 255, kWideFace);
    int outside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            int r = 0, g = 0, b = 0;
            probe.GetPixel24(x, y, r, g, b);
            const bool inCell = x >= 24 && x < 24 + kCellWidth && y >= 12 && y < 12 + kCellHeight;
            outside += r != 0 && !inCell ? 1 : 0;
        }
    }
    ASSERT_GT(outside, 0) << "the wide face's ink stays in the cell: the test would prove less";

    const RenderCase cases[] = {
        {"the photo smaller than the window", kCoffee, 203, 150, 7, kWideFace, false},
        {"the photo larger than the window", kAstronaut, 250, 181, 2, kWideFace, false},
        {"fitted", kAstronaut, 250, 181, 3, kWideFace, true},
    };
    TempFolder folder;
    for (const RenderCase& c : cases) {
        ExpectThePictureIsTheCyclesCanvas(c, folder);
    }
}

TEST(MosaicRender, APhotoThatCannotBeReadIsReported)
{
    TempFolder folder;
    const std::string notJpeg = folder.Write("broken.jpg", std::string("\xFF\xD8\xFF\xE0 not really", 16));
    const std::string missing = folder.File("missing.png");
    for (const std::string& path : {notJpeg, missing}) {
        SCOPED_TRACE(path);
        MosaicRequest request;
        request.sjisPath = path.c_str();
        request.width = 64;
        request.height = 48;
        MosaicPicture mosaic;
        EXPECT_EQ(mosaic.Prepare(request), MosaicOutcome::PhotoUnreadable);
    }
}

}  // namespace
