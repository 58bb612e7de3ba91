// The mosaics of one saver window: one for the whole window, or, when it
// spans several monitors, one a monitor, each with its own engine state (its
// photo, reveal order, cycle and random generator) drawn into the part of
// the window's Surface that the monitor shows.
#pragma once

#include "platform/WindowSession.h"
#include "rain/PresentPacer.h"

#include <cstdint>
#include <memory>
#include <vector>

struct RainEngine;
class Surface;

class SaverScreens {
public:
    // The first screen's engine is the caller's; the others copy its
    // catalogue.
    SaverScreens(WindowSession& session, RainEngine& engine, int engineMode);
    ~SaverScreens();
    SaverScreens(const SaverScreens&) = delete;
    SaverScreens& operator=(const SaverScreens&) = delete;

    // Starts the rain at the window's size, split into the monitors when
    // perMonitor and the display has more than one. Again after the window
    // has a new size: every cycle starts anew.
    void Start(bool perMonitor, std::uint32_t seed);
    // One timer tick of every screen at time nowMs (a steady clock). The
    // screens send their changes to the Surface at most once per refresh of
    // the display; true when this tick did, and the window should be shown
    // the Surface.
    bool Tick(double nowMs);
    // Every screen presents its whole canvas at the next tick (something
    // else drew over them).
    void PresentWhole();
    // Empties the engines (the caller's catalogue too).
    void Stop();

    std::size_t Count() const { return screens_.size(); }
    // The area of the window that holds the point (the first when none).
    WindowSession::Area AreaAt(int x, int y) const;
    WindowSession::Area WholeWindow() const;

private:
    struct Screen {
        RainEngine* engine = nullptr;
        Surface* surface = nullptr;  // null: the window's whole Surface
        WindowSession::Area area;
        std::uint32_t random = 0;
        PresentPacer pacer;
    };

    WindowSession& session_;
    RainEngine& first_;
    int engineMode_;
    std::vector<std::unique_ptr<RainEngine>> extra_;
    std::vector<Screen> screens_;
};
