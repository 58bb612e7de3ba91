// The mosaira program: the command-line front end.
#include "shell/RenderCommand.h"

#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Mosaira 1.0: photographs as mosaics of green characters.\n"
    "\n"
    "Usage:\n"
    "  mosaira render [--size WxH] [--seed N] PHOTO OUTPUT.png\n"
    "      turn a photo (.jpg, .png or .bmp) into a mosaic picture; the size of\n"
    "      the screen it is shown on defaults to 1024x768, the seed to 1\n"
    "  mosaira --help\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::strcmp(argv[1], "render") == 0) {
        return RunRenderCommand(argc - 2, argv + 2);
    }
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs("mosaira: the saver's display modes are not part of this build; see the usage below\n\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
}
