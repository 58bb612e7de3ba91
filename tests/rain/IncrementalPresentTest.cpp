// Presenting only the cells a tick drew must leave the window exactly as
// presenting the whole canvas every tick does, through a whole cycle of
// load, reveal, shimmer and fade, on every pixel format.
#include "platform/Surface.h"
#include "rain/RevealCycle.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::uint64_t Fingerprint(const Surface& surface)
{
    std::uint64_t hash = 1469598103934665603ull;
    for (int y = 0; y < surface.Height(); ++y) {
        const std::uint8_t* row = surface.Row(y);
        for (int i = 0; i < surface.Stride(); ++i) {
            hash = (hash ^ row[i]) * 1099511628211ull;
        }
    }
    return hash;
}

// The window's fingerprint after every tick of two photos' cycles.
std::vector<std::uint64_t> RunCycles(PixelFormat format, bool alwaysWhole)
{
    constexpr int kWidth = 203, kHeight = 150;
    auto engine = std::make_unique<RainEngine>();
    engine->imageCatalogue.Init(2, 1024);
    for (const char* name : {"coffee.png", "astronaut.png"}) {
        engine->imageCatalogue.Add((std::string(MOSAIRA_SAMPLE_DIR) + "/" + name).c_str());
    }
    Surface surface(kWidth, kHeight, format);
    StartRain(*engine, kModeSaver, kWidth, kHeight, 99);
    engine->presentMode = alwaysWhole ? PresentMode::Straightforward : PresentMode::EveryTick;
    std::vector<std::uint64_t> prints;
    int loads = 0;
    for (int tick = 0; tick < 5000 && loads < 3; ++tick) {
        if (engine->phase == 0) {
            ++loads;
        }
        FrameStep(&surface, *engine, kModeSaver, kWidth, kHeight);
        prints.push_back(Fingerprint(surface));
    }
    StopRain(*engine);
    return prints;
}

TEST(IncrementalPresent, WindowMatchesWholePresentationEveryTick)
{
    for (PixelFormat format : {PixelFormat::Xrgb32, PixelFormat::Rgb565}) {
        SCOPED_TRACE(BitsPerPixel(format));
        const std::vector<std::uint64_t> whole = RunCycles(format, true);
        const std::vector<std::uint64_t> incremental = RunCycles(format, false);
        ASSERT_GT(whole.size(), 600u);  // two photos' cycles ran
        ASSERT_EQ(whole.size(), incremental.size());
        for (std::size_t i = 0; i < whole.size(); ++i) {
            ASSERT_EQ(whole[i], incremental[i]) << "tick " << i;
        }
    }
}

}  // namespace
