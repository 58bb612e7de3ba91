// Presenting at the display's pace. The engine keeps its 5 ms ticks; the
// window is sent the merged changes of the ticks since the last present at
// most once per display refresh, and always after the last tick before an
// idle wait. What the surface holds at each present is, pixel for pixel,
// what presenting every tick would have left on it at that moment.
//
// How a window's loop drives it (times in milliseconds on one steady clock):
//
//   PresentPacer pacer(refreshHz);   // the display's rate; <= 0: 60 Hz
//   on every tick:
//       pacer.BeginTick(engine, now);                  // before FrameStep
//       FrameStep(surface, engine, mode, w, h);
//       bool show = pacer.EndTick(surface, engine, now);
//       ... draw overlays on the surface here (they must follow EndTick) ...
//       if (show) send the surface's damage to the window;
//   before waiting with no tick due within the wait (a modal loop, leaving
//   the loop, the window about to be hidden or read back), and before
//   drawing on or reading the surface outside a tick:
//       if (pacer.Flush(surface, engine, now)) send the surface's damage;
//   the loop's wait between ticks may end early at pacer.NextPresentMs() to
//   present pending changes without waiting for the next tick.
//
// Between presents the surface keeps the last presented picture, except that
// a load tick writes the photo straight to it (as presenting every tick
// would too); the window is only sent the surface at presents. In the
// preview (kModePreview) the engine presents and reads back every tick
// itself, and the pacer only decides when the window is sent the surface.
#pragma once

#include <cstdint>

class Surface;
struct RainEngine;

class PresentPacer {
public:
    static constexpr double kDefaultRefreshHz = 60.0;

    explicit PresentPacer(double refreshHz = kDefaultRefreshHz);

    // The display's refresh rate; a rate that is not a positive number
    // below 1000 gives 60 Hz.
    void SetRefreshRate(double hz);
    double IntervalMs() const { return intervalMs_; }

    // Before a tick at time now: whether the tick ends in a present (the
    // first tick, and the first tick in each refresh interval that has none
    // yet). Puts the engine in PresentMode::Paced and sets its
    // presentThisTick.
    bool BeginTick(RainEngine& engine, double nowMs);
    // After the tick: true when it ended in a present (the engine has sent
    // its changes to the surface) and the window should be shown the
    // surface now.
    bool EndTick(Surface* surface, RainEngine& engine, double nowMs);
    // Presents whatever the ticks since the last present left pending;
    // true when there was anything and the window should be shown the
    // surface now.
    bool Flush(Surface* surface, RainEngine& engine, double nowMs);

    // When pending changes are due to be presented: the start of the next
    // refresh interval after the last present; a large value when nothing is
    // pending.
    double NextPresentMs() const;
    bool HasPending() const { return pending_; }
    std::uint64_t Presents() const { return presents_; }

private:
    std::int64_t Slot(double nowMs) const;
    void Presented(double nowMs);

    double intervalMs_ = 1000.0 / kDefaultRefreshHz;
    bool presentedOnce_ = false;
    std::int64_t lastSlot_ = 0;
    bool thisTickPresents_ = false;
    bool pending_ = false;  // ticks ran since the last present
    std::uint64_t presents_ = 0;
};
