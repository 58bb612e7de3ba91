// Refresh-slot pacing of the engine's presents.
#include "rain/PresentPacer.h"

#include "rain/RevealCycle.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr double kMaxRefreshHz = 1000.0;
constexpr double kNothingDue = 1e300;

}  // namespace

PresentPacer::PresentPacer(double refreshHz)
{
    SetRefreshRate(refreshHz);
}

void PresentPacer::SetRefreshRate(double hz)
{
    const bool usable = std::isfinite(hz) && hz > 0 && hz < kMaxRefreshHz;
    intervalMs_ = 1000.0 / (usable ? hz : kDefaultRefreshHz);
}

std::int64_t PresentPacer::Slot(double nowMs) const
{
    return static_cast<std::int64_t>(std::floor(nowMs / intervalMs_));
}

bool PresentPacer::BeginTick(RainEngine& engine, double nowMs)
{
    // One present per refresh interval: the interval's first tick presents.
    // A clock that went back waits for the interval after the last present.
    thisTickPresents_ = !presentedOnce_ || Slot(nowMs) > lastSlot_;
    engine.presentMode = PresentMode::Paced;
    engine.presentThisTick = thisTickPresents_;
    return thisTickPresents_;
}

bool PresentPacer::EndTick(Surface* surface, RainEngine& engine, double nowMs)
{
    pending_ = true;
    if (!thisTickPresents_) {
        return false;
    }
    // A tick that presents has sent its changes and everything pending
    // before it; one that ended early (a photo that did not load) has not.
    PresentPending(surface, engine);
    thisTickPresents_ = false;
    engine.presentThisTick = false;
    Presented(nowMs);
    return true;
}

bool PresentPacer::Flush(Surface* surface, RainEngine& engine, double nowMs)
{
    if (!pending_) {
        return false;
    }
    PresentPending(surface, engine);
    Presented(nowMs);
    return true;
}

double PresentPacer::NextPresentMs() const
{
    if (!pending_) {
        return kNothingDue;
    }
    return presentedOnce_ ? static_cast<double>(lastSlot_ + 1) * intervalMs_ : 0.0;
}

void PresentPacer::Presented(double nowMs)
{
    pending_ = false;
    presentedOnce_ = true;
    lastSlot_ = std::max(lastSlot_, Slot(nowMs));
    ++presents_;
}
