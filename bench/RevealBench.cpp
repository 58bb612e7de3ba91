// The reveal cycle's hot paths at 1920 x 1080: matching, one reveal tick,
// fade ticks, presenting a frame, each block-wise and in the straightforward
// form; the fast matcher against the
// straightforward one over the same photo cells.
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"
#include "imaging/ConvertToGrey.h"
#include "platform/Surface.h"
#include "rain/FrameBlocks.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphMatcher.h"
#include "rain/RevealCycle.h"
#include "rain/TextStamping.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <vector>
#include <string>

namespace {

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

const GlyphAtlas& Atlas()
{
    static GlyphAtlas atlas;
    static const bool built = (BuildGlyphAtlas(atlas), true);
    (void)built;
    return atlas;
}

// The coffee photograph enlarged to 1920 x 1080 (nearest pixel), in grey.
const ColorImage& PhotoGrey()
{
    static ColorImage grey;
    if (grey.Storage() == nullptr) {
        ColorImage photo;
        const std::string path = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";
        if (!LoadImageFile(path.c_str(), photo)) {
            return grey;
        }
        ColorImage large;
        large.Create(kWidth, kHeight, 24);
        for (int y = 0; y < kHeight; ++y) {
            for (int x = 0; x < kWidth; ++x) {
                int r = 0, g = 0, b = 0;
                photo.GetPixel24(x * photo.Width() / kWidth, y * photo.Height() / kHeight, r, g, b);
                large.SetPixel24(x, y, r, g, b);
            }
        }
        ConvertToGrey(grey, large);
    }
    return grey;
}

template <int (*Match)(const ColorImage&, std::int32_t, std::int32_t, int, const std::uint8_t*, const BitPlane*, int,
                       int, const char*, CandidateList&)>
void MatchCells(benchmark::State& state)
{
    const ColorImage& grey = PhotoGrey();
    const GlyphAtlas& atlas = Atlas();
    if (grey.Storage() == nullptr) {
        state.SkipWithError("sample photo missing: run scripts/install-deps");
        return;
    }
    const int columns = CellColumns(kWidth), rows = CellRows(kHeight);
    int cell = 0;
    CandidateList list;
    for (auto _ : state) {
        const int c = cell % columns, r = (cell / columns) % rows;
        Match(grey, 12 * c, 16 * r, atlas.count, atlas.codes, atlas.masks, 12, 16, kGothicFace, list);
        benchmark::DoNotOptimize(list);
        cell += 97;  // spread over the photo
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MatchCellFast(benchmark::State& state)
{
    const char* names[8];
    const int available = AvailableMatchKernels(names, 8);
    const char* previous = SelectedMatchKernel();
    if (state.range(0) >= available) {
        state.SkipWithError("kernel not available here");
        return;
    }
    SelectMatchKernel(names[state.range(0)]);
    state.SetLabel(SelectedMatchKernel());
    MatchCells<MatchCell>(state);
    SelectMatchKernel(previous);
}

void BM_MatchCellReference(benchmark::State& state)
{
    MatchCells<MatchCellReference>(state);
}

void BM_MatchWholePhoto(benchmark::State& state)
{
    const ColorImage& grey = PhotoGrey();
    const GlyphAtlas& atlas = Atlas();
    const int columns = CellColumns(kWidth), rows = CellRows(kHeight);
    CandidateList list;
    for (auto _ : state) {
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < columns; ++c) {
                MatchCell(grey, 12 * c, 16 * r, atlas.count, atlas.codes, atlas.masks, 12, 16, kGothicFace, list);
                benchmark::DoNotOptimize(list);
            }
        }
    }
}

// An engine whose photo has been loaded into a 1920 x 1080 surface.
struct LoadedEngine {
    std::unique_ptr<RainEngine> engine = std::make_unique<RainEngine>();
    Surface surface{kWidth, kHeight, PixelFormat::Xrgb32};
    LoadedEngine()
    {
        engine->imageCatalogue.Init(1, 1024);
        const std::string path = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";
        engine->imageCatalogue.Add(path.c_str());
        StartRain(*engine, kModeSaver, kWidth, kHeight, 1);
        FrameStep(&surface, *engine, kModeSaver, kWidth, kHeight);
    }
};

// Arg 0: the block-wise presentation; 1: the straightforward form (every
// byte faded, every pixel presented on every tick).
void BM_RevealTick(benchmark::State& state)
{
    LoadedEngine loaded;
    loaded.engine->presentMode = state.range(0) != 0 ? PresentMode::Straightforward : PresentMode::EveryTick;
    for (auto _ : state) {
        if (loaded.engine->phase != 1) {
            state.PauseTiming();
            loaded.engine->phase = 0;
            FrameStep(&loaded.surface, *loaded.engine, kModeSaver, kWidth, kHeight);
            state.ResumeTiming();
        }
        FrameStep(&loaded.surface, *loaded.engine, kModeSaver, kWidth, kHeight);
    }
}

// An engine at its first fade tick: the photo revealed and shimmered over,
// so that every cell holds a glyph.
struct MosaicEngine : LoadedEngine {
    std::vector<std::uint8_t> canvas;
    FrameBlocks blocks;
    explicit MosaicEngine(bool straightforward)
    {
        engine->presentMode = straightforward ? PresentMode::Straightforward : PresentMode::EveryTick;
        while (engine->phase != kFirstFadePhase) {
            FrameStep(&surface, *engine, kModeSaver, kWidth, kHeight);
        }
        canvas.assign(engine->canvas.Storage(),
                      engine->canvas.Storage() + static_cast<std::size_t>(engine->canvas.Stride()) * kHeight);
        blocks = engine->blocks;
    }
    void Restore()
    {
        std::copy(canvas.begin(), canvas.end(), engine->canvas.Storage());
        engine->blocks = blocks;
        engine->phase = kFirstFadePhase;
    }
};

// The first fade step over a whole mosaic: every block holds ink.
void BM_FadeTick(benchmark::State& state)
{
    MosaicEngine mosaic(state.range(0) != 0);
    for (auto _ : state) {
        state.PauseTiming();
        mosaic.Restore();
        state.ResumeTiming();
        FrameStep(&mosaic.surface, *mosaic.engine, kModeSaver, kWidth, kHeight);
    }
}

// All 101 fade steps of a photo; the time given is a tick's mean.
void BM_FadeTicksOfACycle(benchmark::State& state)
{
    MosaicEngine mosaic(state.range(0) != 0);
    const int steps = static_cast<int>(kLastFadePhase - kFirstFadePhase) + 1;
    for (auto _ : state) {
        state.PauseTiming();
        mosaic.Restore();
        state.ResumeTiming();
        for (int i = 0; i < steps; ++i) {
            FrameStep(&mosaic.surface, *mosaic.engine, kModeSaver, kWidth, kHeight);
        }
    }
    state.counters["per_tick"] =
        benchmark::Counter(steps, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_PresentFrame(benchmark::State& state)
{
    LoadedEngine loaded;
    for (auto _ : state) {
        PresentImage(&loaded.surface, loaded.engine->canvas, 0, 0, kWidth, kHeight);
        benchmark::ClobberMemory();
    }
}

}  // namespace

// The load's canvas of a 1024 x 768 window from a photo of that size, in
// the straightforward form (black fill, presentation on a 24-bit surface,
// capture) and made straight from the photo as the headless renderer does;
// fresh buffers each time, as one render has.
void BM_LoadCanvas(benchmark::State& state)
{
    const bool straightforward = state.range(0) != 0;
    constexpr int width = 1024, height = 768;
    ColorImage photo;
    photo.Create(width, height, 24);
    for (int y = 0; y < height; ++y) {
        std::uint8_t* row = photo.RowAddress(y);
        for (int x = 0; x < 3 * width; ++x) {
            row[x] = static_cast<std::uint8_t>(x * 7 + y * 13);
        }
    }
    for (auto _ : state) {
        ColorImage canvas;
        Surface surface(width, height, PixelFormat::Bgr24);
        if (straightforward) {
            FillWindowBlack(&surface, width, height);
            PresentImage(&surface, photo, 0, 0, width, height);
            CaptureWindow(&surface, &canvas, width, height);
        } else {
            ComposeCanvas(photo, &canvas, 0, 0, width, height);
        }
        benchmark::DoNotOptimize(canvas.Storage());
        benchmark::ClobberMemory();
    }
}

BENCHMARK(BM_MatchCellReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchCellFast)->DenseRange(0, 2)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MatchWholePhoto)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RevealTick)->ArgName("straightforward")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeTick)->ArgName("straightforward")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FadeTicksOfACycle)->ArgName("straightforward")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PresentFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LoadCanvas)->ArgName("straightforward")->Arg(1)->Arg(0)->Unit(benchmark::kMicrosecond);
