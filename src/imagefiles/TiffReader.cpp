// Placeholder until the Tiff reader is written: every file fails.
#include "imagefiles/PhotoReaders.h"

int LoadTiff(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadTiffSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
