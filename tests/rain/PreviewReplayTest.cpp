// The preview rebuilt cell by cell from the generator: for every cell in
// row-by-row order the level is drawn, then the byte; the cell goes black and
// the byte is stamped one pixel right of the cell's left edge. Every pixel of
// the painted canvas must match the replay.
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/TextStamping.h"
#include "rain/UniformRandom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace {

// The documented generator, apart from the one under test.
class Replay {
public:
    explicit Replay(std::uint32_t seed) : state_(seed) {}
    double Next()
    {
        state_ = state_ * 214013u + 2531011u;
        return static_cast<double>((state_ >> 16) & 0x7FFF) / 32768.0;
    }

private:
    std::uint32_t state_;
};

TEST(PreviewReplay, EveryPixelIsTheReplayedCellsCharacterAtItsLevel)
{
    struct Window {
        int width, height;
        std::uint32_t seed;
    };
    // The dialog's preview size, one with cells sticking out past both edges.
    for (const Window& window : {Window{152, 112, 3}, Window{203, 90, 77}}) {
        SCOPED_TRACE(window.width);
        Surface surface(window.width, window.height, PixelFormat::Xrgb32);
        ColorImage canvas;
        ASSERT_TRUE(canvas.Create(window.width, window.height, 24));
        SeedUniformRandom(window.seed);
        PaintPreview(&surface, canvas, window.width, window.height);

        Replay replay(window.seed);
        ColorImage expected;
        ASSERT_TRUE(expected.Create(window.width, window.height, 24));
        std::set<int> levels, bytes;
        for (int r = 0; r < CellRows(window.height); ++r) {
            for (int c = 0; c < CellColumns(window.width); ++c) {
                const int k = static_cast<int>(std::trunc(5 * replay.Next()));
                const int level = (64 * k - 1) & 0xFF;
                const int byte = static_cast<int>(std::trunc(256 * replay.Next()));
                levels.insert(level);
                bytes.insert(byte);
                const char text[2] = {static_cast<char>(byte), '\0'};
                expected.FillRect(12 * c, 16 * r, 12 * c + 11, 16 * r + 15, 0, 0, 0);
                StampText(expected, 12 * c + 1, 16 * r, 12, 16, 0, text, 20, level, 20, kGothicFace);
            }
        }
        EXPECT_EQ(levels, (std::set<int>{63, 127, 191, 255}));
        EXPECT_GT(bytes.size(), 40u);
        int inked = 0;
        for (int y = 0; y < window.height; ++y) {
            for (int x = 0; x < window.width; ++x) {
                int r = 0, g = 0, b = 0, er = 0, eg = 0, eb = 0;
                canvas.GetPixel24(x, y, r, g, b);
                expected.GetPixel24(x, y, er, eg, eb);
                ASSERT_EQ(r, er) << x << "," << y;
                ASSERT_EQ(g, eg) << x << "," << y;
                ASSERT_EQ(b, eb) << x << "," << y;
                inked += g != 0 ? 1 : 0;
            }
        }
        EXPECT_GT(inked, window.width * window.height / 50) << "the replay drew glyphs";
    }
}

}  // namespace
