// The mosaira program: the command-line front end.
#include <cstdio>
#include <cstring>

namespace {

const char kUsage[] =
    "Mosaira 1.0: photographs as mosaics of green characters.\n"
    "\n"
    "Usage: mosaira --help\n"
    "\n"
    "Mosaira shows the photographs of one folder as mosaics of green glyphs.\n"
    "This build holds the image engine; the saver, its preview and the\n"
    "headless renderer are not part of it yet.\n";

}  // namespace

int main(int argc, char** argv)
{
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    std::fputs("mosaira: no mode of this build handles these arguments\n\n", stderr);
    std::fputs(kUsage, stderr);
    return 2;
}
