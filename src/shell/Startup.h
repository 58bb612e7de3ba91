// The program's entry: the headless renderer, the X11 screen-saver host's
// options, the standalone window, and the screen saver's mode switch.
#pragma once

// The process exit code.
int RunMosaira(int argc, char** argv);
