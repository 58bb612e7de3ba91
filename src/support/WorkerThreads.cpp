// Thread counts and the shared loop, over OpenMP's dynamic schedule.
#include "support/WorkerThreads.h"

#include <cerrno>
#include <cstdlib>

#if defined(__linux__)
#include <sched.h>
#endif
#if defined(_OPENMP)
#include <omp.h>
#endif

namespace {

int& ThreadsInUse()
{
    static int threads = 1;
    return threads;
}

}  // namespace

int AvailableCores()
{
#if defined(__linux__)
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        const int cores = CPU_COUNT(&set);
        if (cores >= 1) {
            return cores;
        }
    }
#endif
#if defined(_OPENMP)
    return omp_get_num_procs() >= 1 ? omp_get_num_procs() : 1;
#else
    return 1;
#endif
}

bool ParseThreadCount(const char* text, int& count)
{
    if (text == nullptr || !(text[0] >= '0' && text[0] <= '9')) {
        return false;
    }
    char* end = nullptr;
    errno = 0;
    const long value = std::strtol(text, &end, 10);
    if (*end != '\0' || errno != 0 || value < 1 || value > kMaxWorkerThreads) {
        return false;
    }
    count = static_cast<int>(value);
    return true;
}

bool DefaultThreadCount(int& count, std::string& error)
{
    const char* setting = std::getenv("MOSAIRA_THREADS");
    if (setting == nullptr) {
        count = AvailableCores();
        return true;
    }
    if (!ParseThreadCount(setting, count)) {
        error = "bad MOSAIRA_THREADS '" + std::string(setting) + "': give a whole number from 1 to " +
                std::to_string(kMaxWorkerThreads);
        return false;
    }
    return true;
}

bool ThreadsShareWork()
{
#if defined(_OPENMP)
    return true;
#else
    return false;
#endif
}

void SetWorkerThreads(int count)
{
    ThreadsInUse() = count < 1 ? 1 : (count > kMaxWorkerThreads ? kMaxWorkerThreads : count);
}

int WorkerThreads()
{
    return ThreadsInUse();
}

void ParallelFor(std::int64_t count, std::int64_t grain, IndexBody body, void* context)
{
    if (count <= 0) {
        return;
    }
    if (grain < 1) {
        grain = 1;
    }
    const int threads = ThreadsInUse();
#if defined(_OPENMP)
    if (threads > 1 && count > grain) {
#pragma omp parallel for num_threads(threads) schedule(dynamic, grain)
        for (std::int64_t i = 0; i < count; ++i) {
            body(context, i);
        }
        return;
    }
#else
    (void)threads;
#endif
    for (std::int64_t i = 0; i < count; ++i) {
        body(context, i);
    }
}
