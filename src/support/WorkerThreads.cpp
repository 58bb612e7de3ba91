// Thread counts and the shared loop, over OpenMP's dynamic schedule.
#include "support/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <vector>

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

// The items of ParallelForWhileMaking: the counts under a lock, the next
// item to take atomically, so that a thread waits only for the item it has
// taken. Run inline, Ready calls the bodies itself.
class ItemFeed final : public ReadyItems {
public:
    ItemFeed(std::int64_t count, PartIndexBody body, void* context, std::int64_t part, bool inlineBodies)
        : count_(count), body_(body), context_(context), part_(part), inline_(inlineBodies)
    {
        if (!inline_) {
            finished_.assign(static_cast<std::size_t>(count), 0);
        }
    }

    // Other threads take the items from a queue (the feed starts out
    // running them inline, in Ready). Only before the first announcement.
    void RunQueued()
    {
        inline_ = false;
        finished_.assign(static_cast<std::size_t>(count_), 0);
    }

    void Ready(std::int64_t count) override
    {
        count = std::min(count, count_);
        if (inline_) {
            for (; ready_ < count; ++ready_) {
                body_(context_, part_, ready_);
            }
            finishedBelow_ = ready_;
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (count <= ready_) {
                return;
            }
            ready_ = count;
        }
        readied_.notify_all();
    }

    void WaitFinished(std::int64_t count) override
    {
        if (inline_) {
            return;
        }
        std::unique_lock<std::mutex> hold(lock_);
        finished_changed_.wait(hold, [&] { return finishedBelow_ >= std::min(count, count_); });
    }

    // Making is over: every item ready when it succeeded.
    void End(bool made)
    {
        if (inline_) {
            if (made) {
                Ready(count_);
            }
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (made) {
                ready_ = count_;
            }
            ended_ = true;
        }
        readied_.notify_all();
    }

    // Runs the announced items as they come, until none is left to run.
    void RunItems()
    {
        if (inline_) {
            return;
        }
        for (;;) {
            const std::int64_t item = next_.fetch_add(1, std::memory_order_relaxed);
            if (item >= count_) {
                return;
            }
            {
                std::unique_lock<std::mutex> hold(lock_);
                readied_.wait(hold, [&] { return ready_ > item || ended_; });
                if (ready_ <= item) {
                    return;
                }
            }
            body_(context_, part_, item);
            bool advanced = false;
            {
                std::lock_guard<std::mutex> hold(lock_);
                finished_[static_cast<std::size_t>(item)] = 1;
                while (finishedBelow_ < count_ && finished_[static_cast<std::size_t>(finishedBelow_)] != 0) {
                    ++finishedBelow_;
                    advanced = true;
                }
            }
            if (advanced) {
                finished_changed_.notify_all();
            }
        }
    }

private:
    const std::int64_t count_;
    const PartIndexBody body_;
    void* const context_;
    const std::int64_t part_;
    bool inline_;
    std::atomic<std::int64_t> next_{0};
    std::mutex lock_;
    std::condition_variable readied_;
    std::condition_variable finished_changed_;
    std::int64_t ready_ = 0;
    std::int64_t finishedBelow_ = 0;
    std::vector<std::uint8_t> finished_;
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

int ThreadsForItems(int threads, std::int64_t items, std::int64_t itemsPerThread)
{
    if (itemsPerThread < 1 || items < 1) {
        return 1;
    }
    const std::int64_t needed = (items + itemsPerThread - 1) / itemsPerThread;
    return static_cast<int>(std::clamp<std::int64_t>(needed, 1, std::max(threads, 1)));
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
    ParallelForOn(ThreadsInUse(), count, grain, body, context);
}

void ParallelForOn(int threads, std::int64_t count, std::int64_t grain, IndexBody body, void* context)
{
    if (count <= 0) {
        return;
    }
    if (grain < 1) {
        grain = 1;
    }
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

bool ParallelForWhileMakingParts(std::int64_t parts, const std::int64_t* counts, PartMakeBody make,
                                 PartIndexBody body, void* context)
{
    std::vector<std::unique_ptr<ItemFeed>> feeds;
    for (std::int64_t k = 0; k < parts; ++k) {
        feeds.push_back(std::make_unique<ItemFeed>(std::max<std::int64_t>(counts[k], 0), body, context, k, true));
    }
    std::vector<char> made(static_cast<std::size_t>(std::max<std::int64_t>(parts, 0)), 0);
#if defined(_OPENMP)
    const int threads = ThreadsInUse();
    if (threads > 1 && parts > 0) {
#pragma omp parallel num_threads(threads)
        {
            const int self = omp_get_thread_num();
            const int team = omp_get_num_threads();
            // Thread k makes part k; threads parts to 2 x parts - 1 start on
            // the items of one part each, so that every part has a thread
            // to take its items while its maker may wait for them. A team
            // too small for that runs each part's items on its maker.
#pragma omp single
            if (team >= 2 * parts) {
                for (const auto& feed : feeds) {
                    feed->RunQueued();
                }
            }
            for (std::int64_t k = self; k < parts; k += team) {
                made[static_cast<std::size_t>(k)] = make(context, k, *feeds[static_cast<std::size_t>(k)]) ? 1 : 0;
                feeds[static_cast<std::size_t>(k)]->End(made[static_cast<std::size_t>(k)] != 0);
            }
            for (std::int64_t j = 0; j < parts; ++j) {
                feeds[static_cast<std::size_t>((self + j) % parts)]->RunItems();
            }
        }
        return std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });
    }
#endif
    bool all = true;
    for (std::int64_t k = 0; k < parts; ++k) {
        const bool m = make(context, k, *feeds[static_cast<std::size_t>(k)]);
        feeds[static_cast<std::size_t>(k)]->End(m);
        all = all && m;
    }
    return all;
}

namespace {

// One part of one maker and one body.
struct SinglePart {
    MakeBody make;
    IndexBody body;
    void* context;
};

}  // namespace

bool ParallelForWhileMaking(std::int64_t count, MakeBody make, IndexBody body, void* context)
{
    SinglePart single{make, body, context};
    const std::int64_t counts[1] = {std::max<std::int64_t>(count, 0)};
    return ParallelForWhileMakingParts(
        1, counts,
        [](void* c, std::int64_t, ReadyItems& ready) {
            const auto& s = *static_cast<const SinglePart*>(c);
            return s.make(s.context, ready);
        },
        [](void* c, std::int64_t, std::int64_t index) {
            const auto& s = *static_cast<const SinglePart*>(c);
            s.body(s.context, index);
        },
        &single);
}
