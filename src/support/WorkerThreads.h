// The worker threads of the headless renderer: how many there are, and
// loops whose iterations they share. The saver runs on one thread but for
// the fade of a big screen (ParallelForOn). A loop begun inside another
// loop's body runs on the thread that begins it. The first exception a
// loop's bodies (or makers) throw on any thread is thrown again from the
// loop on the calling thread once every thread is done with it; no body may
// fork.
#pragma once

#include <cstdint>
#include <string>
#include <type_traits>
#include <utility>

inline constexpr int kMaxWorkerThreads = 1024;

// The processor cores this process may run on (its affinity mask), at
// least 1.
int AvailableCores();

// Reads a thread count: a whole number from 1 to kMaxWorkerThreads and
// nothing else. False (count untouched) for any other text.
bool ParseThreadCount(const char* text, int& count);

// The default thread count: MOSAIRA_THREADS when it is set, otherwise the
// available cores. False, with the error naming the bad value, when
// MOSAIRA_THREADS holds no thread count.
bool DefaultThreadCount(int& count, std::string& error);

// Threads for work of this many items, itemsPerThread at least a thread:
// from 1 to at most the given count.
int ThreadsForItems(int threads, std::int64_t items, std::int64_t itemsPerThread);

// The threads the loops below use from now on (1 to kMaxWorkerThreads).
void SetWorkerThreads(int count);
int WorkerThreads();

// Calls body(context, i) for every i from 0 to count - 1, the iterations
// shared among the worker threads in runs of grain consecutive indices
// (a thread takes the next run when it finishes one). Returns when all are
// done; after a body throws, the runs not begun are dropped. The order in
// which iterations run is unspecified: a body must write only what belongs
// to its own index.
using IndexBody = void (*)(void* context, std::int64_t index);
void ParallelFor(std::int64_t count, std::int64_t grain, IndexBody body, void* context);

// The same over a callable, f(i).
template <typename F>
void ParallelFor(std::int64_t count, std::int64_t grain, F&& f)
{
    ParallelFor(
        count, grain,
        [](void* context, std::int64_t index) { (*static_cast<std::remove_reference_t<F>*>(context))(index); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// The same loop on the given number of threads (at least 1), whatever
// SetWorkerThreads chose: for work that needs a few threads whatever the
// program's setting.
void ParallelForOn(int threads, std::int64_t count, std::int64_t grain, IndexBody body, void* context);

template <typename F>
void ParallelForOn(int threads, std::int64_t count, std::int64_t grain, F&& f)
{
    ParallelForOn(
        threads, count, grain,
        [](void* context, std::int64_t index) { (*static_cast<std::remove_reference_t<F>*>(context))(index); },
        const_cast<void*>(static_cast<const void*>(&f)));
}

// How far the making of a loop's items has come (see ParallelForWhileMaking).
class ReadyItems {
public:
    // The first count items are ready; a count lower than one given before
    // changes nothing.
    virtual void Ready(std::int64_t count) = 0;
    // Returns once the body has finished for each of the first count items
    // (which must have been announced), so that what they read may be
    // reused.
    virtual void WaitFinished(std::int64_t count) = 0;

protected:
    ~ReadyItems() = default;
};

// A loop over items still being made: make(context, ready) runs on the
// calling thread, announcing through ready how many of the first items it
// has finished, while the other worker threads call body(context, i) for
// each announced item, the lowest index not yet taken first. When make
// returns true every item counts as ready and the calling thread joins the
// others; when it returns false the items it announced still run, the others
// are dropped.
// While make waits in WaitFinished it runs its own announced items that no
// thread has taken yet. A make that throws counts as having returned false,
// an item whose body throws as finished. Returns make's result once every begun item has
// finished. Where no other thread works (one thread, or inside another
// loop), Ready runs the bodies of the newly announced items itself, in
// index order, before it returns.
using MakeBody = bool (*)(void* context, ReadyItems& ready);
bool ParallelForWhileMaking(std::int64_t count, MakeBody make, IndexBody body, void* context);

// The same over several parts made at once, each on its own thread (a
// thread makes several in turn when there are more parts than threads):
// make(context, k, ready) makes part k's counts[k] items and announces them
// through its own ready, body(context, k, i) runs item i of part k. A
// thread free to run items takes one of the part with the most items still
// to make, of those the one with most items waiting. True when every part
// was made.
using PartMakeBody = bool (*)(void* context, std::int64_t part, ReadyItems& ready);
using PartIndexBody = void (*)(void* context, std::int64_t part, std::int64_t index);
bool ParallelForWhileMakingParts(std::int64_t parts, const std::int64_t* counts, PartMakeBody make,
                                 PartIndexBody body, void* context);

// The same over callables, make(ready) and f(i).
template <typename M, typename F>
bool ParallelForWhileMaking(std::int64_t count, M&& make, F&& f)
{
    auto both = std::pair<std::remove_reference_t<M>*, std::remove_reference_t<F>*>(&make, &f);
    using Both = decltype(both);
    return ParallelForWhileMaking(
        count, [](void* context, ReadyItems& ready) { return (*static_cast<Both*>(context)->first)(ready); },
        [](void* context, std::int64_t index) { (*static_cast<Both*>(context)->second)(index); },
        const_cast<void*>(static_cast<const void*>(&both)));
}

// The same over callables, make(k, ready) and f(k, i).
template <typename M, typename F>
bool ParallelForWhileMakingParts(std::int64_t parts, const std::int64_t* counts, M&& make, F&& f)
{
    auto both = std::pair<std::remove_reference_t<M>*, std::remove_reference_t<F>*>(&make, &f);
    using Both = decltype(both);
    return ParallelForWhileMakingParts(
        parts, counts,
        [](void* context, std::int64_t part, ReadyItems& ready) {
            return (*static_cast<Both*>(context)->first)(part, ready);
        },
        [](void* context, std::int64_t part, std::int64_t index) {
            (*static_cast<Both*>(context)->second)(part, index);
        },
        const_cast<void*>(static_cast<const void*>(&both)));
}
