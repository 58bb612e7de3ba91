// Presenting on and capturing from Surfaces of each pixel format, the black
// fill, cell geometry and the preview painter.
#include "rain/FrameDriver.h"

#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/UniformRandom.h"
#include "rain/simd/PixelRows.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <map>
#include <random>
#include <vector>

namespace {

// The channels start at -1, so a read that sets nothing gives {-1, -1, -1}, which matches no
// colour a test expects.
std::array<int, 3> Pixel(const ColorImage& image, int x, int y)
{
    int r = -1, g = -1, b = -1;
    image.GetPixel24(x, y, r, g, b);
    return {r, g, b};
}

// Replaces the image with a 24-bit one of the given size and fills it from a seeded generator, so
// a failing pixel fails again on the next run. C++ leaves the order in which the three random()
// arguments are evaluated open, so which draw lands in which channel may differ between compilers.
// Expected colours must therefore be read back from the image, as the tests here do, and not
// written down as constants.
void FillNoise(ColorImage& image, int width, int height, unsigned seed)
{
    image.Create(width, height, 24);
    std::mt19937 random(seed);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            image.SetPixel24(x, y, static_cast<int>(random() & 0xFF), static_cast<int>(random() & 0xFF),
                             static_cast<int>(random() & 0xFF));
        }
    }
}

// Cells are 12 pixels wide and 16 high, and a partly covered cell counts as a whole one. 1024 / 12
// is 85.3 and gives 86 columns, while 768 / 16 is exactly 48 rows. One pixel more than a cell each
// way, 13 x 17, already needs 2 x 2.
TEST(CellGeometry, CellsCoverTheWindow)
{
    struct Case {
        int width, height, columns, rows;
    };
    for (const Case c : {Case{1024, 768, 86, 48}, Case{1280, 1024, 107, 64}, Case{152, 112, 13, 7}, Case{1, 1, 1, 1},
                         Case{12, 16, 1, 1}, Case{13, 17, 2, 2}}) {
        EXPECT_EQ(CellColumns(c.width), c.columns) << c.width;
        EXPECT_EQ(CellRows(c.height), c.rows) << c.height;
    }
}

TEST(PresentAndCapture, ExactRoundTripOn32And24BitSurfaces)
{
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Bgr24}) {
        SCOPED_TRACE(BitsPerPixel(format));
        ColorImage picture;
        FillNoise(picture, 37, 23, 5);
        Surface surface(37, 23, format);
        PresentImage(&surface, picture, 0, 0, 37, 23);
        ColorImage canvas;
        ASSERT_EQ(CaptureWindow(&surface, &canvas, 37, 23), 1);
        ASSERT_EQ(canvas.Depth(), 24);
        for (int y = 0; y < 23; ++y) {
            // Compares the 111 bytes of pixels only. A row's padding is not part of the picture
            // and may differ between the two images.
            ASSERT_EQ(std::memcmp(canvas.RowAddress(y), picture.RowAddress(y), 37 * 3), 0) << y;
        }
    }
}

// The canvas stores its rows bottom up while the surface stores them top down. With three rows,
// the window's row 0 must land at storage offset 2 * Stride() and its row 2 at offset 0. Pixel
// bytes run blue, green, red in both, which is why red is byte 2 on each side.
TEST(PresentAndCapture, TopRowOfTheWindowIsTheLastStoredRow)
{
    Surface surface(4, 3, PixelFormat::Xrgb32);
    surface.Row(0)[0] = 7;    // blue of the window's top-left pixel
    surface.Row(2)[2] = 9;    // red of the bottom-left pixel
    ColorImage canvas;
    ASSERT_EQ(CaptureWindow(&surface, &canvas, 4, 3), 1);
    EXPECT_EQ(canvas.Storage()[2 * canvas.Stride()], 7);
    EXPECT_EQ(canvas.Storage()[2], 9);
}

TEST(PresentAndCapture, SixteenBitWordsReadAs565)
{
    struct Case {
        std::uint16_t word;
        std::array<int, 3> rgb;
    };
    // Each field is shifted up to eight bits and its low bits stay zero, so full white reads as
    // 248, 252, 248 and not 255. 0x8410 holds red 16, green 32 and blue 16: 16 * 8, 32 * 4 and 16
    // * 8 all give 128.
    const Case cases[] = {{0xFFFF, {248, 252, 248}}, {0xF800, {248, 0, 0}}, {0x07E0, {0, 252, 0}},
                          {0x001F, {0, 0, 248}},     {0x0000, {0, 0, 0}},   {0x8410, {128, 128, 128}}};
    Surface surface(static_cast<int>(std::size(cases)), 1, PixelFormat::Rgb565);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        // The low byte goes first, whatever the byte order of the machine running the test.
        surface.Row(0)[2 * i] = static_cast<std::uint8_t>(cases[i].word);
        surface.Row(0)[2 * i + 1] = static_cast<std::uint8_t>(cases[i].word >> 8);
    }
    ColorImage canvas;
    ASSERT_EQ(CaptureWindow(&surface, &canvas, surface.Width(), 1), 1);
    for (int i = 0; i < static_cast<int>(std::size(cases)); ++i) {
        EXPECT_EQ(Pixel(canvas, i, 0), cases[i].rgb) << std::hex << cases[i].word;
    }
}

// Going to 16 bits cuts the low bits off without rounding or dithering: three of red and blue, two
// of green. A red of 0xAB comes back as 0xA8. The picture fills the whole surface, so each pixel
// can be checked by masking its source.
TEST(PresentAndCapture, SixteenBitRoundTripKeepsTheHighBits)
{
    ColorImage picture;
    FillNoise(picture, 19, 11, 9);
    Surface surface(19, 11, PixelFormat::Rgb565);
    PresentImage(&surface, picture, 0, 0, 19, 11);
    ColorImage canvas;
    ASSERT_EQ(CaptureWindow(&surface, &canvas, 19, 11), 1);
    for (int y = 0; y < 11; ++y) {
        for (int x = 0; x < 19; ++x) {
            const auto in = Pixel(picture, x, y);
            ASSERT_EQ(Pixel(canvas, x, y), (std::array<int, 3>{in[0] & 0xF8, in[1] & 0xFC, in[2] & 0xF8}))
                << x << "," << y;
        }
    }
}

TEST(PresentAndCapture, APhotoIsClippedToTheWindow)
{
    struct Case {
        const char* why;
        int photoWidth, photoHeight, x, y;
    };
    // x and y place the photo's top-left corner in the 20 x 14 window. At -3, -2 the window's
    // corner shows photo pixel 3, 2. At 15, 10 only the photo's first 5 columns and 4 rows are
    // visible. At -20 a photo 6 wide ends before column 0, and the window stays black.
    const Case cases[] = {
        {"larger than the window, centred", 27, 19, -3, -2},
        {"smaller, centred", 9, 5, 5, 4},
        {"hanging off the bottom right", 10, 10, 15, 10},
        {"entirely outside", 6, 6, -20, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ColorImage photo;
        FillNoise(photo, c.photoWidth, c.photoHeight, 11);
        // A new surface is black, so the pixels around the photo are expected to be 0 without a
        // fill first.
        Surface surface(20, 14, PixelFormat::Xrgb32);
        PresentImage(&surface, photo, c.x, c.y, c.photoWidth, c.photoHeight);
        ColorImage canvas;
        ASSERT_EQ(CaptureWindow(&surface, &canvas, 20, 14), 1);
        for (int y = 0; y < 14; ++y) {
            for (int x = 0; x < 20; ++x) {
                const int px = x - c.x, py = y - c.y;
                const bool inside = px >= 0 && px < c.photoWidth && py >= 0 && py < c.photoHeight;
                const std::array<int, 3> expected = inside ? Pixel(photo, px, py) : std::array<int, 3>{0, 0, 0};
                ASSERT_EQ(Pixel(canvas, x, y), expected) << x << "," << y;
            }
        }
    }
}

TEST(PresentAndCapture, NothingIsPresentedFromAnImageThatIsNot24Bit)
{
    ColorImage grey;
    grey.Create(4, 4, 8);
    // White source bytes would show up on the black surface if any of them were copied.
    std::memset(grey.Storage(), 0xFF, static_cast<std::size_t>(grey.Stride()) * 4);
    Surface surface(4, 4, PixelFormat::Xrgb32);
    PresentImage(&surface, grey, 0, 0, 4, 4);
    ColorImage empty;
    PresentImage(&surface, empty, 0, 0, 4, 4);
    PresentImage(nullptr, grey, 0, 0, 4, 4);
    for (int y = 0; y < 4; ++y) {
        for (int i = 0; i < 16; ++i) {
            ASSERT_EQ(surface.Row(y)[i], 0);
        }
    }
}

// A refused capture returns 0 before it touches the canvas. The canvas is 5 x 5 while the requests
// are mostly 8 x 8, so one recreated too early would show in its width, and one merely overwritten
// would show in the marked pixel.
TEST(PresentAndCapture, FailedCaptureLeavesTheCanvasAlone)
{
    Surface unusable(8, 8, PixelFormat::Unusable);
    Surface usable(8, 8, PixelFormat::Xrgb32);
    struct Case {
        const char* why;
        const Surface* surface;
        int width, height;
    };
    const Case cases[] = {
        {"a palette display", &unusable, 8, 8},
        {"no surface", nullptr, 8, 8},
        {"zero width", &usable, 0, 8},
        {"zero height", &usable, 8, 0},
        {"negative width", &usable, -1, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        ColorImage canvas;
        canvas.Create(5, 5, 24);
        canvas.SetPixel24(2, 2, 1, 2, 3);
        EXPECT_EQ(CaptureWindow(c.surface, &canvas, c.width, c.height), 0);
        EXPECT_EQ(canvas.Width(), 5);
        EXPECT_EQ(Pixel(canvas, 2, 2), (std::array<int, 3>{1, 2, 3}));
    }
    EXPECT_EQ(CaptureWindow(&usable, nullptr, 8, 8), 0);
}

// The size asked for may exceed the surface. The canvas then takes the full 6 x 5, and column 4
// onwards and row 4, which have no surface pixels behind them, are black. Pixel 3, 3 is the last
// one really read.
TEST(PresentAndCapture, CaptureBeyondTheSurfaceReadsBlack)
{
    Surface surface(4, 4, PixelFormat::Xrgb32);
    std::memset(surface.Pixels(), 0xFF, static_cast<std::size_t>(surface.Stride()) * 4);
    ColorImage canvas;
    ASSERT_EQ(CaptureWindow(&surface, &canvas, 6, 5), 1);
    EXPECT_EQ(Pixel(canvas, 3, 3), (std::array<int, 3>{255, 255, 255}));
    EXPECT_EQ(Pixel(canvas, 4, 0), (std::array<int, 3>{0, 0, 0}));
    EXPECT_EQ(Pixel(canvas, 0, 4), (std::array<int, 3>{0, 0, 0}));
}

TEST(FillWindowBlack, ClearsTheRectangleOnly)
{
    Surface surface(6, 4, PixelFormat::Rgb565);
    std::memset(surface.Pixels(), 0xFF, static_cast<std::size_t>(surface.Stride()) * 4);
    FillWindowBlack(&surface, 4, 3);
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 6; ++x) {
            const bool cleared = x < 4 && y < 3;
            // Pixels are two bytes wide here, so 2 * x is the low byte of pixel x. Columns 4 and 5
            // and row 3 must keep their 0xFF.
            EXPECT_EQ(surface.Row(y)[2 * x], cleared ? 0 : 0xFF) << x << "," << y;
        }
    }
}

// Replays the preview's draws: per cell, the level and then the byte.
struct PreviewCell {
    // The green channel of the cell's ink; red and blue are fixed at 20.
    int level;
    // The character code drawn in the cell, 0 to 255.
    int byte;
};
// Must consume the generator exactly as PaintPreview does: two draws per cell, level before byte,
// cells row by row from the left. One draw more, fewer or swapped would shift every later cell. It
// also reseeds the shared generator and leaves it advanced, so a caller has to seed again before
// painting.
std::vector<PreviewCell> ReplayPreview(std::uint32_t seed, int cells)
{
    SeedUniformRandom(seed);
    std::vector<PreviewCell> draws;
    for (int i = 0; i < cells; ++i) {
        const int k = static_cast<int>(std::trunc(5 * UniformRandom()));
        // k runs from 0 to 4 and gives 255, 63, 127, 191 and 255. For k = 0 the value is -1, which
        // the mask turns into 255, so 255 comes up for two of the five values.
        const int level = (64 * k - 1) & 0xFF;
        draws.push_back({level, static_cast<int>(std::trunc(256 * UniformRandom()))});
    }
    return draws;
}

TEST(PaintPreview, EveryCellShowsItsDrawnLevelOnBlack)
{
    constexpr int kWidth = 600, kHeight = 400;  // 50 x 25 cells
    constexpr std::uint32_t kSeed = 4242;
    // Both sizes are whole multiples of the cell, so the pixel loops below stay inside the canvas
    // for all 1250 cells.
    const int columns = CellColumns(kWidth), rows = CellRows(kHeight);
    const std::vector<PreviewCell> expected = ReplayPreview(kSeed, columns * rows);

    Surface surface(kWidth, kHeight, PixelFormat::Xrgb32);
    ColorImage canvas;
    canvas.Create(kWidth, kHeight, 24);
    // FillRect takes its far corner as included, hence the - 1. The colour is neither black nor a
    // possible ink, so a pixel left unpainted fails the colour check below.
    canvas.FillRect(0, 0, kWidth - 1, kHeight - 1, 200, 0, 200);  // no magenta may survive
    // ReplayPreview has used up draws from the same generator; seeding again puts the painter at
    // the start of the same sequence.
    SeedUniformRandom(kSeed);
    PaintPreview(&surface, canvas, kWidth, kHeight);

    std::map<int, int> levelsSeen;
    int inkedCells = 0;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const PreviewCell& cell = expected[static_cast<std::size_t>(r) * columns + c];
            bool inked = false;
            for (int y = 16 * r; y < 16 * r + 16; ++y) {
                for (int x = 12 * c; x < 12 * c + 12; ++x) {
                    const auto p = Pixel(canvas, x, y);
                    if (p == std::array<int, 3>{0, 0, 0}) {
                        continue;
                    }
                    // Ink is one flat colour per cell. A blended edge pixel, or a glyph reaching
                    // into a neighbour with another level, would fail here.
                    ASSERT_EQ(p, (std::array<int, 3>{20, cell.level, 20})) << "cell " << c << "," << r;
                    inked = true;
                }
            }
            // Only these two codes are required to be blank. Other codes may have no visible glyph
            // either, so the reverse is not asserted, and the count after the loops asks merely
            // for more than 416 inked cells of 1250.
            if (cell.byte == 0 || cell.byte == ' ') {
                EXPECT_FALSE(inked) << "cell " << c << "," << r;
            }
            if (inked) {
                ++inkedCells;
                ++levelsSeen[cell.level];
            }
        }
    }
    EXPECT_GT(inkedCells, columns * rows / 3);
    for (const auto& [level, count] : levelsSeen) {
        EXPECT_TRUE(level == 63 || level == 127 || level == 191 || level == 255) << level;
    }
    // The canvas was captured back from the window, which shows it.
    ColorImage shown;
    ASSERT_EQ(CaptureWindow(&surface, &shown, kWidth, kHeight), 1);
    for (int y = 0; y < kHeight; y += 7) {
        ASSERT_EQ(std::memcmp(shown.RowAddress(y), canvas.RowAddress(y), kWidth * 3), 0) << y;
    }
}

TEST(PaintPreview, LevelsComeOutFortyAndTwentyPercent)
{
    const std::vector<PreviewCell> draws = ReplayPreview(777, 200000);
    std::map<int, int> counts;
    for (const PreviewCell& cell : draws) {
        ++counts[cell.level];
    }
    ASSERT_EQ(counts.size(), 4u);
    const double n = static_cast<double>(draws.size());
    EXPECT_NEAR(counts[255] / n, 0.4, 0.01);
    for (int level : {63, 127, 191}) {
        EXPECT_NEAR(counts[level] / n, 0.2, 0.01) << level;
    }
}

}  // namespace

namespace {

// The conversion picked at run time, the SSSE3 form and the portable form must agree on every
// output byte, the unused fourth one included. The short widths reach the leftover pixels that a
// vector loop cannot take in whole blocks. At width 0 the input vector is empty and its data() may
// be null, so the conversions must not read from it.
TEST(PresentAndCapture, EveryRowConversionGivesTheSameBytes)
{
    std::mt19937 random(23);
    for (int pixels : {0, 1, 4, 5, 6, 7, 10, 33, 1920}) {
        std::vector<std::uint8_t> in(static_cast<std::size_t>(pixels) * 3);
        for (auto& byte : in) {
            byte = static_cast<std::uint8_t>(random());
        }
        // Each 3-byte pixel becomes 4 bytes. The 8 extra bytes keep the 0xEE pattern and reveal a
        // write past the end; comparing whole vectors extends that check to the other two forms.
        std::vector<std::uint8_t> fast(static_cast<std::size_t>(pixels) * 4 + 8, 0xEE);
        std::vector<std::uint8_t> plain(fast.size(), 0xEE);
        SelectedBgrToXrgb()(in.data(), fast.data(), pixels);
        BgrToXrgbSsse3(in.data(), plain.data(), pixels);  // where SSSE3 is missing this is the plain form
        EXPECT_EQ(fast, plain) << pixels;
        BgrToXrgbPortable(in.data(), plain.data(), pixels);
        EXPECT_EQ(fast, plain) << pixels;
        // Nothing is written past the row.
        for (std::size_t i = static_cast<std::size_t>(pixels) * 4; i < fast.size(); ++i) {
            ASSERT_EQ(fast[i], 0xEE);
        }
    }
}

TEST(PresentAndCapture, PresentingRegionsAfterAWholeFrameEqualsAWholePresentation)
{
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Rgb565, PixelFormat::Bgr24}) {
        SCOPED_TRACE(BitsPerPixel(format));
        ColorImage canvas;
        FillNoise(canvas, 50, 37, 31);
        Surface whole(50, 37, format), regions(50, 37, format);
        // The whole frame has to come first, since the region calls below refresh only their own
        // cells and everything else must already match.
        PresentImage(&regions, canvas, 0, 0, 50, 37);
        // Change some cells, also ones hanging over the edges, and present
        // only those.
        const int cells[][2] = {{0, 0}, {12, 16}, {48, 32}, {-6, 10}, {30, 30}};
        for (const auto& cell : cells) {
            // The corners are inclusive, so + 11 and + 15 cover the same 12 x 16 pixels that the
            // region call names by size. The cell at 48, 32 has just 2 columns and 5 rows inside
            // the 50 x 37 canvas, and the one at -6 shows its right half.
            canvas.FillRect(cell[0], cell[1], cell[0] + 11, cell[1] + 15, 7, 200, 90);
            PresentImageRegion(&regions, canvas, cell[0], cell[1], 12, 16);
        }
        PresentImage(&whole, canvas, 0, 0, 50, 37);
        for (int y = 0; y < 37; ++y) {
            // Compares the full stride. For Bgr24 that includes 2 padding bytes after the 150
            // bytes of pixels; they are zero in both new surfaces and presenting must leave them
            // equal.
            ASSERT_EQ(std::memcmp(whole.Row(y), regions.Row(y), static_cast<std::size_t>(whole.Stride())), 0) << y;
        }
    }
}

}  // namespace

namespace {

// Joins the pixel bytes of all rows in order of y and leaves the padding out, so canvases can be
// compared by content. It takes 3 bytes per pixel, so the canvas must be 24-bit.
std::vector<std::uint8_t> CanvasRows(const ColorImage& canvas)
{
    std::vector<std::uint8_t> bytes;
    for (int y = 0; y < canvas.Height(); ++y) {
        const std::uint8_t* row = canvas.RowAddress(y);
        bytes.insert(bytes.end(), row, row + 3 * canvas.Width());
    }
    return bytes;
}

}  // namespace

// The headless load: the canvas made straight from the photo must be the one
// the black fill, the presentation and the capture leave, on either lossless
// surface, for photos smaller and larger than the window, offsets that are
// odd and negative, and photos clipped on every side.
TEST(ComposeCanvas, EqualsPresentingAndCapturingTheWindow)
{
    struct Case {
        int photoWidth, photoHeight, x, y, width, height;
    };
    // 40 x 30 at -5, -7 overhangs all four sides. 7 x 5 at -6, -4 leaves one visible pixel, the
    // photo's last, in the window's corner. 9 x 9 at 40, 2 lies wholly to the right, and 9 x 9 at
    // 2, -9 ends exactly at the top edge; both must give an all-black canvas.
    const Case cases[] = {
        {20, 10, 5, 3, 31, 17},   {31, 17, 0, 0, 31, 17},     {40, 30, -5, -7, 31, 17}, {7, 5, 28, 14, 31, 17},
        {7, 5, -6, -4, 31, 17},   {9, 9, 40, 2, 31, 17},      {9, 9, 2, -9, 31, 17},    {1, 1, 0, 16, 1, 17},
        {64, 3, -17, 8, 33, 12},  {13, 40, 10, -14, 35, 12},
    };
    for (const Case& c : cases) {
        for (const PixelFormat format : {PixelFormat::Bgr24, PixelFormat::Xrgb32}) {
            SCOPED_TRACE(testing::Message() << c.photoWidth << "x" << c.photoHeight << " at " << c.x << "," << c.y
                                            << " in " << c.width << "x" << c.height << " format "
                                            << static_cast<int>(format));
            ColorImage photo;
            // The seed may be negative before the cast, as -162 for the offset -5, -7; conversion
            // to unsigned wraps in a defined way, so it stays repeatable.
            FillNoise(photo, c.photoWidth, c.photoHeight, static_cast<unsigned>(c.x * 31 + c.y));
            Surface surface(c.width, c.height, format);
            ASSERT_NE(surface.Pixels(), nullptr);
            // A new surface is already black. Dirtying it first makes the reference depend on the
            // black fill, which must run before the photo is presented or it would wipe it out.
            std::memset(surface.Pixels(), 0x5A, static_cast<std::size_t>(surface.Stride()) * c.height);
            ColorImage captured;
            FillWindowBlack(&surface, c.width, c.height);
            PresentImage(&surface, photo, c.x, c.y, c.photoWidth, c.photoHeight);
            ASSERT_EQ(CaptureWindow(&surface, &captured, c.width, c.height), 1);

            ColorImage composed;
            FillNoise(composed, 5, 5, 1);  // an old canvas of another size goes
            ASSERT_EQ(ComposeCanvas(photo, &composed, c.x, c.y, c.width, c.height), 1);
            ASSERT_EQ(composed.Width(), c.width);
            ASSERT_EQ(composed.Height(), c.height);
            ASSERT_EQ(composed.Depth(), 24);
            EXPECT_EQ(CanvasRows(composed), CanvasRows(captured));
            // An old canvas of the same size is reused: every byte of it,
            // the rows' padding too, ends as in a canvas made anew.
            ColorImage reused;
            FillNoise(reused, c.width, c.height, 2);
            const std::size_t bytes = static_cast<std::size_t>(reused.Stride()) * c.height;
            std::memset(reused.Storage(), 0x5A, bytes);
            ASSERT_EQ(ComposeCanvas(photo, &reused, c.x, c.y, c.width, c.height), 1);
            // Equal strides are required before the memcmp, because the byte count comes from the
            // reused canvas and is applied to both buffers.
            ASSERT_EQ(reused.Stride(), composed.Stride());
            EXPECT_EQ(std::memcmp(reused.Storage(), composed.Storage(), bytes), 0);
        }
    }
}

// Each refusal returns 0: an empty or negative size, a photo that is not 24-bit, and a missing
// canvas. The canvas is compared once at the end, so it must have come through all of the calls
// unchanged.
TEST(ComposeCanvas, RefusesWhatThePresentationWouldNotShow)
{
    ColorImage photo;
    FillNoise(photo, 4, 4, 3);
    ColorImage canvas;
    FillNoise(canvas, 6, 6, 4);
    const std::vector<std::uint8_t> before = CanvasRows(canvas);
    EXPECT_EQ(ComposeCanvas(photo, &canvas, 0, 0, 0, 6), 0);
    EXPECT_EQ(ComposeCanvas(photo, &canvas, 0, 0, 6, -1), 0);
    ColorImage grey;
    ASSERT_EQ(grey.Create(4, 4, 8), 1);
    EXPECT_EQ(ComposeCanvas(grey, &canvas, 0, 0, 6, 6), 0);
    EXPECT_EQ(ComposeCanvas(photo, nullptr, 0, 0, 6, 6), 0);
    EXPECT_EQ(CanvasRows(canvas), before);
}
