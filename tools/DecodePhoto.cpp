// Decodes one photo through the reader its first bytes choose and does
// nothing else (the reader's whole-process time and memory, beside the
// libraries' own command-line decoders):
//   decode_photo FILE [OUT.png]
// With OUT.png the picture is written too, for a person to look at. Exit
// status 0 when the reader gave a picture, 1 when it failed.
#include "imagefiles/PhotoFormats.h"
#include "imagefiles/PngWriter.h"
#include "imaging/ColorImage.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: decode_photo FILE [OUT.png]\n");
        return 2;
    }
    const char* path = argv[1];
    ColorImage image;
    int orientation = 1;
    const int loaded = LoadAnyPhoto(path, image, orientation);
    if (loaded == 0) {
        std::fprintf(stderr, "decode_photo: the reader refused %s\n", path);
        return 1;
    }
    if (argc == 3) {
        std::FILE* out = std::fopen(argv[2], "wb");
        const bool saved = out != nullptr && SavePng(image, out) != 0;
        if (out == nullptr || std::fclose(out) != 0 || !saved) {
            std::fprintf(stderr, "decode_photo: cannot write %s\n", argv[2]);
            return 1;
        }
    }
    return 0;
}
