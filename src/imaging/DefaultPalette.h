// The palette every ColorImage starts with: the 20 fixed colours of the
// Windows system palette at both ends and a 236-entry colour cube between
// them (entries 10 to 245: red = (i mod 8) x 32, green = ((i / 8) mod 8) x 32,
// blue = (i / 64) x 64).
#pragma once

#include <array>
#include <cstdint>

struct PaletteColor {
    std::uint8_t red;
    std::uint8_t green;
    std::uint8_t blue;
};

inline constexpr int kPaletteCubeFirst = 10;
inline constexpr int kPaletteCubeLast = 245;

inline constexpr PaletteColor kPaletteLowEntries[kPaletteCubeFirst] = {
    {0, 0, 0},     {128, 0, 0},   {0, 128, 0},   {128, 128, 0},   {0, 0, 128},
    {128, 0, 128}, {0, 128, 128}, {192, 192, 192}, {192, 220, 192}, {166, 202, 240},
};

inline constexpr PaletteColor kPaletteHighEntries[255 - kPaletteCubeLast] = {
    {255, 251, 240}, {160, 160, 164}, {128, 128, 128}, {255, 0, 0}, {0, 255, 0},
    {255, 255, 0},   {0, 0, 255},     {255, 0, 255},   {0, 255, 255}, {255, 255, 255},
};

inline constexpr PaletteColor DefaultPaletteColor(int index)
{
    if (index < kPaletteCubeFirst) {
        return kPaletteLowEntries[index];
    }
    if (index > kPaletteCubeLast) {
        return kPaletteHighEntries[index - kPaletteCubeLast - 1];
    }
    return PaletteColor{static_cast<std::uint8_t>((index % 8) * 32), static_cast<std::uint8_t>(((index / 8) % 8) * 32),
                        static_cast<std::uint8_t>((index / 64) * 64)};
}
