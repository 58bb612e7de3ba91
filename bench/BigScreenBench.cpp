// The saver's ticks on big screens and the headless render on every core.
// The fade and shimmer ticks of a whole mosaic at 1920 x 1080, 3840 x 2160
// and 7680 x 4320 (block-wise, on a 32-bit surface, as the X11 window
// presents them); and the render's stages after the load (the matching of
// every cell, the drawing of the rows, the PNG) at those sizes on 1, 2, 4,
// 8 and all the threads; and the PNG written with a few of zlib's levels,
// strategies and PNG's filters, for their time and size.
#include "imaging/ColorImage.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/MosaicRender.h"
#include "rain/RevealCycle.h"
#include "support/WorkerThreads.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

const std::string kCoffee = std::string(MOSAIRA_SAMPLE_DIR) + "/coffee.png";

// A whole mosaic on a screen of the size: revealed, shimmered, at its first
// fade tick; the canvas kept to go back to.
struct BigMosaic {
    int width, height;
    std::unique_ptr<RainEngine> engine = std::make_unique<RainEngine>();
    std::unique_ptr<Surface> surface;
    std::vector<std::uint8_t> canvas;
    FrameBlocks blocks;

    BigMosaic(int w, int h) : width(w), height(h), surface(std::make_unique<Surface>(w, h, PixelFormat::Xrgb32))
    {
        engine->imageCatalogue.Init(1, 1024);
        engine->imageCatalogue.Add(kCoffee.c_str());
        engine->fitPhotos = false;
        StartRain(*engine, kModeSaver, w, h, 1);
        while (engine->phase != kFirstFadePhase) {
            Tick();
        }
        canvas.assign(engine->canvas.Storage(),
                      engine->canvas.Storage() + static_cast<std::size_t>(engine->canvas.Stride()) * h);
        blocks = engine->blocks;
    }
    void Tick()
    {
        FrameStep(surface.get(), *engine, kModeSaver, static_cast<std::int16_t>(width),
                  static_cast<std::int16_t>(height));
    }
    void Restore(std::uint32_t phase)
    {
        std::copy(canvas.begin(), canvas.end(), engine->canvas.Storage());
        engine->blocks = blocks;
        engine->phase = phase;
    }
};

BigMosaic& MosaicOf(int width)
{
    static std::map<int, std::unique_ptr<BigMosaic>> made;
    auto& mosaic = made[width];
    if (mosaic == nullptr) {
        mosaic = std::make_unique<BigMosaic>(width, width * 9 / 16);
    }
    return *mosaic;
}

// The first fade step over the whole mosaic, mapped and presented.
void BM_FadeTick(benchmark::State& state)
{
    BigMosaic& mosaic = MosaicOf(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        mosaic.Restore(kFirstFadePhase);
        state.ResumeTiming();
        mosaic.Tick();
    }
}

// A shimmer tick: 50 cells redrawn and presented.
void BM_ShimmerTick(benchmark::State& state)
{
    BigMosaic& mosaic = MosaicOf(static_cast<int>(state.range(0)));
    mosaic.Restore(kFirstShimmerPhase + 1);
    for (auto _ : state) {
        if (mosaic.engine->phase >= kFirstFadePhase - 1) {
            mosaic.engine->phase = kFirstShimmerPhase + 1;
        }
        mosaic.Tick();
    }
}

// The render after a small photo's load: the cells matched, the rows drawn
// and the PNG compressed, to /dev/null. Args: width (16:9), threads (0:
// every available core).
void BM_RenderMosaic(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int threads = state.range(1) == 0 ? AvailableCores() : static_cast<int>(state.range(1));
    SetWorkerThreads(threads);
    MosaicRequest request;
    request.sjisPath = kCoffee.c_str();
    request.width = width;
    request.height = width * 9 / 16;
    std::FILE* sink = std::fopen("/dev/null", "wb");
    for (auto _ : state) {
        MosaicPicture picture;
        if (picture.Prepare(request) != MosaicOutcome::Written || picture.Write(sink) != 1) {
            state.SkipWithError("render failed");
            break;
        }
    }
    std::fclose(sink);
    state.counters["threads"] = threads;
    SetWorkerThreads(1);
}

// The prepared 4K mosaic written with one packing (zlib level, strategy,
// filter) on every core: the time, and the file's size as a counter.
void BM_PngPacking(benchmark::State& state)
{
    static MosaicPicture picture;
    static bool prepared = false;
    SetWorkerThreads(AvailableCores());
    if (!prepared) {
        MosaicRequest request;
        request.sjisPath = kCoffee.c_str();
        request.width = 3840;
        request.height = 2160;
        prepared = picture.Prepare(request) == MosaicOutcome::Written;
    }
    PngPacking packing;
    packing.level = static_cast<int>(state.range(0));
    packing.strategy = static_cast<int>(state.range(1));
    packing.filter = static_cast<int>(state.range(2));
    std::FILE* file = std::tmpfile();
    long bytes = 0;
    for (auto _ : state) {
        std::rewind(file);
        if (!prepared || picture.WritePackedAnew(file, packing) != 1) {
            state.SkipWithError("write failed");
            break;
        }
        bytes = std::ftell(file);
    }
    std::fclose(file);
    state.counters["bytes"] = static_cast<double>(bytes);
    SetWorkerThreads(1);
}

// Levels 1, 6 and 9 with the default strategy (0) and with run lengths only
// (3), each with no filter, sub and up.
void Packings(benchmark::internal::Benchmark* b)
{
    for (const int level : {1, 6, 9}) {
        for (const int strategy : {0, 3}) {
            for (const int filter : {0, 1, 2}) {
                b->Args({level, strategy, filter});
            }
        }
    }
}

void Screens(benchmark::internal::Benchmark* b)
{
    for (const int width : {1920, 3840, 7680}) {
        b->Arg(width);
    }
}

void ScreensAndThreads(benchmark::internal::Benchmark* b)
{
    for (const int width : {1920, 3840, 7680}) {
        for (const int threads : {1, 2, 4, 8, 0}) {
            b->Args({width, threads});
        }
    }
}

}  // namespace

BENCHMARK(BM_FadeTick)->Apply(Screens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ShimmerTick)->Apply(Screens)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PngPacking)->Apply(Packings)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RenderMosaic)->Apply(ScreensAndThreads)->Unit(benchmark::kMillisecond)->UseRealTime();
