// Tests of the Shift-JIS text functions. The cases dwell on two-byte
// characters whose trail byte looks like a backslash, quote, space or letter,
// and on lead bytes right before the terminator, where byte-wise code goes
// wrong.
#include "support/SjisText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <climits>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

namespace {

// 表 is 0x95 0x5C: its trail byte is the backslash.
#define HYO "\x95\x5C"
// A two-byte character whose trail byte is the letter "a".
#define LEAD_A "\x81" "a"

// The bytes of a text with everything outside printable ASCII escaped, for
// the trace of a failing case.
std::string Printable(const std::string& bytes)
{
    std::string shown;
    for (const char byte : bytes) {
        const auto value = static_cast<unsigned char>(byte);
        if (value >= 0x20 && value < 0x7F && value != '\\') {
            shown += byte;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", value);
            shown += escaped;
        }
    }
    return "\"" + shown + "\"";
}

// Runs an in-place operation on a copy of input and returns the new text.
// The operation must hand back the address it was given.
template <typename Operation>
std::string InPlace(const std::string& input, Operation operation)
{
    std::vector<char> buffer(input.begin(), input.end());
    buffer.push_back('\0');
    char* result = operation(buffer.data());
    EXPECT_EQ(result, buffer.data());
    return std::string(buffer.data());
}

struct TextCase {
    std::string input;
    std::string expected;
};

// ---------------------------------------------------------------- SjisIsLeadByte

TEST(SjisIsLeadByte, BoundariesOfTheLeadRanges)
{
    const struct {
        unsigned char byte;
        int expected;
    } cases[] = {
        {0x00, 0}, {0x20, 0}, {0x5C, 0}, {0x7F, 0}, {0x80, 0}, {0x81, 1}, {0x82, 1}, {0x9F, 1},
        {0xA0, 0}, {0xA1, 0}, {0xB1, 0}, {0xDF, 0}, {0xE0, 1}, {0xEF, 1}, {0xFC, 1}, {0xFD, 1},
        {0xFE, 1}, {0xFF, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(std::string(1, static_cast<char>(c.byte))));
        EXPECT_EQ(SjisIsLeadByte(c.byte), c.expected);
    }
}

TEST(SjisIsLeadByte, ExactlySixtyThreeLeadBytes)
{
    // 0x81-0x9F is 31 values, 0xE0-0xFF is 32: any stray value changes the sum.
    int leads = 0;
    for (int byte = 0; byte <= 0xFF; ++byte) {
        const int result = SjisIsLeadByte(static_cast<unsigned char>(byte));
        ASSERT_TRUE(result == 0 || result == 1) << byte;
        leads += result;
    }
    EXPECT_EQ(leads, 63);
}

// ---------------------------------------------------------------- SjisCharCount

TEST(SjisCharCount, CountsOneAndTwoByteCharacters)
{
    const struct {
        std::string text;
        int expected;
    } cases[] = {
        {"", 0},
        {"abc", 3},
        {"a\xB1" HYO, 3},                  // ASCII, half-width katakana, kanji
        {HYO HYO, 2},
        {"\x81\x81\x81\x81", 2},           // a lead byte as trail byte
        {"\x81\x40" "a", 2},               // full-width space, then a letter
        {"\x95", 1},                       // lone lead byte
        {"a\x95", 2},
        {HYO "\x95", 2},
        {"\xE0\xFF\xFF", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text));
        EXPECT_EQ(SjisCharCount(c.text.c_str()), c.expected);
    }
}

TEST(SjisCharCount, LeadByteBeforeTerminatorDoesNotSwallowIt)
{
    // Bytes after the terminator would be counted by a walk that steps over it.
    const char buffer[] = {'a', '\x95', '\0', 'b', 'c', '\0'};
    EXPECT_EQ(SjisCharCount(buffer), 2);
}

// ---------------------------------------------------------------- SjisLastChar

TEST(SjisLastChar, AddressesTheStartOfTheLastCharacter)
{
    const struct {
        std::string text;
        std::ptrdiff_t offset;
    } cases[] = {
        {"", 0},
        {"a", 0},
        {"abc", 2},
        {"a" HYO, 1},
        {HYO "\\", 2},
        {HYO HYO, 2},
        {"\x81\x81\x81", 2},   // lone lead byte after a two-byte character
        {"a\x95", 1},
        {"\x81\x81" "a", 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text));
        std::vector<char> buffer(c.text.begin(), c.text.end());
        buffer.push_back('\0');
        char* text = buffer.data();
        EXPECT_EQ(SjisLastChar(text) - text, c.offset);
        const char* constText = text;
        EXPECT_EQ(SjisLastChar(constText) - constText, c.offset);
    }
}

TEST(SjisLastChar, StopsAtTheTerminatorAfterALoneLeadByte)
{
    const char buffer[] = {'a', '\x95', '\0', 'b', 'c', '\0'};
    EXPECT_EQ(SjisLastChar(buffer), buffer + 1);
}

// ---------------------------------------------------------------- Trimming

TEST(SjisTrimLeft, RemovesLeadingSpacesOnly)
{
    const TextCase cases[] = {
        {"", ""},
        {"a", "a"},
        {"  a b  ", "a b  "},
        {"    ", ""},
        {" ", ""},
        {"\t a", "\t a"},
        {"\x81\x40" "a", "\x81\x40" "a"},   // the full-width space is no space
        {"   " HYO " ", HYO " "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        EXPECT_EQ(InPlace(c.input, SjisTrimLeft), c.expected);
    }
}

TEST(SjisTrimRight, RemovesTrailingSpacesOnly)
{
    const TextCase cases[] = {
        {"", ""},
        {"a", "a"},
        {"  a b  ", "  a b"},
        {"    ", ""},
        {"a \t", "a \t"},
        {"a\x81\x40", "a\x81\x40"},
        {" " HYO "   ", " " HYO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        EXPECT_EQ(InPlace(c.input, SjisTrimRight), c.expected);
    }
}

TEST(SjisTrim, RemovesSpacesAtBothEnds)
{
    const TextCase cases[] = {
        {"", ""},
        {"  a b  ", "a b"},
        {"     ", ""},
        {"\ta\t", "\ta\t"},
        {"  " HYO "  ", HYO},
        {"abc", "abc"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        EXPECT_EQ(InPlace(c.input, SjisTrim), c.expected);
    }
}

// ---------------------------------------------------------------- SjisUpperAscii

TEST(SjisUpperAscii, UppercasesSingleByteLettersOnly)
{
    const TextCase cases[] = {
        {"abc.jpg", "ABC.JPG"},
        {"`az{", "`AZ{"},                     // the bytes around "a" to "z" stay
        {"ABC123", "ABC123"},
        {LEAD_A, LEAD_A},                     // trail byte "a" is kept
        {LEAD_A "a", LEAD_A "A"},
        {"\x81\x81" "a", "\x81\x81" "A"},     // lead byte as trail, then a letter
        {"\xB1" "a", "\xB1" "A"},             // half-width katakana is one byte
        {"a\x95", "A\x95"},                   // lone lead byte at the end
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        EXPECT_EQ(InPlace(c.input, SjisUpperAscii), c.expected);
    }
}

// ---------------------------------------------------------------- SjisDeleteBytes

TEST(SjisDeleteBytes, RemovesTheByteRange)
{
    const struct {
        std::string text;
        int start;
        int count;
        std::string expected;
    } cases[] = {
        {"abcdef", 2, 3, "aef"},
        {"abcdef", 1, 1, "bcdef"},
        {"abcdef", 6, 1, "abcde"},
        {"abcdef", 3, 4, "ab"},          // reaches the end exactly
        {"abcdef", 5, 10, "abcd"},       // past the end
        {"abcdef", 1, 6, ""},
        {"abcdef", 2, INT_MAX, "a"},     // start + count overflows 32 bits
        {"abcdef", 0, 1, "abcdef"},
        {"abcdef", -3, 5, "abcdef"},
        {"abcdef", INT_MIN, 2, "abcdef"},
        {"abcdef", 7, 1, "abcdef"},
        {"abcdef", INT_MAX, INT_MAX, "abcdef"},
        {"abcdef", 1, 0, "abcdef"},
        {"abcdef", 1, -1, "abcdef"},
        {"", 1, 1, ""},
        {"a" HYO "b", 2, 2, "ab"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text) + " start " + std::to_string(c.start) + " count " + std::to_string(c.count));
        EXPECT_EQ(InPlace(c.text, [&](char* text) { return SjisDeleteBytes(text, c.start, c.count); }), c.expected);
    }
}

// ---------------------------------------------------------------- SjisSubstring

TEST(SjisSubstring, CopiesTheByteRange)
{
    const struct {
        std::string text;
        int start;
        int count;
        std::string expected;
    } cases[] = {
        {"abcdef", 3, 2, "cd"},
        {"abcdef", 5, 100, "ef"},
        {"abcdef", 1, 65535, "abcdef"},
        {"abcdef", 1, 6, "abcdef"},
        {"abcdef", 6, 1, "f"},
        {"abcdef", 2, INT_MAX, "bcdef"},  // start + count overflows 32 bits
        {"abcdef", 7, 1, ""},
        {"abcdef", INT_MAX, INT_MAX, ""},
        {"abcdef", 3, 0, ""},
        {"abcdef", 3, -1, ""},
        {"abcdef", 0, 3, ""},
        {"abcdef", -1, 3, ""},
        {"abcdef", INT_MIN, INT_MAX, ""},
        {"", 1, 1, ""},
        {"a" HYO "b", 2, 2, HYO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text) + " start " + std::to_string(c.start) + " count " + std::to_string(c.count));
        // A byte before the text shows up in the result if a start below 1
        // were taken as an offset.
        const std::string stored = "Z" + c.text;
        const char* text = stored.c_str() + 1;
        char destination[16];
        std::memset(destination, 'X', sizeof destination);
        EXPECT_EQ(SjisSubstring(destination, text, c.start, c.count), destination);
        ASSERT_NE(std::memchr(destination, '\0', sizeof destination), nullptr);
        EXPECT_EQ(std::string(destination), c.expected);
        EXPECT_EQ(std::string(text), c.text);
    }
}

TEST(SjisSubstring, WritesNothingBeyondTheTerminator)
{
    char destination[8];
    std::memset(destination, 'X', sizeof destination);
    SjisSubstring(destination, "abcdef", 2, 3);
    EXPECT_EQ(std::string(destination, 5), std::string("bcd\0X", 5));
}

// ---------------------------------------------------------------- SjisFind

TEST(SjisFind, FindsThePatternAtCharacterBoundaries)
{
    const struct {
        std::string pattern;
        std::string text;
        int expected;
    } cases[] = {
        {"", "", 1},
        {"", "abc", 1},
        {"a", "", 0},
        {"b", "abc", 2},
        {"abc", "abc", 1},
        {"c", "abc", 3},
        {"bc", "abc", 2},
        {"abcd", "abc", 0},
        {"x", "abc", 0},
        {"B", "abc", 0},                       // no case folding
        {"ab", "aab", 2},
        {"aa", "aaaa", 1},                     // first occurrence wins
        {"a", "bab a", 2},
        {"\\", HYO "\\", 3},                   // the trail 0x5C is no candidate
        {"\\", HYO, 0},
        {"\\", "a" HYO HYO, 0},
        {HYO, "a" HYO, 2},
        {"\x95", HYO, 0},                      // lone lead byte against a pair
        {"\x95", "a\x95", 2},                  // lone lead byte against lone one
        {"\x81\x81", "a\x81\x81\x81", 2},
        {"\x81" "a", "\x81\x81" "a", 0},       // bytes match, but off boundary
        {"\x81" "a", "b\x81" "a", 2},
        {"\xB1", "a\xB1", 2},                  // half-width katakana
        {"\"", "a\x81\"b\"", 5},               // trail byte 0x22 is no quote
        {" ", "a\x81 b c", 5},                 // trail byte 0x20 is no space
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.pattern) + " in " + Printable(c.text));
        EXPECT_EQ(SjisFind(c.pattern.c_str(), c.text.c_str()), c.expected);
    }
}

TEST(SjisFind, FindsAPatternAtTheEndOfALongText)
{
    std::string text(4998, 'a');
    EXPECT_EQ(SjisFind("ab", (text + "ab").c_str()), 4999);
    // After 2499 two-byte characters the backslash pattern may only match
    // the final lone backslash.
    std::string kanji;
    for (int i = 0; i < 2499; ++i) {
        kanji += HYO;
    }
    EXPECT_EQ(SjisFind("\\", kanji.c_str()), 0);
    EXPECT_EQ(SjisFind("\\", (kanji + "\\").c_str()), 4999);
}

// ---------------------------------------------------------------- SjisReplaceAll

// Replaces in a buffer of capacity bytes that is followed by guard bytes,
// and checks that the guard survived.
std::string Replace(const std::string& text, const char* oldText, const char* newText, std::size_t capacity)
{
    constexpr std::size_t kGuard = 16;
    constexpr char kGuardByte = '\x7E';
    std::vector<char> buffer(capacity + kGuard, kGuardByte);
    EXPECT_LT(text.size(), capacity);
    std::memcpy(buffer.data(), text.c_str(), text.size() + 1);
    SjisReplaceAll(buffer.data(), oldText, newText, capacity);
    for (std::size_t i = capacity; i < buffer.size(); ++i) {
        EXPECT_EQ(buffer[i], kGuardByte) << "written past the buffer at " << i;
    }
    const void* terminator = std::memchr(buffer.data(), '\0', capacity);
    EXPECT_NE(terminator, nullptr) << "no terminator inside the buffer";
    if (terminator == nullptr) {
        return std::string();
    }
    return std::string(buffer.data());
}

std::string Repeat(const std::string& piece, int times)
{
    std::string repeated;
    for (int i = 0; i < times; ++i) {
        repeated += piece;
    }
    return repeated;
}

TEST(SjisReplaceAll, ReplacesEveryOccurrence)
{
    const struct {
        std::string text;
        const char* oldText;
        const char* newText;
        std::string expected;
    } cases[] = {
        {"a.b.c", ".", "", "abc"},
        {"...", ".", "", ""},
        {"aaa", "a", "aa", "aaaaaa"},          // inserted text is not searched
        {"ab", "a", "aa", "aab"},
        {"abab", "ab", "ba", "baba"},
        {"aaaa", "aa", "a", "aa"},
        {"aabb", "ab", "a", "aab"},            // no search back into new text
        {"abc", "abc", "", ""},
        {"abc", "abc", "xyz!", "xyz!"},
        {"abc", "x", "y", "abc"},
        {"a" HYO "b", HYO, "X", "aXb"},
        {HYO "\\" HYO "\\", "\\", "/", HYO "/" HYO "/"},   // trail 0x5C kept
        {HYO, "\\", "/", HYO},
        {"\x81\x81" "a", "\x81" "a", "X", "\x81\x81" "a"},
        // The remainder after the inserted text is searched from its own
        // first byte, even when the inserted text ends in a lead byte.
        {"aa", "a", "\x95", "\x95\x95"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text) + " " + Printable(c.oldText) + " -> " + Printable(c.newText));
        EXPECT_EQ(Replace(c.text, c.oldText, c.newText, 64), c.expected);
    }
}

TEST(SjisReplaceAll, ChangesNothingForEqualTextsOrEmptyInputs)
{
    const struct {
        std::string text;
        const char* oldText;
        const char* newText;
    } cases[] = {
        {"abc", "b", "b"},
        {"abc", "", "x"},
        {"", "a", "b"},
        {"", "", "b"},
        {HYO, HYO, HYO},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text) + " " + Printable(c.oldText) + " -> " + Printable(c.newText));
        EXPECT_EQ(Replace(c.text, c.oldText, c.newText, 16), c.text);
    }
}

TEST(SjisReplaceAll, HandlesLongTexts)
{
    // Shrinking: far beyond any fixed work area.
    EXPECT_EQ(Replace(Repeat("a.", 2500), ".", "", 5001), std::string(2500, 'a'));
    // Growing to twice the length, in a buffer that just holds the result.
    EXPECT_EQ(Replace(std::string(5000, 'a'), "a", "bb", 10001), std::string(10000, 'b'));
    // Every trail byte is 0x5C, and only the one-byte backslashes go.
    EXPECT_EQ(Replace(Repeat(HYO "\\", 1700), "\\", "", 5101), Repeat(HYO, 1700));
    EXPECT_EQ(Replace(Repeat(HYO, 2500), "\\", "/", 5001), Repeat(HYO, 2500));
    // A two-byte pattern in a long text of mixed characters.
    EXPECT_EQ(Replace(Repeat("x" HYO, 2000), HYO, "\\\\", 6001), Repeat("x\\\\", 2000));
}

TEST(SjisReplaceAll, StopsWhenTheResultWouldNotFit)
{
    const struct {
        std::size_t capacity;
        std::string expected;
    } cases[] = {
        {5, "aaaa"},        // room for the text only
        {6, "bbaaa"},
        {7, "bbbbaa"},
        {8, "bbbbbba"},
        {9, "bbbbbbbb"},    // the final text and its terminator exactly
        {32, "bbbbbbbb"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("capacity " + std::to_string(c.capacity));
        EXPECT_EQ(Replace("aaaa", "a", "bb", c.capacity), c.expected);
    }
}

TEST(SjisReplaceAll, StopsInALongTextWhenTheBufferIsFull)
{
    EXPECT_EQ(Replace(std::string(5000, 'a'), "a", "bb", 6001), std::string(2000, 'b') + std::string(4000, 'a'));
}

TEST(SjisReplaceAll, ShrinksInABufferThatJustHoldsTheText)
{
    EXPECT_EQ(Replace("a.b", ".", "", 4), "ab");
    EXPECT_EQ(Replace("a.b", ".", "-", 4), "a-b");
}

TEST(SjisReplaceAll, LeavesATextWithoutTerminatorInItsBufferAlone)
{
    // Three bytes, no terminator within the capacity: nothing is read or
    // written beyond them.
    std::vector<char> buffer = {'a', '.', 'b'};
    SjisReplaceAll(buffer.data(), ".", "", buffer.size());
    EXPECT_EQ(std::string(buffer.begin(), buffer.end()), "a.b");
    char empty[1] = {'Q'};
    SjisReplaceAll(empty, "Q", "", 0);
    EXPECT_EQ(empty[0], 'Q');
}

TEST(SjisReplaceAll, IsReentrant)
{
    // Each thread rewrites its own long text over and over; shared scratch
    // memory would mix the threads' texts.
    constexpr int kThreads = 8;
    constexpr int kRounds = 200;
    std::atomic<int> wrongResults{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t, &wrongResults] {
            const char letter = static_cast<char>('a' + t);
            const std::string source = Repeat(std::string(1, letter) + ".", 1500);
            const std::string expected = Repeat(std::string(1, letter) + "--", 1500);
            std::vector<char> buffer(4600);
            for (int round = 0; round < kRounds; ++round) {
                std::memcpy(buffer.data(), source.c_str(), source.size() + 1);
                SjisReplaceAll(buffer.data(), ".", "--", buffer.size());
                if (std::string(buffer.data()) != expected) {
                    ++wrongResults;
                }
            }
        });
    }
    for (auto& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrongResults.load(), 0);
}

// ---------------------------------------------------------------- SjisGetToken

TEST(SjisGetToken, SplitsACommandLine)
{
    const struct {
        std::string text;
        int index;
        std::string expected;
    } cases[] = {
        {"\"C:\\Program Files\\saver.scr\" /s 123", 1, "C:\\Program Files\\saver.scr"},
        {"\"C:\\Program Files\\saver.scr\" /s 123", 2, "/s"},
        {"\"C:\\Program Files\\saver.scr\" /s 123", 3, "123"},
        {"\"C:\\Program Files\\saver.scr\" /s 123", 4, ""},
        {"\"ab c", 1, "ab c"},                 // no closing quote
        {"\"ab c", 2, "ab"},
        {"\"ab c", 3, "c"},
        {"\"ab c", 4, ""},
        {"\"  a  \" b", 1, "  a  "},           // spaces inside quotes kept
        {"\"  a  \" b", 2, "b"},
        {"   one   two   ", 1, "one"},
        {"   one   two   ", 2, "two"},
        {"   one   two   ", 3, ""},
        {"a\tb c", 1, "a\tb"},                 // a tab separates nothing
        {"a \"b c\" d", 1, "a"},
        {"a \"b c\" d", 2, "b c"},
        {"a \"b c\" d", 3, "d"},
        {"\"\" x", 1, ""},
        {"\"\" x", 2, "x"},
        {"\"", 1, ""},
        {"\"a\x81\"b\" c", 1, "a\x81\"b"},     // trail byte 0x22 is no quote
        {"\"a\x81\"b\" c", 2, "c"},
        {"a\x81 b c", 1, "a\x81 b"},           // trail byte 0x20 is no space
        {"a\x81 b c", 2, "c"},
        {"C:\\" HYO " x", 1, "C:\\" HYO},
        {"/s", 1, "/s"},
        {"", 1, ""},
        {"a b", 0, ""},
        {"a b", -1, ""},
        {"a b", INT_MIN, ""},
        {"a b", INT_MAX, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.text) + " token " + std::to_string(c.index));
        char destination[64];
        std::memset(destination, 'X', sizeof destination);
        const std::string text = c.text;
        EXPECT_EQ(SjisGetToken(destination, text.c_str(), c.index), destination);
        ASSERT_NE(std::memchr(destination, '\0', sizeof destination), nullptr);
        EXPECT_EQ(std::string(destination), c.expected);
        EXPECT_EQ(text, c.text);
    }
}

// ---------------------------------------------------------------- SjisStripNewline

TEST(SjisStripNewline, RemovesOneTrailingLineFeed)
{
    const TextCase cases[] = {
        {"a\n\n", "a\n"},
        {"a\r\n", "a\r"},
        {"a\n", "a"},
        {"\n", ""},
        {"a", "a"},
        {"\na", "\na"},
        {"a\r", "a\r"},
        {"", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        EXPECT_EQ(InPlace(c.input,
                          [](char* text) {
                              SjisStripNewline(text);
                              return text;
                          }),
                  c.expected);
    }
}

// ---------------------------------------------------------------- SjisAppendBackslash

TEST(SjisAppendBackslash, EndsAFolderWithOneBackslash)
{
    const TextCase cases[] = {
        {"C:\\Photos", "C:\\Photos\\"},
        {"C:\\Photos\\", "C:\\Photos\\"},
        {"C:\\" HYO, "C:\\" HYO "\\"},     // the trail 0x5C is no backslash
        {HYO, HYO "\\"},
        {HYO "\\", HYO "\\"},
        {"\\", "\\"},
        {"", "\\"},
        {"a\x95", "a\x95\\"},              // lone lead byte at the end
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Printable(c.input));
        char buffer[32];
        std::memset(buffer, 'Z', sizeof buffer);
        std::memcpy(buffer, c.input.c_str(), c.input.size() + 1);
        EXPECT_EQ(SjisAppendBackslash(buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
        // At most the backslash and a new terminator are written.
        EXPECT_EQ(buffer[c.input.size() + 2], 'Z');
    }
}

// ---------------------------------------------------------------- SjisMakeEmpty

TEST(SjisMakeEmpty, LeavesAnEmptyText)
{
    char buffer[] = "abc";
    EXPECT_EQ(SjisMakeEmpty(buffer), buffer);
    EXPECT_EQ(buffer[0], '\0');
    EXPECT_EQ(SjisCharCount(buffer), 0);
}

}  // namespace
