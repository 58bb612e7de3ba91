// The block-wise presentation against the straightforward form: the fade of
// only the blocks not known black, fused with the present; presents of each
// stamp's whole box; presents paced to the display's refresh. Canvases,
// engine state and what the window shows must all stay exactly as when every
// byte is faded and every pixel presented on every tick.
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameBlocks.h"
#include "rain/FrameDriver.h"
#include "rain/PresentPacer.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"
#include "rain/simd/PixelRows.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <memory>
#include <string>
#include <vector>

namespace {

// Neither a multiple of the cell nor of the 16-pixel block.
constexpr int kWidth = 203;
constexpr int kHeight = 150;

std::uint64_t Hash(std::uint64_t hash, const std::uint8_t* bytes, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        hash = (hash ^ bytes[i]) * 1099511628211ull;
    }
    return hash;
}

std::uint64_t SurfacePrint(const Surface& surface)
{
    std::uint64_t hash = 1469598103934665603ull;
    const std::size_t rowBytes = static_cast<std::size_t>(surface.Width()) * BitsPerPixel(surface.Format()) / 8;
    for (int y = 0; y < surface.Height(); ++y) {
        hash = Hash(hash, surface.Row(y), rowBytes);
    }
    return hash;
}

std::uint64_t CanvasPrint(const ColorImage& canvas)
{
    // The whole storage, row padding included.
    return Hash(1469598103934665603ull, canvas.Storage(),
                static_cast<std::size_t>(canvas.Stride()) * static_cast<std::size_t>(canvas.Height()));
}

struct TickState {
    std::uint32_t phase;
    std::int32_t revealProgress;
    std::uint64_t canvas;
    std::uint64_t surface;
    bool operator==(const TickState&) const = default;
};

enum class Presenting { Straightforward, EveryTick, Paced };

struct CycleRun {
    std::vector<TickState> ticks;
    std::vector<std::size_t> presentedAfter;  // paced: the ticks that ended in a present
    std::vector<std::uint64_t> shown;         // paced: the surface at those presents
    std::uint64_t flushed = 0;                // paced: the surface after the final flush
};

// Two photographs' cycles and the start of a third, tick by tick. The paced
// run's clock advances 5 ms a tick and 37 ms more in each load tick.
CycleRun RunCycles(PixelFormat format, Presenting presenting, const char* stampFace = kGothicFace)
{
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(2, 1024);
    for (const char* name : {"coffee.png", "astronaut.png"}) {
        engine->imageCatalogue.Add((std::string(MOSAIRA_SAMPLE_DIR) + "/" + name).c_str());
    }
    Surface surface(kWidth, kHeight, format);
    StartRain(*engine, kModeSaver, kWidth, kHeight, 99);
    if (presenting == Presenting::Straightforward) {
        engine->presentMode = PresentMode::Straightforward;
    }
    engine->stampFace = stampFace;
    PresentPacer pacer;
    double now = 1000.0;
    CycleRun run;
    int loads = 0;
    for (int tick = 0; tick < 5000 && loads < 3; ++tick) {
        const bool load = engine->phase == 0;
        loads += load ? 1 : 0;
        if (presenting == Presenting::Paced) {
            pacer.BeginTick(*engine, now);
        }
        FrameStep(&surface, *engine, kModeSaver, kWidth, kHeight);
        now += load ? 42.0 : 5.0;
        if (presenting == Presenting::Paced && pacer.EndTick(&surface, *engine, now)) {
            run.presentedAfter.push_back(run.ticks.size());
            run.shown.push_back(SurfacePrint(surface));
        }
        run.ticks.push_back({engine->phase, engine->revealProgress, CanvasPrint(engine->canvas), SurfacePrint(surface)});
    }
    if (presenting == Presenting::Paced) {
        pacer.Flush(&surface, *engine, now);
        run.flushed = SurfacePrint(surface);
    }
    StopRain(*engine);
    return run;
}

const PixelFormat kFormats[] = {PixelFormat::Xrgb32, PixelFormat::Bgr24, PixelFormat::Rgb565};

TEST(BlockPresentation, CanvasesStateAndWindowMatchTheStraightforwardFormEveryTick)
{
    for (PixelFormat format : kFormats) {
        SCOPED_TRACE(BitsPerPixel(format));
        const CycleRun straightforward = RunCycles(format, Presenting::Straightforward);
        const CycleRun blocks = RunCycles(format, Presenting::EveryTick);
        ASSERT_GT(straightforward.ticks.size(), 600u);  // two photos' cycles ran
        ASSERT_EQ(straightforward.ticks.size(), blocks.ticks.size());
        for (std::size_t i = 0; i < blocks.ticks.size(); ++i) {
            ASSERT_EQ(straightforward.ticks[i], blocks.ticks[i]) << "tick " << i;
        }
        // The cycles did fade to black: the last fade tick's canvas.
        bool sawBlack = false;
        for (std::size_t i = 1; i < blocks.ticks.size(); ++i) {
            sawBlack = sawBlack || (blocks.ticks[i - 1].phase == kLastFadePhase && blocks.ticks[i].phase == 0);
        }
        EXPECT_TRUE(sawBlack);
    }
}

TEST(PacedPresentation, EachPresentShowsWhatPresentingEveryTickShows)
{
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Rgb565}) {
        SCOPED_TRACE(BitsPerPixel(format));
        const CycleRun everyTick = RunCycles(format, Presenting::EveryTick);
        const CycleRun paced = RunCycles(format, Presenting::Paced);
        ASSERT_EQ(everyTick.ticks.size(), paced.ticks.size());
        for (std::size_t i = 0; i < paced.ticks.size(); ++i) {
            // The engine does not notice the pacing.
            ASSERT_EQ(everyTick.ticks[i].phase, paced.ticks[i].phase) << "tick " << i;
            ASSERT_EQ(everyTick.ticks[i].revealProgress, paced.ticks[i].revealProgress) << "tick " << i;
            ASSERT_EQ(everyTick.ticks[i].canvas, paced.ticks[i].canvas) << "tick " << i;
        }
        // Far fewer presents than ticks: 5 ms ticks, 16.7 ms refresh.
        ASSERT_GT(paced.presentedAfter.size(), paced.ticks.size() / 5);
        ASSERT_LT(paced.presentedAfter.size(), paced.ticks.size() / 2);
        std::size_t unshownSurfaces = 0;
        for (std::size_t p = 0; p < paced.presentedAfter.size(); ++p) {
            const std::size_t tick = paced.presentedAfter[p];
            ASSERT_EQ(paced.shown[p], everyTick.ticks[tick].surface) << "present " << p << " after tick " << tick;
        }
        for (std::size_t i = 0; i < paced.ticks.size(); ++i) {
            unshownSurfaces += paced.ticks[i].surface != everyTick.ticks[i].surface ? 1 : 0;
        }
        EXPECT_GT(unshownSurfaces, 0u) << "between presents the surface lags behind";
        EXPECT_EQ(paced.flushed, everyTick.ticks.back().surface);
    }
}

TEST(StampBoxPresentation, InkBeyondTheCellIsPresentedWithItsStamp)
{
    // A face whose capitals are wider than the cell's half-width advance:
    // their ink reaches past the 12 x 16 cell.
    const char* wideFace = "DejaVu Sans";
    ColorImage probe;
    ASSERT_TRUE(probe.Create(60, 40, 24));
    StampText(probe, 25, 12, kCellWidth, kCellHeight, 0, "W", 255, 255, 255, wideFace);
    int outside = 0, inside = 0;
    for (int y = 0; y < 40; ++y) {
        for (int x = 0; x < 60; ++x) {
            int r = 0, g = 0, b = 0;
            probe.GetPixel24(x, y, r, g, b);
            const bool inCell = x >= 24 && x < 24 + kCellWidth && y >= 12 && y < 12 + kCellHeight;
            (r != 0 ? (inCell ? inside : outside) : r) += 1;
        }
    }
    ASSERT_GT(inside, 0) << "the face is not installed";
    ASSERT_GT(outside, 0) << "the probe's ink stays in the cell: the test would prove nothing";

    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Rgb565}) {
        SCOPED_TRACE(BitsPerPixel(format));
        const CycleRun whole = RunCycles(format, Presenting::Straightforward, wideFace);
        const CycleRun blocks = RunCycles(format, Presenting::EveryTick, wideFace);
        ASSERT_EQ(whole.ticks.size(), blocks.ticks.size());
        for (std::size_t i = 0; i < whole.ticks.size(); ++i) {
            ASSERT_EQ(whole.ticks[i], blocks.ticks[i]) << "tick " << i;
        }
    }
}

TEST(PresentPacer, AtMostOnePresentPerRefreshAndNoneHeldBackLonger)
{
    struct Case {
        double hz;
        double tickMs;
        double intervalMs;
    };
    const Case cases[] = {{60, 5, 1000.0 / 60}, {0, 5, 1000.0 / 60}, {-3, 5, 1000.0 / 60}, {144, 5, 1000.0 / 144},
                          {30, 5, 1000.0 / 30}, {240, 5, 1000.0 / 240}, {1e9, 5, 1000.0 / 60}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hz);
        PresentPacer pacer(c.hz);
        EXPECT_DOUBLE_EQ(pacer.IntervalMs(), c.intervalMs);
        auto engine = std::make_unique<RainEngine>();
        std::vector<double> presents;
        double lastChange = 0;
        for (int tick = 0; tick < 400; ++tick) {
            const double now = 10000.0 + tick * c.tickMs;
            if (pacer.HasPending()) {
                EXPECT_LE(pacer.NextPresentMs(), now + c.intervalMs);
            }
            const bool presents_now = pacer.BeginTick(*engine, now);
            EXPECT_EQ(engine->presentMode, PresentMode::Paced);
            EXPECT_EQ(engine->presentThisTick, presents_now);
            if (pacer.EndTick(nullptr, *engine, now)) {
                ASSERT_TRUE(presents_now);
                presents.push_back(now);
            } else {
                ASSERT_FALSE(presents_now);
                lastChange = now;
            }
            EXPECT_FALSE(engine->presentThisTick);
        }
        ASSERT_FALSE(presents.empty());
        EXPECT_DOUBLE_EQ(presents.front(), 10000.0) << "the first tick presents";
        for (std::size_t i = 1; i < presents.size(); ++i) {
            // Never two presents in one refresh interval of the clock.
            EXPECT_GT(std::floor(presents[i] / c.intervalMs), std::floor(presents[i - 1] / c.intervalMs));
            // A change waits at most one interval and one tick.
            EXPECT_LT(presents[i] - presents[i - 1], c.intervalMs + c.tickMs + 1e-9);
        }
        if (c.intervalMs > c.tickMs) {
            EXPECT_LT(presents.size(), 400u);
        }
        const bool flushed = pacer.Flush(nullptr, *engine, 99999.0);
        EXPECT_EQ(flushed, lastChange > presents.back());
        EXPECT_FALSE(pacer.Flush(nullptr, *engine, 99999.0)) << "nothing left after a flush";
    }
}

// A canvas with black stretches, dim and bright pixels, faded block-wise and
// with the straightforward per-row mapping through the same tables; at 4K
// the fade's bands are shared among threads. The surface's damage covers
// every pixel a present changed.
TEST(BlockFade, EveryTableGivesTheBytesOfTheRowMapping)
{
    struct Tables {
        const char* name;
        int offsets[3];
        double factors[3];
    };
    const Tables cases[] = {
        {"the fade", {0, 0, 0}, {0.95, 0.95, 0.95}},
        {"uneven channels", {0, 10, 0}, {0.5, 0.9, 1.0}},
        {"lighting black", {-20, 0, -5}, {0.95, 0.95, 1.2}},
        {"to black at once", {0, 0, 0}, {0, 0, 0}},
    };
    struct Screen {
        int width, height, steps;
    };
    const Screen screens[] = {{203, 37, 70}, {3840, 2160, 6}, {3843, 2165, 4}};
    for (const Screen& screen : screens) {
        const int w = screen.width, h = screen.height;
        for (const Tables& t : cases) {
            SCOPED_TRACE(testing::Message() << t.name << ", " << w << "x" << h);
            if (w > 1000 && t.factors[0] != t.factors[1]) {
                continue;  // the big screens with the even fade, the one shared among threads
            }
            ColorImage reference;
            ASSERT_TRUE(reference.Create(w, h, 24));
            std::mt19937 random(5);
            for (int y = 0; y < h; ++y) {
                for (int x = 0; x < w; ++x) {
                    // Black blocks, half-black blocks and lit ones.
                    if ((x / 16 + y / 5) % 3 != 0 || (x % 16 < 8 && y % 2 == 0)) {
                        continue;
                    }
                    reference.SetPixel24(x, y, static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                         static_cast<int>(random() % 256));
                }
            }
            const auto bytes = static_cast<std::size_t>(reference.Stride()) * static_cast<std::size_t>(h);
            ColorImage canvas;
            ASSERT_TRUE(canvas.Create(w, h, 24));
            std::memcpy(canvas.Storage(), reference.Storage(), bytes);
            FrameBlocks blocks;
            blocks.Reset(w, h);
            blocks.FindBlack(canvas);
            Surface surface(w, h, PixelFormat::Xrgb32);
            Surface expected(w, h, PixelFormat::Xrgb32);
            std::vector<std::uint8_t> before;
            for (int step = 0; step < screen.steps; ++step) {
                SCOPED_TRACE(step);
                reference.BuildChannelTables(t.offsets[0], t.factors[0], t.offsets[1], t.factors[1], t.offsets[2],
                                             t.factors[2]);
                canvas.BuildChannelTables(t.offsets[0], t.factors[0], t.offsets[1], t.factors[1], t.offsets[2],
                                          t.factors[2]);
                for (int y = 0; y < h; ++y) {
                    reference.ApplyChannelTables(y);
                }
                // Odd steps fade with the present, even ones leave it pending.
                const bool present = step % 2 == 1;
                if (present) {
                    surface.TakeDamageRects();
                    before.assign(surface.Row(0), surface.Row(0) + static_cast<std::size_t>(surface.Stride()) * h);
                }
                blocks.Fade(canvas, present ? &surface : nullptr);
                ASSERT_EQ(std::memcmp(canvas.Storage(), reference.Storage(), bytes), 0);
                if (present) {
                    PresentImage(&expected, reference, 0, 0, w, h);
                    ASSERT_EQ(SurfacePrint(surface), SurfacePrint(expected));
                    EXPECT_FALSE(blocks.AnyPending());
                    std::vector<std::uint8_t> covered(static_cast<std::size_t>(w) * h, 0);
                    for (const Surface::Rect& r : surface.TakeDamageRects()) {
                        for (int y = r.y; y < r.y + r.height; ++y) {
                            std::fill_n(covered.begin() + static_cast<std::ptrdiff_t>(y) * w + r.x, r.width, 1);
                        }
                    }
                    int uncovered = 0;
                    for (int y = 0; y < h; ++y) {
                        const std::uint8_t* now = surface.Row(y);
                        const std::uint8_t* was = before.data() + static_cast<std::size_t>(surface.Stride()) * y;
                        for (int x = 0; x < w; ++x) {
                            if (std::memcmp(now + 4 * x, was + 4 * x, 4) != 0 &&
                                covered[static_cast<std::size_t>(y) * w + x] == 0) {
                                ++uncovered;
                            }
                        }
                    }
                    EXPECT_EQ(uncovered, 0) << "pixels changed outside the damage";
                }
            }
        }
    }
}

TEST(BlockFade, KnownBlackBlocksAreOnlyThoseWithoutInk)
{
    ColorImage canvas;
    ASSERT_TRUE(canvas.Create(70, 20, 24));
    canvas.SetPixel24(17, 3, 0, 1, 0);   // block 1 of row 3
    canvas.SetPixel24(69, 19, 1, 0, 0);  // the short last block of the last row
    FrameBlocks blocks;
    blocks.Reset(70, 20);
    EXPECT_TRUE(blocks.AnyPending());
    blocks.FindBlack(canvas);
    EXPECT_TRUE(blocks.KnownBlack(0, 3));
    EXPECT_FALSE(blocks.KnownBlack(16, 3));
    EXPECT_FALSE(blocks.KnownBlack(31, 3));
    EXPECT_TRUE(blocks.KnownBlack(32, 3));
    EXPECT_FALSE(blocks.KnownBlack(64, 19));
    EXPECT_TRUE(blocks.KnownBlack(64, 18));
    // A drawn box is no longer known black, and is pending.
    Surface surface(70, 20, PixelFormat::Xrgb32);
    blocks.Present(&surface, canvas);
    EXPECT_FALSE(blocks.AnyPending());
    blocks.MarkDrawn(-5, 9, 22, 3);
    EXPECT_TRUE(blocks.Pending(0, 9));
    EXPECT_TRUE(blocks.Pending(16, 11));
    EXPECT_FALSE(blocks.Pending(32, 10));
    EXPECT_FALSE(blocks.Pending(0, 12));
    EXPECT_FALSE(blocks.KnownBlack(0, 10));
    EXPECT_TRUE(blocks.KnownBlack(0, 12));
    // One fade step leaves the single 1-valued pixels black again.
    canvas.BuildChannelTables(0, 0.95, 0, 0.95, 0, 0.95);
    blocks.Fade(canvas, &surface);
    EXPECT_TRUE(blocks.KnownBlack(16, 3));
    EXPECT_TRUE(blocks.KnownBlack(64, 19));
    EXPECT_TRUE(blocks.KnownBlack(0, 10));
}

// Every fade kernel: the same canvas bytes as (v x m) >> 16, the same
// surface pixels as the row conversion, the zero blocks exactly, nothing
// written past the run.
TEST(BlockFade, EveryKernelGivesTheSameBytesAndZeroBlocks)
{
    std::mt19937 random(31);
    const FadeRunFunction kernels[] = {SelectedFadeRun(), FadeRunAvx2, FadeRunSsse3, FadeRunPortable};
    for (int pixels : {1, 15, 16, 17, 31, 32, 33, 47, 64, 100, 1000, 1024}) {
        for (std::uint32_t multiplier : {62259u, 32768u, 1u}) {
            SCOPED_TRACE(std::to_string(pixels) + " pixels, m " + std::to_string(multiplier));
            std::vector<std::uint8_t> source(static_cast<std::size_t>(pixels) * 3 + 16);
            for (std::size_t i = 0; i < source.size(); ++i) {
                // Blocks 1 and 4 black, block 2 black but for its last byte,
                // the rest dim or bright.
                const std::size_t block = i / 48;
                source[i] = block == 1 || block == 4 || (block == 2 && i % 48 != 47) ? 0
                            : random() % 3 == 0                                    ? static_cast<std::uint8_t>(random() % 3)
                                                                                   : static_cast<std::uint8_t>(random());
            }
            std::vector<std::uint8_t> mapped(source);
            std::uint64_t zero = 0;
            for (int i = 0; i < 3 * pixels; ++i) {
                mapped[i] = static_cast<std::uint8_t>((source[i] * multiplier) >> 16);
            }
            for (int b = 0; b * 16 < pixels; ++b) {
                bool any = false;
                for (int i = 48 * b; i < 3 * std::min(pixels, 16 * b + 16); ++i) {
                    any = any || mapped[i] != 0;
                }
                zero |= any ? 0 : std::uint64_t{1} << b;
            }
            std::vector<std::uint8_t> expectedRow(static_cast<std::size_t>(pixels) * 4 + 16, 0xEE);
            BgrToXrgbPortable(mapped.data(), expectedRow.data(), pixels);
            for (FadeRunFunction kernel : kernels) {
                std::vector<std::uint8_t> canvas(source);
                std::vector<std::uint8_t> row(expectedRow.size(), 0xEE);
                EXPECT_EQ(kernel(canvas.data(), row.data(), pixels, multiplier), zero);
                EXPECT_EQ(canvas, mapped);
                EXPECT_EQ(row, expectedRow);
                std::vector<std::uint8_t> alone(source);
                EXPECT_EQ(kernel(alone.data(), nullptr, pixels, multiplier), zero);
                EXPECT_EQ(alone, mapped);
            }
        }
    }
}

}  // namespace
