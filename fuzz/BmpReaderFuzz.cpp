// Fuzz target: arbitrary bytes through the BMP reader.
#include "FuzzInput.h"

#include "imagefiles/BmpReader.h"
#include "imagefiles/ImageFiles.h"
#include "imaging/ColorImage.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = FuzzInputPath(data, size);
    ColorImage image;
    LoadBmp(path, &image);
    return 0;
}
