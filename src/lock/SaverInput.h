// What the saver window does with input: a key, the left or right button
// or a real mouse movement asks to close the saver; the preview ignores
// input. A movement counts only from the seventh movement message on, and
// then only when the pointer is more than 3 pixels from where it was when
// the saver started, on both axes.
#pragma once

#include <cstdint>

class SaverInput {
public:
    static constexpr std::uint16_t kIgnoredMoves = 6;
    static constexpr int kMoveThreshold = 3;

    SaverInput(bool preview, int savedX, int savedY) : preview_(preview), savedX_(savedX), savedY_(savedY) {}

    // True when the event asks the saver to close.
    bool OnMotion(int x, int y);
    bool OnKeyOrButton() const { return !preview_; }
    // A close that the password check refused: movement starts counting
    // again from the first message.
    void OnCloseRefused() { moves_ = 0; }

    int SavedX() const { return savedX_; }
    int SavedY() const { return savedY_; }
    std::uint16_t Moves() const { return moves_; }

private:
    bool preview_;
    int savedX_;
    int savedY_;
    std::uint16_t moves_ = 0;
};
