// Thread counts and the shared loops, over a pool of threads of the
// program's own: started the first time a loop needs them, kept for the
// process's life and asleep on a condition variable between loops, so that
// a loop costs a wake-up, not the start of threads, and an idle thread
// costs no processor time.
#include "support/WorkerThreads.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdlib>
#include <exception>
#include <mutex>
#include <new>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <pthread.h>
#include <sched.h>
#endif

namespace {

int& ThreadsInUse()
{
    static int threads = 1;
    return threads;
}

// Whether this thread is running a member of a loop: a loop begun there
// runs on that thread alone.
thread_local bool insideLoop = false;

// Marks this thread as inside a loop for the guard's life.
class InsideLoop {
public:
    InsideLoop() : outer_(insideLoop) { insideLoop = true; }
    ~InsideLoop() { insideLoop = outer_; }
    InsideLoop(const InsideLoop&) = delete;
    InsideLoop& operator=(const InsideLoop&) = delete;

private:
    bool outer_;
};

// The first exception the threads of a loop threw, thrown again on the
// calling thread once every thread is done.
class FirstError {
public:
    // Runs f, keeping what it throws: true when it returned.
    template <typename F>
    bool Run(F&& f)
    {
        try {
            f();
            return true;
        } catch (...) {
            Keep(std::current_exception());
            return false;
        }
    }
    // Throws the kept exception, if any, and forgets it.
    void ThrowAny()
    {
        std::exception_ptr error;
        {
            std::lock_guard<std::mutex> hold(lock_);
            error.swap(error_);
        }
        if (error) {
            std::rethrow_exception(error);
        }
    }

private:
    void Keep(std::exception_ptr error)
    {
        std::lock_guard<std::mutex> hold(lock_);
        if (!error_) {
            error_ = std::move(error);
        }
    }

    std::mutex lock_;
    std::exception_ptr error_;
};

// The pool. Run starts job on a team of threads, the calling one among
// them, and returns when every member has returned.
class WorkerPool {
public:
    // member runs as member(context, m, team) for m from 0 to team - 1.
    using Member = void (*)(void* context, int member, int team);

    static WorkerPool& Instance()
    {
        // Never destroyed: its threads sleep until the process ends.
        static WorkerPool* const pool = new WorkerPool;
        return *pool;
    }

    // A team of at most team threads: fewer when no more threads can be
    // started, one (the calling thread alone) inside a loop or while
    // another thread's loop runs. An exception a member throws is thrown
    // again here once every member has returned (the loops below keep
    // their members from throwing). No loop body may fork: the child would
    // wait for threads it does not have.
    void Run(int team, Member member, void* context)
    {
        std::unique_lock<std::mutex> hold(lock_);
        if (team <= 1 || insideLoop || busy_) {
            hold.unlock();
            const InsideLoop inside;
            member(context, 0, 1);
            return;
        }
        while (static_cast<int>(started_) < team - 1) {
            try {
                std::thread(&WorkerPool::Serve, this, static_cast<int>(started_) + 1, generation_).detach();
            } catch (const std::system_error&) {
                break;
            }
            ++started_;
        }
        team = std::min(team, static_cast<int>(started_) + 1);
        busy_ = true;
        member_ = member;
        context_ = context;
        team_ = team;
        running_ = team - 1;
        ++generation_;
        hold.unlock();
        if (team > 1) {
            wake_.notify_all();
        }
        {
            const InsideLoop inside;
            errors_.Run([&] { member(context, 0, team); });
        }
        hold.lock();
        done_.wait(hold, [&] { return running_ == 0; });
        busy_ = false;
        hold.unlock();
        errors_.ThrowAny();
    }

    // In a child made by fork only the forking thread lives on: the pool
    // starts again from no threads, its lock and conditions made anew (a
    // thread gone with the fork may have held the lock).
    void ForgetThreads()
    {
        new (&lock_) std::mutex;
        new (&wake_) std::condition_variable;
        new (&done_) std::condition_variable;
        started_ = 0;
        busy_ = false;
        running_ = 0;
    }

private:
    WorkerPool()
    {
#if defined(__linux__)
        pthread_atfork(nullptr, nullptr, [] { Instance().ForgetThreads(); });
#endif
    }

    // Thread index (from 1) of the pool: runs each loop it is a member of.
    void Serve(int index, std::uint64_t seen)
    {
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            wake_.wait(hold, [&] { return generation_ != seen; });
            seen = generation_;
            if (index >= team_) {
                continue;
            }
            const Member member = member_;
            void* const context = context_;
            const int team = team_;
            hold.unlock();
            {
                const InsideLoop inside;
                errors_.Run([&] { member(context, index, team); });
            }
            hold.lock();
            if (--running_ == 0) {
                done_.notify_one();
            }
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::size_t started_ = 0;
    bool busy_ = false;
    std::uint64_t generation_ = 0;
    Member member_ = nullptr;
    void* context_ = nullptr;
    int team_ = 0;
    int running_ = 0;
    FirstError errors_;
};

// The items of ParallelForWhileMakingParts on a team of threads: every
// part's counts under one lock. A thread that has made its part, or has
// none to make, takes the next ready item of the part with the most items
// still to make (the maker furthest from done, which should not have to run
// its items itself), of those the one with most ready items waiting; a
// maker that waits for its own items runs them itself meanwhile. With a
// team of one thread, Ready runs the bodies itself.
class ItemBoard {
public:
    ItemBoard(std::int64_t parts, const std::int64_t* counts, PartIndexBody body, void* context)
        : body_(body), context_(context)
    {
        for (std::int64_t k = 0; k < parts; ++k) {
            parts_.emplace_back(std::max<std::int64_t>(counts[k], 0));
        }
        feeds_.reserve(parts_.size());
        for (std::int64_t k = 0; k < parts; ++k) {
            feeds_.emplace_back(*this, k);
        }
    }

    ReadyItems& Feed(std::int64_t part) { return feeds_[static_cast<std::size_t>(part)]; }

    // What the makers and the bodies threw.
    FirstError errors;

    // The bodies run inline, in Ready, from now on (a team of one thread).
    void RunInline() { inline_ = true; }

    void Ready(std::int64_t k, std::int64_t count)
    {
        Part& part = parts_[static_cast<std::size_t>(k)];
        count = std::min(count, part.count);
        if (inline_) {
            for (; part.ready < count; ++part.ready) {
                errors.Run([&] { body_(context_, k, part.ready); });
            }
            part.finishedBelow = part.ready;
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (count <= part.ready) {
                return;
            }
            part.ready = count;
        }
        changed_.notify_all();
    }

    void WaitFinished(std::int64_t k, std::int64_t count)
    {
        if (inline_) {
            return;
        }
        Part& part = parts_[static_cast<std::size_t>(k)];
        std::unique_lock<std::mutex> hold(lock_);
        count = std::min(count, part.count);
        while (part.finishedBelow < count) {
            if (part.taken < part.ready) {
                RunTaken(hold, k, part.taken++);
                continue;
            }
            ++part.makerWaits;
            finished_.wait(hold);
            --part.makerWaits;
        }
    }

    // Making part k is over: all its items ready when made, the others
    // dropped otherwise.
    void End(std::int64_t k, bool made)
    {
        Part& part = parts_[static_cast<std::size_t>(k)];
        if (inline_) {
            if (made) {
                Ready(k, part.count);
            }
            part.ended = true;
            return;
        }
        {
            std::lock_guard<std::mutex> hold(lock_);
            if (made) {
                part.ready = part.count;
            }
            part.ended = true;
        }
        changed_.notify_all();
    }

    // Runs ready items of any part until every part has ended and every
    // ready item is taken.
    void RunItems()
    {
        if (inline_) {
            return;
        }
        std::unique_lock<std::mutex> hold(lock_);
        for (;;) {
            Part* best = nullptr;
            bool open = false;
            const auto rank = [](const Part& p) { return std::pair(p.count - p.ready, p.ready - p.taken); };
            for (Part& part : parts_) {
                open = open || !part.ended;
                if (part.taken < part.ready && (best == nullptr || rank(part) > rank(*best))) {
                    best = &part;
                }
            }
            if (best != nullptr) {
                RunTaken(hold, best - parts_.data(), best->taken++);
            } else if (open) {
                changed_.wait(hold);
            } else {
                return;
            }
        }
    }

private:
    struct Part {
        explicit Part(std::int64_t n) : count(n), finished(static_cast<std::size_t>(n), 0) {}
        std::int64_t count;
        std::int64_t ready = 0;
        std::int64_t taken = 0;
        std::int64_t finishedBelow = 0;
        std::vector<std::uint8_t> finished;
        int makerWaits = 0;
        bool ended = false;
    };

    // One part's ReadyItems.
    class PartFeed final : public ReadyItems {
    public:
        PartFeed(ItemBoard& board, std::int64_t part) : board_(board), part_(part) {}
        void Ready(std::int64_t count) override { board_.Ready(part_, count); }
        void WaitFinished(std::int64_t count) override { board_.WaitFinished(part_, count); }

    private:
        ItemBoard& board_;
        std::int64_t part_;
    };

    // Runs item i of part k, taken under the lock, with the lock let go.
    // An item that throws counts as finished.
    void RunTaken(std::unique_lock<std::mutex>& hold, std::int64_t k, std::int64_t i)
    {
        hold.unlock();
        errors.Run([&] { body_(context_, k, i); });
        hold.lock();
        Part& part = parts_[static_cast<std::size_t>(k)];
        part.finished[static_cast<std::size_t>(i)] = 1;
        bool advanced = false;
        while (part.finishedBelow < part.count && part.finished[static_cast<std::size_t>(part.finishedBelow)] != 0) {
            ++part.finishedBelow;
            advanced = true;
        }
        if (advanced && part.makerWaits > 0) {
            finished_.notify_all();
        }
    }

    const PartIndexBody body_;
    void* const context_;
    std::vector<Part> parts_;
    std::vector<PartFeed> feeds_;
    bool inline_ = false;
    std::mutex lock_;
    std::condition_variable changed_;   // items made ready, parts ended
    std::condition_variable finished_;  // items finished that a maker waits for
};

}  // namespace

// The processor cores this process may run on.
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
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware >= 1 ? static_cast<int>(std::min<unsigned>(hardware, kMaxWorkerThreads)) : 1;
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
    grain = std::max<std::int64_t>(grain, 1);
    // Runs of grain indices, each taken by the next thread free.
    struct Loop {
        std::int64_t count, grain;
        IndexBody body;
        void* context;
        std::atomic<std::int64_t> next{0};
        FirstError errors;
    } loop{count, grain, body, context, {}, {}};
    const std::int64_t runs = (count + grain - 1) / grain;
    const int team = static_cast<int>(std::min<std::int64_t>(std::max(threads, 1), runs));
    WorkerPool::Instance().Run(
        team,
        [](void* c, int, int) {
            auto& l = *static_cast<Loop*>(c);
            for (;;) {
                const std::int64_t first = l.next.fetch_add(l.grain, std::memory_order_relaxed);
                if (first >= l.count) {
                    return;
                }
                const bool ran = l.errors.Run([&] {
                    for (std::int64_t i = first; i < std::min(first + l.grain, l.count); ++i) {
                        l.body(l.context, i);
                    }
                });
                if (!ran) {
                    l.next.store(l.count);  // the loop ends: the runs not begun are dropped
                    return;
                }
            }
        },
        &loop);
    loop.errors.ThrowAny();
}

bool ParallelForWhileMakingParts(std::int64_t parts, const std::int64_t* counts, PartMakeBody make,
                                 PartIndexBody body, void* context)
{
    if (parts <= 0) {
        return true;
    }
    ItemBoard board(parts, counts, body, context);
    std::vector<char> made(static_cast<std::size_t>(parts), 0);
    struct Loop {
        std::int64_t parts;
        PartMakeBody make;
        void* context;
        ItemBoard& board;
        std::vector<char>& made;
    } loop{parts, make, context, board, made};
    // Member m makes parts m, m + team and so on, then runs items of any
    // part until none is left; the members beyond the parts run items from
    // the start.
    WorkerPool::Instance().Run(
        ThreadsInUse(),
        [](void* c, int member, int team) {
            auto& l = *static_cast<Loop*>(c);
            if (team == 1) {
                l.board.RunInline();  // no other member: nobody else reads the board
            }
            for (std::int64_t k = member; k < l.parts; k += team) {
                bool made = false;  // a part whose make throws is not made
                l.board.errors.Run([&] { made = l.make(l.context, k, l.board.Feed(k)); });
                l.made[static_cast<std::size_t>(k)] = made ? 1 : 0;
                l.board.End(k, made);
            }
            l.board.RunItems();
        },
        &loop);
    board.errors.ThrowAny();
    return std::all_of(made.begin(), made.end(), [](char m) { return m != 0; });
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
