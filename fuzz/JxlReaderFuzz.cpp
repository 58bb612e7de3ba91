// Fuzz target: arbitrary bytes through the JPEG XL reader, as a whole
// picture and as a header alone.
#include "FuzzInput.h"

#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const char* path = FuzzInputPath(data, size);
    std::FILE* file = OpenFileForReading(path);
    if (file == nullptr) {
        return 0;
    }
    ColorImage image;
    int orientation = 0;
    const int loaded = LoadJxl(file, image, orientation);
    if ((loaded == 1) != (image.Width() > 0) || orientation < 1 || orientation > 8) {
        std::abort();
    }
    std::rewind(file);
    std::int32_t width = 0;
    std::int32_t height = 0;
    if (ReadJxlSize(file, width, height) == 1 && loaded == 1 &&
        (width != image.Width() || height != image.Height())) {
        std::abort();
    }
    std::fclose(file);
    return 0;
}
