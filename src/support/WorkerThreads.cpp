// Thread counts and the shared loop, over OpenMP's dynamic schedule.
#include "support/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <mutex>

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

// Ready counts nobody waits for: the loop on one thread.
class NoneWaiting final : public ReadyItems {
public:
    void Ready(std::int64_t) override {}
};

// The items of ParallelForWhileMaking: the ready count under a lock, the
// next item to take atomically, so that a thread waits only for the item it
// has taken.
class ItemFeed final : public ReadyItems {
public:
    explicit ItemFeed(std::int64_t count) : count_(count) {}

    void Ready(std::int64_t count) override
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            count = std::min(count, count_);
            if (count <= ready_) {
                return;
            }
            ready_ = count;
        }
        changed_.notify_all();
    }

    // Making is over: every item ready when it succeeded.
    void End(bool made)
    {
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (made) {
                ready_ = count_;
            }
            ended_ = true;
        }
        changed_.notify_all();
    }

    // The next item once it is ready, or -1 when there is none left to run.
    std::int64_t Take()
    {
        const std::int64_t item = next_.fetch_add(1, std::memory_order_relaxed);
        if (item >= count_) {
            return -1;
        }
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait(hold, [&] { return ready_ > item || ended_; });
        return ready_ > item ? item : -1;
    }

private:
    const std::int64_t count_;
    std::atomic<std::int64_t> next_{0};
    std::mutex lock_;
    std::condition_variable changed_;
    std::int64_t ready_ = 0;
    bool ended_ = false;
};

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

bool ParallelForWhileMaking(std::int64_t count, MakeBody make, IndexBody body, void* context)
{
#if defined(_OPENMP)
    const int threads = ThreadsInUse();
    if (threads > 1 && count > 0) {
        ItemFeed feed(count);
        bool made = false;
#pragma omp parallel num_threads(threads)
        {
            if (omp_get_thread_num() == 0) {
                made = make(context, feed);
                feed.End(made);
            }
            for (std::int64_t i = feed.Take(); i >= 0; i = feed.Take()) {
                body(context, i);
            }
        }
        return made;
    }
#endif
    NoneWaiting none;
    if (!make(context, none)) {
        return false;
    }
    for (std::int64_t i = 0; i < count; ++i) {
        body(context, i);
    }
    return true;
}
