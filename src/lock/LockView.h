// What the locked screen shows over the mosaic: the password prompt or a
// message in a box, and the line that says another program holds the
// input. The locker decides it and its drawing process draws it; between
// them it travels as one line of text, the whole of it each time, so a
// drawing process started anew is told all it must show at once.
#pragma once

#include <string>
#include <string_view>

struct LockView {
    bool box = false;
    std::string first;   // the box's two lines, Shift-JIS
    std::string second;
    bool notice = false;  // "the keyboard and the mouse cannot be had"
    bool operator==(const LockView&) const = default;
};

// The line, ending with '\n'; each text in hexadecimal, so that no byte of
// it can end the line or split a field.
std::string EncodeLockView(const LockView& view);
// The view of one line (without its '\n'); false, view untouched, for a
// line that is not one EncodeLockView wrote.
bool DecodeLockView(std::string_view line, LockView& view);

// The longest text of the box the line carries, in bytes: a whole line
// stays within the bytes a pipe passes in one piece.
inline constexpr std::size_t kLockViewTextBytes = 1000;
