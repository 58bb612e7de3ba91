// The mode switch of the command line: "-c", "/c", "-p", "/p", "-s", "/s",
// "-a", "/a" in either letter case, anywhere in the argument text, chosen by
// a fixed table order, and the host window's number after it.
#pragma once

#include "rain/SaverMode.h"

#include <cstdint>

// The preview (kModePreview, 1) and the saver (kModeSaver, 2) are the
// engine's own modes; the other two never reach it.
inline constexpr int kModeConfigure = 0;
inline constexpr int kModeChangePassword = 3;

struct ModeSwitch {
    int saverMode = kModeConfigure;
    // The number after the switch; 0 when none follows, which stands for
    // the foreground window.
    std::uint32_t hostWindow = 0;
};

// False when the text is not empty and holds no switch. An empty text means
// configure.
bool ParseModeSwitch(const char* arguments, ModeSwitch& result);
