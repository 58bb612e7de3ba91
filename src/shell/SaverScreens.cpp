// Several engines on the one thread of the event loop: each tick runs them
// one after the other, each with its own generator state swapped in, so that
// one monitor's draws never change another's.
#include "shell/SaverScreens.h"

#include "platform/Surface.h"
#include "rain/FrameDriver.h"
#include "rain/RevealCycle.h"
#include "rain/UniformRandom.h"

#include <algorithm>

namespace {

constexpr int kMaxWindowSide = 32767;  // the window size is two signed 16-bit values
// Seeds of the monitors after the first, apart from each other.
constexpr std::uint32_t kSeedSpacing = 0x9E3779B9u;

std::int16_t Side(int pixels)
{
    return static_cast<std::int16_t>(std::min(pixels, kMaxWindowSide));
}

// The catalogue of one engine into another's.
void CopyCatalogue(const RainEngine& from, RainEngine& to)
{
    const std::uint32_t count = from.imageCatalogue.Count();
    to.imageCatalogue.Init(count > 0 ? count : 1, from.imageCatalogue.PoolUsed() + count + 1);
    for (std::uint32_t i = 1; i <= count; ++i) {
        to.imageCatalogue.Add(from.imageCatalogue.Get(i));
    }
}

}  // namespace

SaverScreens::SaverScreens(WindowSession& session, RainEngine& engine, int engineMode)
    : session_(session), first_(engine), engineMode_(engineMode)
{
}

SaverScreens::~SaverScreens() = default;

void SaverScreens::Start(bool perMonitor, std::uint32_t seed)
{
    screens_.clear();
    std::vector<WindowSession::Area> areas;
    if (perMonitor) {
        areas = session_.Monitors();
    }
    std::vector<Surface*> parts;
    if (areas.size() > 1) {
        parts = session_.SplitSurface(areas);
    } else {
        session_.SplitSurface({});
    }
    const double refreshHz = session_.RefreshRate();
    if (parts.size() < 2) {
        // One monitor: one mosaic over the whole window.
        screens_.push_back(Screen {&first_, nullptr, WholeWindow(), 0, PresentPacer(refreshHz)});
        StartRain(first_, engineMode_, Side(session_.Width()), Side(session_.Height()), seed);
        return;
    }
    while (extra_.size() + 1 < parts.size()) {
        extra_.push_back(std::make_unique<RainEngine>());
        CopyCatalogue(first_, *extra_.back());
        extra_.back()->fitPhotos = first_.fitPhotos;
        extra_.back()->allFormats = first_.allFormats;
    }
    for (std::size_t i = 0; i < parts.size(); ++i) {
        Screen screen;
        screen.pacer.SetRefreshRate(refreshHz);
        screen.engine = i == 0 ? &first_ : extra_[i - 1].get();
        screen.surface = parts[i];
        screen.area = WindowSession::Area {areas[i].x, areas[i].y, parts[i]->Width(), parts[i]->Height()};
        StartRain(*screen.engine, engineMode_, Side(parts[i]->Width()), Side(parts[i]->Height()),
                  seed + static_cast<std::uint32_t>(i) * kSeedSpacing);
        screen.random = UniformRandomState();
        screens_.push_back(screen);
    }
}

bool SaverScreens::Tick(double nowMs)
{
    bool show = false;
    if (screens_.size() == 1) {
        Screen& screen = screens_.front();
        Surface* surface = session_.TheSurface();
        screen.pacer.BeginTick(*screen.engine, nowMs);
        FrameStep(surface, *screen.engine, engineMode_, Side(session_.Width()), Side(session_.Height()));
        return screen.pacer.EndTick(surface, *screen.engine, nowMs);
    }
    for (Screen& screen : screens_) {
        SeedUniformRandom(screen.random);
        screen.pacer.BeginTick(*screen.engine, nowMs);
        FrameStep(screen.surface, *screen.engine, engineMode_, Side(screen.area.width), Side(screen.area.height));
        show = screen.pacer.EndTick(screen.surface, *screen.engine, nowMs) || show;
        screen.random = UniformRandomState();
    }
    return show;
}

void SaverScreens::PresentWhole()
{
    for (Screen& screen : screens_) {
        screen.engine->presentWhole = true;
    }
}

void SaverScreens::Stop()
{
    StopRain(first_);
    for (auto& engine : extra_) {
        StopRain(*engine);
    }
    screens_.clear();
}

WindowSession::Area SaverScreens::AreaAt(int x, int y) const
{
    for (const Screen& screen : screens_) {
        const WindowSession::Area& a = screen.area;
        if (x >= a.x && x < a.x + a.width && y >= a.y && y < a.y + a.height) {
            return a;
        }
    }
    return screens_.empty() ? WholeWindow() : screens_.front().area;
}

WindowSession::Area SaverScreens::WholeWindow() const
{
    return WindowSession::Area {0, 0, session_.Width(), session_.Height()};
}
