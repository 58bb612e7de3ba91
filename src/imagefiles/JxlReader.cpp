// Placeholder until the Jxl reader is written: every file fails.
#include "imagefiles/PhotoReaders.h"

int LoadJxl(std::FILE*, ColorImage&, int& orientation)
{
    orientation = 1;
    return 0;
}

int ReadJxlSize(std::FILE*, std::int32_t&, std::int32_t&)
{
    return 0;
}
