// Placeholder until the Gif reader is written: every file fails.
#include "imagefiles/PhotoReaders.h"

int LoadGif(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadGifSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
