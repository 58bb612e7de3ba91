// Windows, which has neither libheif nor libavif: every HEIF and AVIF file
// fails until the readers through the Windows Imaging Component are written.
#include "imagefiles/PhotoReaders.h"

int LoadHeif(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadHeifSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}

int LoadAvif(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadAvifSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
