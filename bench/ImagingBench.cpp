// The fade's hot path: one tick maps every byte of a screen-size canvas
// through the channel tables. Measured against the straightforward form that
// evaluates the level in real numbers for every byte.
#include "imaging/ColorImage.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>

namespace {

constexpr double kFadeFactor = 0.95;

// Fills whole strides, so any padding bytes get noise too, as the table pass is measured over
// bytes. The fixed seed starts both benchmarks from identical content.
void FillNoise(ColorImage& canvas)
{
    std::mt19937 random(1);
    for (int y = 0; y < canvas.Height(); ++y) {
        std::uint8_t* row = canvas.RowAddress(y);
        for (int i = 0; i < canvas.Stride(); ++i) {
            row[i] = static_cast<std::uint8_t>(random());
        }
    }
}

void BM_FadeTables(benchmark::State& state)
{
    ColorImage canvas;
    canvas.Create(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 24);
    FillNoise(canvas);
    for (auto _ : state) {
        // Rebuilt in each iteration because the cost of a tick includes making the tables. The
        // canvas is not refilled, so each pass fades the result of the one before.
        canvas.BuildChannelTables(0, kFadeFactor, 0, kFadeFactor, 0, kFadeFactor);
        for (int y = 0; y < canvas.Height(); ++y) {
            canvas.ApplyChannelTables(y);
        }
        // Makes the compiler treat the canvas writes as observed, so it cannot drop them.
        benchmark::ClobberMemory();
    }
    // The iteration count comes first and is 64-bit, so the whole product is computed in 64 bits.
    state.SetBytesProcessed(state.iterations() * canvas.Stride() * canvas.Height());
}

void BM_FadePerPixelReal(benchmark::State& state)
{
    ColorImage canvas;
    canvas.Create(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), 24);
    FillNoise(canvas);
    for (auto _ : state) {
        for (int y = 0; y < canvas.Height(); ++y) {
            for (int x = 0; x < canvas.Width(); ++x) {
                int r = 0, g = 0, b = 0;
                canvas.GetPixel24(x, y, r, g, b);
                // Truncates toward zero: 200 becomes 190, 255 becomes 242 (from 242.25) and 1
                // becomes 0. The clamps matter only for factors that leave the range 0 to 255.
                const auto level = [](int v) {
                    const double f = v * kFadeFactor;
                    return f <= 0 ? 0 : f >= 255 ? 255 : static_cast<int>(f);
                };
                canvas.SetPixel24(x, y, level(r), level(g), level(b));
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * canvas.Stride() * canvas.Height());
}

}  // namespace

BENCHMARK(BM_FadeTables)->Args({1920, 1080})->Args({3840, 2160})->Unit(benchmark::kMillisecond);
// Only the smaller size runs here, so compare it with the 1920 x 1080 row of the table form.
BENCHMARK(BM_FadePerPixelReal)->Args({1920, 1080})->Unit(benchmark::kMillisecond);
