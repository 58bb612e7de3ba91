// Plain C++ row conversion and the choice of the conversion at start-up.
#include "rain/simd/PixelRows.h"

#include <cstdlib>
#include <cstring>

void BgrToXrgbPortable(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels)
{
    for (std::int64_t i = 0; i < pixels; ++i, in += 3, out += 4) {
        out[0] = in[0];
        out[1] = in[1];
        out[2] = in[2];
        out[3] = 0;
    }
}

BgrToXrgbRow SelectedBgrToXrgb()
{
    static const BgrToXrgbRow selected = [] {
        const char* cap = std::getenv("MOSAIRA_SIMD");
        const bool portableOnly = cap != nullptr && std::strcmp(cap, "portable") == 0;
#if defined(__x86_64__) || defined(__i386__)
        if (!portableOnly && __builtin_cpu_supports("ssse3")) {
            return &BgrToXrgbSsse3;
        }
#endif
        (void)portableOnly;
        return &BgrToXrgbPortable;
    }();
    return selected;
}
