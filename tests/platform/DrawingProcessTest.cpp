// The locker's drawing process, played by small shell scripts: it is told
// the newest view at every start, started again after a pause that grows
// while it keeps ending, killed when silent or when its window is replaced,
// and given nothing of the locker's but the standard streams.
#include "platform/LockerProcesses.h"

#include "FileContent.h"
#include "TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <sstream>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Milliseconds = std::chrono::milliseconds;

double Now()
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// The script as the drawing program: "--draw-for-lock WINDOW" become its
// $1 and $2.
DrawingProcess Script(const std::string& script)
{
    return DrawingProcess({"/bin/sh", "-c", script, "sh"});
}

// Supervises for the time given, about every 20 ms, as the locker's tick does.
void SuperviseFor(DrawingProcess& process, double ms, std::uint64_t window = 7)
{
    const double end = Now() + ms;
    while (Now() < end) {
        process.Supervise(Now(), window);
        std::this_thread::sleep_for(Milliseconds(20));
    }
}

std::vector<std::string> Lines(const std::string& text)
{
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        lines.push_back(line);
    }
    return lines;
}

TEST(DrawingProcess, EveryStartIsToldTheNewestLineAndThePauseGrows)
{
    TempFolder folder("drawing");
    const std::string record = folder.File("record");
    // Reads its line, writes it down with its window and the time, ends.
    DrawingProcess process =
        Script("read line; echo \"$line $1 $2 $(date +%s%N)\" >> '" + record + "'; printf .; exit 0");
    process.Tell("view 1 0 41 -\n");
    SuperviseFor(process, 600);
    process.Tell("view 0 1 - -\n");
    SuperviseFor(process, 1900);
    const std::vector<std::string> lines = Lines(ReadText(record));
    ASSERT_GE(lines.size(), 3u) << "started " << process.Starts() << " times";
    EXPECT_EQ(static_cast<int>(lines.size()), process.Starts());
    std::vector<double> started;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        std::istringstream fields(lines[i]);
        std::string word[5], switchName, window;
        long long nanoseconds = 0;
        fields >> word[0] >> word[1] >> word[2] >> word[3] >> word[4] >> switchName >> window >> nanoseconds;
        EXPECT_EQ(switchName, "--draw-for-lock");
        EXPECT_EQ(window, "7");
        const std::string told = word[0] + " " + word[1] + " " + word[2] + " " + word[3] + " " + word[4];
        EXPECT_TRUE(told == "view 1 0 41 -" || told == "view 0 1 - -") << told;
        if (i + 1 == lines.size()) {
            EXPECT_EQ(told, "view 0 1 - -") << "the last start was not told the newest line";
        }
        started.push_back(static_cast<double>(nanoseconds) / 1e6);
    }
    // 250 ms, then 500 ms between the ends and the starts (each process
    // lives a few milliseconds more, however long the shell takes).
    ASSERT_GE(started.size(), 3u);
    const double first = started[1] - started[0];
    const double second = started[2] - started[1];
    EXPECT_GE(first, DrawingProcess::kFirstPauseMs * 0.8);
    EXPECT_GT(second - first, DrawingProcess::kFirstPauseMs * 0.6) << "the pause did not grow";
}

TEST(DrawingProcess, ASilentProcessIsKilledAndOneThatBeatsIsKept)
{
    DrawingProcess silent = Script("exec sleep 60");
    DrawingProcess beating = Script("while :; do printf .; sleep 0.3; done");
    silent.Supervise(Now(), 7);
    beating.Supervise(Now(), 7);
    const int silentId = silent.RunningId();
    const int beatingId = beating.RunningId();
    ASSERT_GT(silentId, 0);
    ASSERT_GT(beatingId, 0);
    const double end = Now() + DrawingProcess::kSilentMs + 800;
    while (Now() < end) {
        silent.Supervise(Now(), 7);
        beating.Supervise(Now(), 7);
        std::this_thread::sleep_for(Milliseconds(20));
    }
    EXPECT_NE(kill(silentId, 0), 0) << "the silent process still runs";
    EXPECT_EQ(silent.Starts(), 2);
    EXPECT_EQ(beating.RunningId(), beatingId);
    EXPECT_EQ(beating.Starts(), 1);
}

TEST(DrawingProcess, ANewWindowMeansANewProcessAndTheEndEndsIt)
{
    TempFolder folder("drawing");
    const std::string record = folder.File("record");
    int last = 0;
    {
        DrawingProcess process = Script("echo $2 >> '" + record + "'; while :; do printf .; sleep 0.3; done");
        SuperviseFor(process, 200, 7);
        const int first = process.RunningId();
        ASSERT_GT(first, 0);
        // Not a failure: each next process starts within the first pause,
        // however often the window is replaced.
        int previous = first;
        for (std::uint64_t window = 8; window <= 11; ++window) {
            SuperviseFor(process, DrawingProcess::kFirstPauseMs + 100, window);
            last = process.RunningId();
            EXPECT_NE(last, 0) << "no process in window " << window << " within the first pause";
            EXPECT_NE(last, previous);
            EXPECT_NE(kill(previous, 0), 0) << "the process of the old window still runs";
            previous = last;
        }
        // Each process names its window as it starts (a slow shell may be
        // killed before it does): the names come in order, the last one's
        // among them.
        const double end = Now() + 5000;
        while (Now() < end && ReadText(record).find("11") == std::string::npos) {
            process.Supervise(Now(), 11);
            std::this_thread::sleep_for(Milliseconds(20));
        }
        const std::vector<std::string> named = Lines(ReadText(record));
        ASSERT_FALSE(named.empty());
        EXPECT_EQ(named.front(), "7");
        EXPECT_EQ(named.back(), "11");
        for (std::size_t i = 1; i < named.size(); ++i) {
            EXPECT_LT(std::stoi(named[i - 1]), std::stoi(named[i])) << "windows out of order";
        }
    }
    ASSERT_GT(last, 0);
    EXPECT_NE(kill(last, 0), 0) << "the process outlived the locker's watch";
}

TEST(DrawingProcess, InheritsNoDescriptorAndNoIgnoredSignal)
{
    TempFolder folder("drawing");
    const std::string record = folder.File("record");
    const std::string marker = folder.Write("marker", std::string("x"));
    const int open = ::open(marker.c_str(), O_RDONLY);  // without O_CLOEXEC
    ASSERT_GE(open, 0);
    struct sigaction ignore {};
    struct sigaction saved {};
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGUSR1, &ignore, &saved);
    DrawingProcess process =
        Script("ls -l /proc/$$/fd > '" + record + "'; grep SigIgn /proc/$$/status >> '" + record +
               "'; while :; do printf .; sleep 0.3; done");
    const double end = Now() + 5000;
    while (Now() < end && ReadText(record).find("SigIgn") == std::string::npos) {
        process.Supervise(Now(), 7);
        std::this_thread::sleep_for(Milliseconds(20));
    }
    sigaction(SIGUSR1, &saved, nullptr);
    close(open);
    const std::string seen = ReadText(record);
    EXPECT_EQ(seen.find(marker), std::string::npos) << seen;
    EXPECT_NE(seen.find("SigIgn:\t0000000000000000"), std::string::npos) << seen;
}

}  // namespace
