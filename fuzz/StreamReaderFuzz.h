// The body of the fuzz targets of the readers that take an open stream:
// the input as a whole picture and as a header alone, opened the way the
// program opens a photo. A reader that reports a picture it did not give,
// an orientation outside 1 to 8, or a header size other than the picture's
// ends the run like a crash.
#pragma once

#include "FuzzInput.h"

#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

using FuzzedLoader = int (*)(std::FILE*, ColorImage&, int&);
using FuzzedSizeReader = int (*)(std::FILE*, std::int32_t&, std::int32_t&);

inline int FuzzStreamReader(FuzzedLoader load, FuzzedSizeReader readSize, const std::uint8_t* data, std::size_t size)
{
    const char* path = FuzzInputPath(data, size);
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
        return 0;
    }
    ColorImage image;
    int orientation = 0;
    const int loaded = load(file, image, orientation);
    if ((loaded == 1) != (image.Width() > 0) || orientation < 1 || orientation > 8) {
        std::abort();
    }
    std::rewind(file);
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (readSize(file, width, height) == 1 && loaded == 1 && (width != image.Width() || height != image.Height())) {
        std::abort();
    }
    std::fclose(file);
    return 0;
}
