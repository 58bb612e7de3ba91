// The running saver: its window on the X11 display, the engine driven by a
// 5 ms timer, and input handled as the window kind asks.
#pragma once

#include "platform/x11/X11Session.h"

#include <cstdint>
#include <string>

struct RainEngine;

inline constexpr char kWindowClass[] = "MOSAIRA.gwp";
inline constexpr int kTimerPeriodMs = 5;

// Creates the window of the kind and runs until it closes. engineMode is 1
// for the preview rain, 2 for the reveal cycle. False (error set) when the
// window could not be created.
bool RunSaverWindow(X11Session& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error);
