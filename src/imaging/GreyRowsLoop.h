// The loop both grey rows are built from.
#pragma once

#include <cstdint>

inline void GreyRowLoop(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width)
{
    for (std::int32_t x = 0; x < width; ++x, bgr += 3) {
        grey[x] = static_cast<std::uint8_t>((bgr[0] + bgr[1] + bgr[2]) / 3);
    }
}
