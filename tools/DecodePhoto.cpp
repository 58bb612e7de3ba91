// Decodes one HEIF or AVIF photo through Mosaira's reader and does nothing
// else (the reader's whole-process time, beside the libraries' own
// command-line decoders):
//   decode_photo FILE.heic|FILE.avif [OUT.png]
// With OUT.png the picture is written too, for a person to look at. Exit
// status 0 when the reader gave a picture, 1 when it failed.
#include "imagefiles/PhotoReaders.h"
#include "imagefiles/PngWriter.h"
#include "imaging/ColorImage.h"

#include <cstdio>
#include <cstring>

int main(int argc, char** argv)
{
    if (argc < 2 || argc > 3) {
        std::fprintf(stderr, "usage: decode_photo FILE.heic|FILE.avif [OUT.png]\n");
        return 2;
    }
    const char* path = argv[1];
    const std::size_t length = std::strlen(path);
    const bool avif = length >= 5 && (std::strcmp(path + length - 5, ".avif") == 0 ||
                                      std::strcmp(path + length - 5, ".AVIF") == 0);
    std::FILE* file = std::fopen(path, "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "decode_photo: cannot open %s\n", path);
        return 1;
    }
    ColorImage image;
    int orientation = 1;
    const int loaded = avif ? LoadAvif(file, image, orientation) : LoadHeif(file, image, orientation);
    std::fclose(file);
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
