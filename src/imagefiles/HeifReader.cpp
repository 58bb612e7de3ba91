// Placeholder until the Heif reader is written: every file fails.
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
