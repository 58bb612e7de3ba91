// The two modes the glyph rain runs in: the preview's field of random
// characters, and the full-screen saver's reveal cycle. The command line's
// mode switch (shell/ModeSwitch.h) numbers its modes with these same values,
// so the mode it selects is the mode the engine runs.
#pragma once

inline constexpr int kModePreview = 1;
inline constexpr int kModeSaver = 2;
