// The generator's state is process-wide, one random source for the whole
// program: every draw of the preview and the reveal cycle comes from it in a
// fixed order.
#include "rain/UniformRandom.h"

namespace {

constexpr std::uint32_t kMultiplier = 214013;
constexpr std::uint32_t kIncrement = 2531011;
constexpr double kRange = 32768.0;

std::uint32_t state = 1;

}  // namespace

void SeedUniformRandom(std::uint32_t seed)
{
    state = seed;
}

std::uint32_t UniformRandomState()
{
    return state;
}

double UniformRandom()
{
    state = state * kMultiplier + kIncrement;  // modulo 2^32 by unsigned wrap-around
    return static_cast<double>((state >> 16) & 0x7FFF) / kRange;
}
