// Placeholder until the Avif reader is written: every file fails.
#include "imagefiles/PhotoReaders.h"

int LoadAvif(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadAvifSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
