// Fuzz target: arbitrary bytes through the PNG reader, with and without
// the orientation of an eXIf chunk.
#include "FuzzInput.h"

#include "imagefiles/BmpReader.h"
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = FuzzInputPath(data, size);
    ColorImage image;
    LoadPng(path, &image);
    ColorImage oriented;
    int orientation = 0;
    LoadPngWithOrientation(path, &oriented, &orientation);
    if (orientation < 1 || orientation > 8) {
        std::abort();
    }
    return 0;
}
