// The glyph rain's font-bound paths: building the 104-glyph atlas at start-up,
// with the font caches dropped (fonts opened and every glyph rendered) and
// kept, stamping one glyph into a screen-size canvas, which the reveal does
// for every cell, and painting the settings dialog's small preview.
#include "imaging/BitPlane.h"
#include "imaging/ColorImage.h"
#include "platform/FontRasterizer.h"
#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/GlyphAtlas.h"
#include "rain/TextStamping.h"
#include "rain/UniformRandom.h"

#include <benchmark/benchmark.h>

namespace {

// Static: 128 planes, and the build must write into a long-lived atlas
// the way the saver's does.
GlyphAtlas atlas;

void BM_BuildGlyphAtlas(benchmark::State& state)
{
    const bool cold = state.range(0) != 0;
    BuildGlyphAtlas(atlas);  // a warm start for the warm variant
    for (auto _ : state) {
        if (cold) {
            state.PauseTiming();
            ClearFontCaches();
            state.ResumeTiming();
        }
        BuildGlyphAtlas(atlas);
        benchmark::DoNotOptimize(atlas.masks[atlas.count - 1].Storage());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * atlas.count);
}

void BM_StampTextGlyph(benchmark::State& state)
{
    ColorImage canvas;
    canvas.Create(1920, 1080, 24);
    // The first stamp opens the font and renders the glyph; the loop
    // measures the cached path the reveal runs on.
    StampText(canvas, 0, 0, kCellWidth, kCellHeight, 0, "A", 0, 255, 0, kGothicFace);
    int step = 0;
    for (auto _ : state) {
        // Positions spread over the canvas so the copy does not stay in one
        // cache line.
        const int x = (step * 97) % (canvas.Width() - kCellWidth);
        const int y = (step * 61) % (canvas.Height() - kCellHeight);
        ++step;
        benchmark::DoNotOptimize(StampText(canvas, x, y, kCellWidth, kCellHeight, 0, "A", 0, 255, 0, kGothicFace));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The same stamp done the straightforward way, as a reference: the map
// allocated and drawn, then every pixel of it tested bit by bit and set with
// SetPixel24.
void BM_StampTextGlyphBitByBit(benchmark::State& state)
{
    ColorImage canvas;
    canvas.Create(1920, 1080, 24);
    StampText(canvas, 0, 0, kCellWidth, kCellHeight, 0, "A", 0, 255, 0, kGothicFace);
    int step = 0;
    for (auto _ : state) {
        const int x = (step * 97) % (canvas.Width() - kCellWidth);
        const int y = (step * 61) % (canvas.Height() - kCellHeight);
        ++step;
        // The box turned by angle 0 (as the stamp computes it): the map is
        // the cell plus a margin of 4 on each side.
        const RotatedPoint corner = RotatePoint(x, y, x + kCellWidth, y + kCellHeight, -DegreesToRadians(0));
        benchmark::DoNotOptimize(corner);
        const int mapWidth = kCellWidth + 8, mapHeight = kCellHeight + 8;
        BitPlane map;
        map.Create(mapWidth, mapHeight);
        PutTextWithFont(map, 4, 4, 0xFFFFFF, kCellWidth, kCellHeight, 0, "A", kGothicFace);
        for (int i = 1; i <= mapHeight - 2; ++i) {
            for (int j = 1; j <= mapWidth - 2; ++j) {
                if ((map.Storage()[static_cast<std::size_t>(i) * map.PlaneStride() + j / 8] & (0x80 >> (j % 8))) !=
                    0) {
                    canvas.SetPixel24(x + 1 + j - 4, y + 1 + i - 4, 0, 255, 0);
                }
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

// The black fill of a cell before its stamp, which repeats one byte, against
// the pixel-by-pixel fill a colour needs.
void BM_FillCell(benchmark::State& state)
{
    ColorImage canvas;
    canvas.Create(1920, 1080, 24);
    const int green = static_cast<int>(state.range(0));
    int step = 0;
    for (auto _ : state) {
        const int x = (step * 97) % (canvas.Width() - kCellWidth);
        const int y = (step * 61) % (canvas.Height() - kCellHeight);
        ++step;
        canvas.FillRect(x, y, x + kCellWidth - 1, y + kCellHeight - 1, 0, green, 0);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_PaintPreview(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    Surface surface(width, height, PixelFormat::Xrgb32);
    ColorImage canvas;
    canvas.Create(width, height, 24);
    SeedUniformRandom(1);
    PaintPreview(&surface, canvas, width, height);  // fonts opened, glyphs cached
    for (auto _ : state) {
        PaintPreview(&surface, canvas, width, height);
        benchmark::DoNotOptimize(surface.Pixels());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * CellColumns(width) * CellRows(height));
}

}  // namespace

BENCHMARK(BM_BuildGlyphAtlas)->ArgName("cold")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StampTextGlyph)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StampTextGlyphBitByBit)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FillCell)->ArgName("green")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PaintPreview)->Args({152, 112})->Unit(benchmark::kMicrosecond);
