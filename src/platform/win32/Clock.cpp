// The clocks on Windows: WINMM's timeGetTime (milliseconds since Windows
// started) for the seed; the
// performance counter for pacing; GetProcessTimes for the tick report.
#include "platform/Clock.h"

#include <windows.h>
#include <mmsystem.h>

std::uint32_t MillisecondClock()
{
    return timeGetTime();
}

double SteadyMs()
{
    LARGE_INTEGER frequency {}, now {};
    QueryPerformanceFrequency(&frequency);
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) * 1000.0 / static_cast<double>(frequency.QuadPart);
}

double ProcessCpuMs()
{
    FILETIME created {}, ended {}, kernel {}, user {};
    if (!GetProcessTimes(GetCurrentProcess(), &created, &ended, &kernel, &user)) {
        return 0;
    }
    const auto ticks = [](const FILETIME& t) {
        return (static_cast<std::uint64_t>(t.dwHighDateTime) << 32) | t.dwLowDateTime;
    };
    return static_cast<double>(ticks(kernel) + ticks(user)) / 10000.0;  // 100 ns units
}
