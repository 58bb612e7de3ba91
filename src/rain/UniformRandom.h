// The one random source of the glyph rain: a 15-bit linear congruential
// generator (state x 214013 + 2531011 modulo 2^32, bits 16 to 30 of the new
// state), giving reals k / 32768 in [0, 1).
#pragma once

#include <cstdint>

void SeedUniformRandom(std::uint32_t seed);
// The generator's state: seeding with it later goes on where it left off
// (several engines on one thread each keep a generator of their own).
std::uint32_t UniformRandomState();
double UniformRandom();
