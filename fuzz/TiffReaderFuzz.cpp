// Fuzz target: arbitrary bytes through the TIFF reader, as a stream
// opened the way the program opens a photo.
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
    LoadTiff(file, image, orientation);
    std::rewind(file);
    std::int32_t width = 0;
    std::int32_t height = 0;
    ReadTiffSize(file, width, height);
    std::fclose(file);
    return 0;
}
