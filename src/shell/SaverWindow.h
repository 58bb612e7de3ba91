// The running saver: its window, the engine driven by a timer (5 ms by
// default), and input handled as the window kind asks.
#pragma once

#include "lock/SaverExit.h"
#include "platform/LockerProcesses.h"
#include "platform/WindowSession.h"

#include <cstdint>
#include <string>
#include <vector>

struct RainEngine;

inline constexpr int kTimerPeriodMs = 5;

// How the saver runs beyond its window kind: the timer period, the options
// a drawing process is started with when the locker takes over the screen,
// and, drawing for the locker, the link to it.
struct SaverRun {
    int tickMs = kTimerPeriodMs;
    std::vector<std::string> options;
    LockerLink* locker = nullptr;
};

// Creates the window of the kind and runs until it closes. engineMode is
// kModePreview for the preview rain, kModeSaver for the reveal cycle. False
// (error set) when the window could not be created; otherwise exitCode says
// how it ended. With
// the password on, the full-screen saver locks the screen until the
// password is given.
bool RunSaverWindow(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error, int& exitCode, const SaverRun& run = SaverRun());
