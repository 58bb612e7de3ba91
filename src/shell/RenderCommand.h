// mosaira render [--fit] [--size WxH] [--seed N] PHOTO OUTPUT.png: the
// reveal cycle run headless on one photo until every cell is revealed, the
// canvas written as a PNG picture. Its options may stand before "render"
// as well as after it.
#pragma once

#include <vector>

// Whether argv (argv[0] the program) asks for the render command: the first
// argument that is neither an option nor the value of one is "render". If
// so, arguments gets the command's arguments: the options before "render",
// then everything after it, so that "mosaira --fit render PHOTO OUT" runs as
// "mosaira render --fit PHOTO OUT" does, refusals included.
bool FindRenderCommand(int argc, char** argv, std::vector<char*>& arguments);

// Runs the command on its arguments (those after "render"); messages go to
// stderr. The process exit code: 0, 1 for a failure, 2 for a usage error.
int RunRenderCommand(int argc, char** argv);
