// One row of the grey conversion, (red + green + blue) / 3 a pixel, in two
// builds of the same loop: the portable one, and one the compiler
// vectorises with SSSE3's byte shuffles (used where the processor has them,
// three to four times faster). Integer arithmetic: both give the same bytes.
#pragma once

#include <cstdint>

struct CpuFeatures;

using GreyRow = void (*)(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width);

void GreyRowPortable(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width);
void GreyRowSsse3(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width);

// The fastest row the features allow.
GreyRow GreyRowFor(const CpuFeatures& features);
// The fastest row this processor runs under MOSAIRA_SIMD's cap, chosen once.
GreyRow BestGreyRow();
