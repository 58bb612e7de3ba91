// The clocks the saver reads: the millisecond clock that seeds the random
// generator (timeGetTime on Windows), a steady clock in fractional
// milliseconds for pacing the presents, and the process's CPU time for the
// tick report. Each platform's backend implements them.
#pragma once

#include <cstdint>

// Milliseconds of a steady clock, truncated to 32 bits.
std::uint32_t MillisecondClock();
// A steady clock in milliseconds, with fractions.
double SteadyMs();
// The CPU time the process has used, in milliseconds.
double ProcessCpuMs();
