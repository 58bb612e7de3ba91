// Placeholder until the Webp reader is written: every file fails.
#include "imagefiles/PhotoReaders.h"

int LoadWebp(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadWebpSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
