// The window the Windows session made, for the desktop's password service,
// whose dialog belongs to it.
#pragma once

#include <windows.h>

// The saver or preview window while it exists, else nullptr.
HWND CurrentSaverWindow();
