// The clocks on Linux: CLOCK_MONOTONIC and CLOCK_PROCESS_CPUTIME_ID.
#include "platform/Clock.h"

#include <ctime>

std::uint32_t MillisecondClock()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    // The cast keeps the low 32 bits, so the count wraps after about 49.7 days; unsigned
    // subtraction of two readings still works across one wrap.
    return static_cast<std::uint32_t>(static_cast<std::uint64_t>(now.tv_sec) * 1000 +
                                      static_cast<std::uint64_t>(now.tv_nsec) / 1000000);
}

double SteadyMs()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return now.tv_sec * 1000.0 + now.tv_nsec / 1e6;
}

// Adds up the CPU time of all threads, so it can advance faster than SteadyMs.
double ProcessCpuMs()
{
    timespec cpu {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return cpu.tv_sec * 1000.0 + cpu.tv_nsec / 1e6;
}
