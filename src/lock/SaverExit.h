// The full-screen saver's window class and how a saver ends, shared by the
// saver and the locker that stands in for it when the password is on.
#pragma once

inline constexpr char kWindowClass[] = "MOSAIRA.gwp";

// The exit codes of a saver that ran: closed the ordinary way (input, then the
// password check, or its host gone), ended by another program while it
// locked the screen (SIGTERM: no password was given), or its window taken
// away by another program.
inline constexpr int kExitClosed = 0;
inline constexpr int kExitWindowLost = 1;
inline constexpr int kExitTerminatedWhileLocked = 143;  // 128 + SIGTERM, as a shell reports it
// The password is on but this display cannot be locked by the saver (a
// Wayland session, or the locker is missing): nothing was shown, and the
// user is told why.
inline constexpr int kExitCannotLock = 3;
