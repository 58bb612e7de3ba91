// Row conversions of presenting a frame, and the fade's pass over a row.
// Chosen once: AVX2 (the fade) or SSSE3 where the processor has them, else
// plain C++; all give the same bytes.
#pragma once

#include <cstdint>

struct CpuFeatures;

// 24-bit blue, green, red pixels into a 32-bit surface row (blue, green,
// red, 0).
using BgrToXrgbRow = void (*)(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);

void BgrToXrgbPortable(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);
void BgrToXrgbSsse3(const std::uint8_t* in, std::uint8_t* out, std::int64_t pixels);

// The conversion the features allow, and the one this processor runs under
// MOSAIRA_SIMD's cap (chosen once).
BgrToXrgbRow BgrToXrgbFor(const CpuFeatures& features);
BgrToXrgbRow SelectedBgrToXrgb();

// The pixels a fade run handles in one block: a run is at most 64 blocks.
inline constexpr int kFadeBlockPixels = 16;
inline constexpr int kFadeRunBlocks = 64;

// One fade step over a run of 24-bit pixels in place: every byte v becomes
// (v x multiplier) >> 16. When xrgb is given, the faded pixels are also
// written there as a 32-bit surface row, in the same pass. The result has
// bit b set when block b of the run (pixels 16b to 16b + 15, the last block
// possibly shorter) is all zero after the step. At most 64 blocks a call.
using FadeRunFunction = std::uint64_t (*)(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels,
                                          std::uint32_t multiplier);

std::uint64_t FadeRunPortable(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier);
std::uint64_t FadeRunSsse3(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier);
std::uint64_t FadeRunAvx2(std::uint8_t* bgr, std::uint8_t* xrgb, std::int64_t pixels, std::uint32_t multiplier);

// The same two choices for the fade.
FadeRunFunction FadeRunFor(const CpuFeatures& features);
FadeRunFunction SelectedFadeRun();
