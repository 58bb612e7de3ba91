// The readers' size limit, multiplied through the checked helper.
#include "imagefiles/PictureLimits.h"

#include "support/CheckedSize.h"

bool PictureSizeAllowed(std::int64_t width, std::int64_t height)
{
    std::uint64_t pixels = 0;
    return width >= 1 && height >= 1 &&
           CheckedMultiply(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), kMaxPicturePixels,
                           pixels);
}
