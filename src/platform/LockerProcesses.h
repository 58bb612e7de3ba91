// The processes of a locked screen. With the password on, the full-screen
// saver becomes the locker (mosaira-locker): a small program that holds the
// grabs and a black cover over the whole screen, asks for the password and
// has it checked in a helper process, and links no photo, image or glyph
// code. The mosaic is drawn by a drawing process the locker starts in a
// window inside the cover (the saver itself, hosted there), which may crash,
// hang or be killed without opening anything: the locker starts it again.
// On Windows the saver locks in its own process.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Replaces this process with the locker, which draws with the running
// program and the arguments given (the locker adds "--draw-for-lock
// WINDOW"). Returns only when that cannot be done: false, error set. On
// Windows it returns false with error empty.
bool BecomeLocker(const std::vector<std::string>& drawingArguments, std::string& error);

// The drawing process's side: the lines the locker sends on stdin, and a
// sign of life on stdout at least once a second.
class LockerLink {
public:
    static constexpr double kBeatMs = 1000;
    // Null where the process was not started by a locker.
    static std::unique_ptr<LockerLink> Open();
    ~LockerLink();
    LockerLink(const LockerLink&) = delete;
    LockerLink& operator=(const LockerLink&) = delete;

    void Beat(double nowMs);
    // The newest whole line the locker sent, without its '\n', into line
    // (untouched when none came); false once the locker is gone.
    bool Latest(std::string& line);

    struct State;

private:
    explicit LockerLink(std::unique_ptr<State> state);
    std::unique_ptr<State> state_;
};

// The locker's side: the drawing process, started in the cover's drawing
// window, watched, and started again after a pause that grows while it
// keeps failing. One that gives no sign of life for kSilentMs is killed.
// One whose window is replaced (another client destroyed the cover or the
// drawing window) has not failed: the next starts in the new window after
// kFirstPauseMs at most.
class DrawingProcess {
public:
    static constexpr double kSilentMs = 5000;
    static constexpr double kFirstPauseMs = 250;
    static constexpr double kLongestPauseMs = 30000;
    // A process that ran this long was healthy: the next pause is the
    // first again.
    static constexpr double kHealthyRunMs = 30000;

    // command: the program and its arguments; "--draw-for-lock WINDOW" is
    // added at each start.
    explicit DrawingProcess(std::vector<std::string> command);
    ~DrawingProcess();  // ends the process
    DrawingProcess(const DrawingProcess&) = delete;
    DrawingProcess& operator=(const DrawingProcess&) = delete;

    // Reaps a process that ended, kills one that is silent or draws into a
    // window other than window, and starts one when the pause is over
    // (window 0: none is started). Never waits.
    void Supervise(double nowMs, std::uint64_t window);
    // Sends line ('\n' ended, at most 4096 bytes) to the process, and to
    // every process started later.
    void Tell(const std::string& line);
    // The number of processes started so far; the running one's id or 0.
    int Starts() const;
    int RunningId() const;

    struct State;

private:
    std::unique_ptr<State> state_;
};
