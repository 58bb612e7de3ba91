// Mouse movement as the saver weighs it: coordinates taken as 16-bit
// values, distances compared as signed 16-bit values.
#include "lock/SaverInput.h"

#include <cstdlib>

bool SaverInput::OnMotion(int x, int y)
{
    if (preview_) {
        return false;
    }
    ++moves_;  // 16 bits, wrapping
    if (moves_ <= kIgnoredMoves) {
        return false;
    }
    const int pointerX = x & 0xFFFF;
    const int pointerY = y & 0xFFFF;
    const int dx = std::abs(static_cast<std::int16_t>(savedX_ - pointerX));
    const int dy = std::abs(static_cast<std::int16_t>(savedY_ - pointerY));
    return dx > kMoveThreshold && dy > kMoveThreshold;
}
