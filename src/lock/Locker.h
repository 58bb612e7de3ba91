// The locker: what the full-screen saver becomes when the password is on
// (see platform/LockerProcesses.h). It holds the keyboard, the pointer and
// a black cover over the whole screen, keeps the drawing process running in
// the cover's drawing window and tells it what to show over the mosaic, and
// asks for the password, which a helper process checks.
#pragma once

// argv[1] and on: the drawing process's program and arguments. The exit
// code is the saver's: 0 for the right password, 143 for SIGTERM, 1 for a
// lost display or window.
int RunLocker(int argc, char** argv);
