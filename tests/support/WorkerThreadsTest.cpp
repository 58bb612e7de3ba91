// Thread counts read from the option and the environment, and the shared
// loop: every index once, on several threads when there are several; the
// loop over items still being made runs an item only once it is announced.
#include "support/WorkerThreads.h"

#include "ScopedEnvironment.h"

#include <gtest/gtest.h>

#if !defined(_WIN32)
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <set>
#include <thread>
#include <vector>

namespace {

// Waits (five seconds at most) until done() holds; gives done() at the end.
template <typename Done>
bool WaitFor(Done&& done)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!done() && std::chrono::steady_clock::now() < end) {
        std::this_thread::yield();
    }
    return done();
}

TEST(ParseThreadCount, TakesWholeNumbersFromOneTo1024Only)
{
    struct Case {
        const char* text;
        bool taken;
        int count;
    };
    const Case cases[] = {
        {"1", true, 1},       {"8", true, 8},        {"1024", true, 1024}, {"007", true, 7},
        {"0", false, 0},      {"1025", false, 0},    {"-1", false, 0},     {"+3", false, 0},
        {" 4", false, 0},     {"4 ", false, 0},      {"4x", false, 0},     {"", false, 0},
        {"2.5", false, 0},    {"99999999999999999999", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int count = -5;
        EXPECT_EQ(ParseThreadCount(c.text, count), c.taken);
        EXPECT_EQ(count, c.taken ? c.count : -5) << "untouched when refused";
    }
    int count = -5;
    EXPECT_FALSE(ParseThreadCount(nullptr, count));
}

TEST(ThreadsForItems, OneAStretchOfItemsFromOneToTheCount)
{
    struct Case {
        int threads;
        std::int64_t items, perThread;
        int expected;
    };
    const Case cases[] = {
        {15, 4128, 1200, 4},      {15, 10880, 1200, 10},  {15, 172800, 1200, 15}, {15, 1200, 1200, 1},
        {15, 1201, 1200, 2},      {15, 1, 1200, 1},       {15, 0, 1200, 1},       {1, 172800, 1200, 1},
        {0, 172800, 1200, 1},     {8, 50, 0, 1},          {1024, std::int64_t{1} << 40, 1, 1024},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << c.items << " items, " << c.perThread);
        EXPECT_EQ(ThreadsForItems(c.threads, c.items, c.perThread), c.expected);
    }
}

TEST(DefaultThreadCount, TheEnvironmentOrTheAvailableCores)
{
    ScopedEnvironment environment;
    environment.Unset("MOSAIRA_THREADS");
    int count = 0;
    std::string error;
    ASSERT_TRUE(DefaultThreadCount(count, error));
    EXPECT_EQ(count, AvailableCores());
    EXPECT_GE(count, 1);
    EXPECT_LE(count, static_cast<int>(std::thread::hardware_concurrency() > 0 ? std::thread::hardware_concurrency()
                                                                               : 1024u));
    environment.Set("MOSAIRA_THREADS", std::string("3"));
    ASSERT_TRUE(DefaultThreadCount(count, error));
    EXPECT_EQ(count, 3);
    environment.Set("MOSAIRA_THREADS", std::string("three"));
    count = 9;
    EXPECT_FALSE(DefaultThreadCount(count, error));
    EXPECT_NE(error.find("MOSAIRA_THREADS 'three'"), std::string::npos) << error;
}

TEST(ParallelFor, EveryIndexExactlyOnce)
{
    struct Case {
        std::int64_t count, grain;
        int threads;
    };
    const Case cases[] = {{0, 1, 4}, {1, 1, 4}, {7, 3, 1}, {1000, 1, 4}, {1000, 64, 3}, {5, 100, 8}, {513, 7, 16}};
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.count << " by " << c.grain << " on " << c.threads);
        SetWorkerThreads(c.threads);
        std::vector<std::atomic<int>> visits(static_cast<std::size_t>(c.count));
        ParallelFor(c.count, c.grain, [&](std::int64_t i) { visits[static_cast<std::size_t>(i)]++; });
        for (std::int64_t i = 0; i < c.count; ++i) {
            ASSERT_EQ(visits[static_cast<std::size_t>(i)].load(), 1) << i;
        }
    }
    SetWorkerThreads(1);
}

TEST(ParallelFor, SharesTheWorkAmongTheThreads)
{
    SetWorkerThreads(4);
    EXPECT_EQ(WorkerThreads(), 4);
    // Every iteration waits (a few seconds at most) until two threads have
    // entered the loop: one thread alone would only get through on the
    // time limit.
    std::mutex lock;
    std::set<std::thread::id> seen;
    std::atomic<int> together{0};
    ParallelFor(8, 1, [&](std::int64_t) {
        {
            std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
        }
        if (WaitFor([&] {
                std::lock_guard<std::mutex> hold(lock);
                return seen.size() >= 2;
            })) {
            together++;
        }
    });
    EXPECT_GE(seen.size(), 2u);
    EXPECT_GT(together.load(), 0);
    SetWorkerThreads(0);
    EXPECT_EQ(WorkerThreads(), 1) << "at least one";
    SetWorkerThreads(5000);
    EXPECT_EQ(WorkerThreads(), kMaxWorkerThreads);
    SetWorkerThreads(1);
}

TEST(ParallelForWhileMaking, EveryAnnouncedItemRunsOnceAfterItsDataAndBeforeItsSlotIsReused)
{
    struct Case {
        int threads;
        bool made;
    };
    const Case cases[] = {{1, true}, {1, false}, {2, true}, {2, false}, {4, true}, {4, false}, {16, true}};
    constexpr std::int64_t kItems = 200;
    constexpr std::int64_t kAnnouncedBeforeFailing = 90;
    constexpr std::int64_t kSlots = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, made " << c.made);
        SetWorkerThreads(c.threads);
        // Item i's data is written, with plain writes, to slot i % 3 just
        // before it is announced, once the item that used the slot before
        // has finished: a body that ran early, late or unsynchronised finds
        // another item's value.
        std::int64_t slots[kSlots] = {-1, -1, -1};
        std::vector<std::atomic<int>> visits(kItems);
        std::atomic<int> wrong{0};
        const bool result = ParallelForWhileMaking(
            kItems,
            [&](ReadyItems& ready) {
                const std::int64_t end = c.made ? kItems : kAnnouncedBeforeFailing;
                for (std::int64_t i = 0; i < end; ++i) {
                    ready.WaitFinished(i - kSlots + 1);
                    slots[i % kSlots] = i;
                    ready.Ready(i + 1);
                    ready.Ready(i - 3);  // a lower count changes nothing
                }
                return c.made;
            },
            [&](std::int64_t i) {
                if (slots[i % kSlots] != i) {
                    wrong++;
                }
                visits[static_cast<std::size_t>(i)]++;
            });
        EXPECT_EQ(result, c.made);
        EXPECT_EQ(wrong.load(), 0);
        for (std::int64_t i = 0; i < kItems; ++i) {
            const int expected = c.made || i < kAnnouncedBeforeFailing ? 1 : 0;
            EXPECT_EQ(visits[static_cast<std::size_t>(i)].load(), expected) << "item " << i;
        }
    }
    SetWorkerThreads(1);
}

TEST(ParallelForWhileMaking, TheOtherThreadsRunItemsWhileTheMakingGoesOn)
{
    SetWorkerThreads(3);
    // The making announces the first item and waits (a few seconds at most)
    // for another thread to have run it before it announces the rest.
    std::atomic<bool> firstDone{false};
    bool seenWhileMaking = false;
    std::thread::id maker, firstRunner;
    const bool result = ParallelForWhileMaking(
        10,
        [&](ReadyItems& ready) {
            maker = std::this_thread::get_id();
            ready.Ready(1);
            seenWhileMaking = WaitFor([&] { return firstDone.load(); });
            return true;
        },
        [&](std::int64_t i) {
            if (i == 0) {
                firstRunner = std::this_thread::get_id();
                firstDone = true;
            }
        });
    EXPECT_TRUE(result);
    EXPECT_TRUE(seenWhileMaking);
    EXPECT_NE(firstRunner, maker);
    SetWorkerThreads(1);
}

TEST(ParallelForWhileMakingParts, EveryPartsItemsRunOnceInTheirTurnWhateverTheTeam)
{
    // Each part writes item i's data to its own ring of three slots just
    // before announcing it, once the slot's previous item has finished; part
    // 2 fails after announcing some of its items. Teams smaller than the
    // parts make several parts on one thread in turn.
    constexpr std::int64_t kParts = 4;
    constexpr std::int64_t kSlots = 3;
    const std::int64_t counts[kParts] = {150, 0, 97, 211};
    constexpr std::int64_t kAnnouncedByTheFailingPart = 40;
    for (const int threads : {1, 2, 3, 4, 5, 8, 9, 16}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        SetWorkerThreads(threads);
        std::int64_t slots[kParts][kSlots];
        std::vector<std::vector<std::atomic<int>>> visits;
        for (const std::int64_t count : counts) {
            visits.emplace_back(static_cast<std::size_t>(count));
        }
        std::atomic<int> wrong{0};
        const bool result = ParallelForWhileMakingParts(
            kParts, counts,
            [&](std::int64_t k, ReadyItems& ready) {
                const std::int64_t end = k == 2 ? kAnnouncedByTheFailingPart : counts[k];
                for (std::int64_t i = 0; i < end; ++i) {
                    ready.WaitFinished(i - kSlots + 1);
                    slots[k][i % kSlots] = k * 1000 + i;
                    ready.Ready(i + 1);
                }
                return k != 2;
            },
            [&](std::int64_t k, std::int64_t i) {
                if (slots[k][i % kSlots] != k * 1000 + i) {
                    wrong++;
                }
                visits[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]++;
            });
        EXPECT_FALSE(result) << "part 2 failed";
        EXPECT_EQ(wrong.load(), 0);
        for (std::int64_t k = 0; k < kParts; ++k) {
            for (std::int64_t i = 0; i < counts[k]; ++i) {
                const int expected = k != 2 || i < kAnnouncedByTheFailingPart ? 1 : 0;
                ASSERT_EQ(visits[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)].load(), expected)
                    << "part " << k << " item " << i;
            }
        }
    }
    SetWorkerThreads(1);
}

TEST(ParallelForWhileMakingParts, AThreadDoneWithItsPartRunsTheItemsOfAnother)
{
    // Two parts on two threads: part 0 is made at once, part 1 announces
    // its items one by one and waits (a few seconds at most) for each to be
    // run before the next, never running them itself. Only the thread that
    // made part 0 can run them.
    SetWorkerThreads(2);
    std::atomic<std::int64_t> ran{0};
    std::atomic<bool> slow{false};
    std::thread::id makerOfOne, runnerOfOne;
    const std::int64_t counts[2] = {3, 5};
    const bool result = ParallelForWhileMakingParts(
        2, counts,
        [&](std::int64_t k, ReadyItems& ready) {
            if (k == 0) {
                return true;
            }
            makerOfOne = std::this_thread::get_id();
            for (std::int64_t i = 0; i < counts[1]; ++i) {
                ready.Ready(i + 1);
                slow = slow || !WaitFor([&] { return ran.load() > i; });
            }
            return true;
        },
        [&](std::int64_t k, std::int64_t) {
            if (k == 1) {
                runnerOfOne = std::this_thread::get_id();
                ran++;
            }
        });
    EXPECT_TRUE(result);
    EXPECT_FALSE(slow) << "part 1's items waited for their maker";
    EXPECT_NE(runnerOfOne, makerOfOne);
    SetWorkerThreads(1);
}

TEST(ParallelFor, ALoopInsideALoopRunsOnItsThread)
{
    SetWorkerThreads(4);
    std::vector<std::atomic<int>> visits(8 * 16);
    std::atomic<int> elsewhere{0};
    ParallelFor(8, 1, [&](std::int64_t i) {
        const std::thread::id outer = std::this_thread::get_id();
        ParallelFor(16, 1, [&](std::int64_t j) {
            visits[static_cast<std::size_t>(16 * i + j)]++;
            if (std::this_thread::get_id() != outer) {
                elsewhere++;
            }
        });
    });
    for (const auto& v : visits) {
        ASSERT_EQ(v.load(), 1);
    }
    EXPECT_EQ(elsewhere.load(), 0);
    SetWorkerThreads(1);
}

#if !defined(_WIN32)

TEST(ParallelFor, WorksInAChildMadeByForkAfterThreadsRan)
{
    // The child has none of the parent's pool threads: its loops start
    // their own. A loop waiting for threads that are gone would hang: the
    // child is given ten seconds.
    SetWorkerThreads(4);
    ParallelFor(64, 1, [](std::int64_t) {});
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        std::atomic<int> sum{0};
        ParallelFor(100, 1, [&](std::int64_t i) { sum += static_cast<int>(i); });
        _exit(sum.load() == 4950 ? 0 : 1);
    }
    int status = 0;
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > end) {
            kill(child, SIGKILL);
            waitpid(child, &status, 0);
            FAIL() << "the child's loop never ended";
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    SetWorkerThreads(1);
}

#endif

// The threads that ran every iteration of a loop of 64 on four threads, each
// iteration waiting (a few seconds at most) for another thread to join.
std::set<std::thread::id> ThreadsOfALoop()
{
    std::mutex lock;
    std::set<std::thread::id> seen;
    ParallelFor(64, 1, [&](std::int64_t) {
        WaitFor([&] {
            std::lock_guard<std::mutex> hold(lock);
            seen.insert(std::this_thread::get_id());
            return seen.size() >= 2;
        });
    });
    return seen;
}

TEST(ParallelFor, AnExceptionOnAnyThreadIsThrownOnTheCallingOneAndTheThreadsWorkOn)
{
    for (const int threads : {1, 4}) {
        SCOPED_TRACE(testing::Message() << threads << " threads");
        SetWorkerThreads(threads);
        const std::thread::id caller = std::this_thread::get_id();
        std::atomic<int> ran{0};
        std::atomic<bool> thrown{false};
        // Every body but the calling thread's throws, and the calling
        // thread's wait (a few seconds at most) until one has: with several
        // threads the exception comes from another one.
        EXPECT_THROW(ParallelFor(1000, 1,
                                 [&](std::int64_t i) {
                                     ran++;
                                     if (threads == 1 || std::this_thread::get_id() != caller) {
                                         thrown = true;
                                         throw std::runtime_error("body " + std::to_string(i));
                                     }
                                     WaitFor([&] { return thrown.load(); });
                                 }),
                     std::runtime_error);
        if (threads == 1) {
            EXPECT_EQ(ran.load(), 1) << "the runs not begun are dropped";
        }
        SetWorkerThreads(4);
        EXPECT_GE(ThreadsOfALoop().size(), 2u) << "the next loop is still shared";
    }
    SetWorkerThreads(1);
}

TEST(ParallelForWhileMakingParts, AThrowingMakerOrBodyEndsTheLoopWithItsException)
{
    struct Case {
        int threads;
        bool makerThrows;  // else a body does
    };
    const std::int64_t counts[3] = {40, 40, 40};
    for (const Case c : {Case{1, true}, Case{1, false}, Case{4, true}, Case{4, false}, Case{2, false}}) {
        SCOPED_TRACE(testing::Message() << c.threads << " threads, " << (c.makerThrows ? "a maker" : "a body")
                                        << " throws");
        SetWorkerThreads(c.threads);
        std::vector<std::vector<std::atomic<int>>> visits;
        for (const std::int64_t count : counts) {
            visits.emplace_back(static_cast<std::size_t>(count));
        }
        // Part 1 throws after announcing ten items (or its item 5 throws);
        // every maker waits for its items with slots of 2 as it goes.
        const auto run = [&] {
            return ParallelForWhileMakingParts(
                3, counts,
                [&](std::int64_t k, ReadyItems& ready) {
                    for (std::int64_t i = 0; i < counts[k]; ++i) {
                        ready.WaitFinished(i - 1);
                        if (c.makerThrows && k == 1 && i == 10) {
                            throw std::runtime_error("maker");
                        }
                        ready.Ready(i + 1);
                    }
                    return true;
                },
                [&](std::int64_t k, std::int64_t i) {
                    visits[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)]++;
                    if (!c.makerThrows && k == 1 && i == 5) {
                        throw std::runtime_error("body");
                    }
                });
        };
        try {
            run();
            ADD_FAILURE() << "no exception";
        } catch (const std::runtime_error& error) {
            EXPECT_STREQ(error.what(), c.makerThrows ? "maker" : "body");
        }
        for (std::int64_t k = 0; k < 3; ++k) {
            for (std::int64_t i = 0; i < counts[k]; ++i) {
                const bool announced = !(c.makerThrows && k == 1 && i >= 10);
                ASSERT_EQ(visits[static_cast<std::size_t>(k)][static_cast<std::size_t>(i)].load(), announced ? 1 : 0)
                    << "part " << k << " item " << i;
            }
        }
    }
    SetWorkerThreads(1);
}

}  // namespace
