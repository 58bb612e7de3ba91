// Row conversions of presenting a frame: 24-bit blue, green, red pixels
// into a 32-bit surface row (blue, green, red, 0). Chosen once: SSSE3 where
// the processor has it, else plain C++; both give the same bytes.
#pragma once

#include <cstdint>

using BgrToXrgbRow = void (*)(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);

void BgrToXrgbPortable(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);
void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);

// The conversion this processor runs (MOSAIRA_SIMD=portable forces the
// plain one).
BgrToXrgbRow SelectedBgrToXrgb();
