// The file search's wildcard match ("*" and "?", ASCII letters in either
// case, Shift-JIS characters whole), shared by every backend.
#include "platform/FileSearch.h"

#include "support/SjisText.h"

#include <cstddef>

namespace {

char Fold(char c)
{
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
}

bool SameCharacter(const char* a, std::size_t aLength, const char* b, std::size_t bLength)
{
    if (aLength != bLength) {
        return false;
    }
    if (aLength == 1) {
        return Fold(a[0]) == Fold(b[0]);
    }
    return a[0] == b[0] && a[1] == b[1];
}

}  // namespace

bool MatchesPattern(const char* pattern, const char* name)
{
    // Iterative wildcard match with one backtracking point for the last "*".
    const char* p = pattern;
    const char* n = name;
    const char* starP = nullptr;
    const char* starN = nullptr;
    while (*n != '\0') {
        if (*p == '*') {
            starP = ++p;
            starN = n;
            continue;
        }
        const std::size_t nLength = SjisCharLength(n);
        if (*p != '\0' && (*p == '?' || SameCharacter(p, SjisCharLength(p), n, nLength))) {
            p += *p == '?' ? 1 : SjisCharLength(p);
            n += nLength;
            continue;
        }
        if (starP == nullptr) {
            return false;
        }
        p = starP;
        starN += SjisCharLength(starN);
        n = starN;
    }
    while (*p == '*') {
        ++p;
    }
    return *p == '\0';
}
