// mosaira render [--size WxH] [--seed N] PHOTO OUTPUT.png: the reveal cycle
// run headless on one photo until every cell is revealed, the canvas
// written as a PNG picture.
#pragma once

// Runs the command on its arguments (those after "render"); messages go to
// stderr. The process exit code: 0, 1 for a failure, 2 for a usage error.
int RunRenderCommand(int argc, char** argv);
