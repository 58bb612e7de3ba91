// Channel averaging, row by row over the row addresses of both images.
#include "imaging/ConvertToGrey.h"

#include "imaging/ColorImage.h"

#include <cstdint>

int ConvertToGrey(ColorImage& grey, const ColorImage& source)
{
    // Creating grey would discard the source's pixels while they are read.
    if (&grey == &source || source.Depth() != 24) {
        return 0;
    }
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    if (!grey.Create(width, height, 8)) {
        return 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = source.RowAddress(y);
        std::uint8_t* out = grey.RowAddress(y);
        for (std::int32_t x = 0; x < width; ++x, in += 3) {
            out[x] = static_cast<std::uint8_t>((in[0] + in[1] + in[2]) / 3);
        }
    }
    return 1;
}
