// The running saver: its window, the engine driven by a timer (5 ms by
// default), and input handled as the window kind asks.
#pragma once

#include "platform/WindowSession.h"

#include <cstdint>
#include <string>

struct RainEngine;

inline constexpr char kWindowClass[] = "MOSAIRA.gwp";
inline constexpr int kTimerPeriodMs = 5;

// The exit codes of a saver that ran: closed the ordinary way (input, then the
// password check, or its host gone), ended by another program while it
// locked the screen (SIGTERM: no password was given), or its window taken
// away by another program.
inline constexpr int kExitClosed = 0;
inline constexpr int kExitWindowLost = 1;
inline constexpr int kExitTerminatedWhileLocked = 143;  // 128 + SIGTERM, as a shell reports it
// The password is on but this display cannot be locked by the saver (a
// Wayland session): nothing was shown, and the user is told to use the
// desktop's own lock.
inline constexpr int kExitCannotLock = 3;

// Creates the window of the kind and runs until it closes. engineMode is
// kModePreview for the preview rain, kModeSaver for the reveal cycle. False
// (error set) when the window could not be created; otherwise exitCode says
// how it ended. With
// the password on, the full-screen saver locks the screen until the
// password is given.
bool RunSaverWindow(WindowSession& session, RainEngine& engine, WindowKind kind, int engineMode, std::uint64_t host,
                    std::string& error, int& exitCode, int tickMs = kTimerPeriodMs);
