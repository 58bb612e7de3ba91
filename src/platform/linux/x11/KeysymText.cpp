// Key symbols to characters. The Cyrillic symbols 0x6C0 to 0x6FF follow
// KOI8-R's order of letters, not Unicode's, hence the table.
#include "platform/linux/x11/KeysymText.h"

namespace {

// Maps an X11 key symbol to a Unicode code point and encodes that as UTF-8. CodePointOf tries the
// symbol ranges in turn and yields 0 for a symbol without a character; KeysymToUtf8 turns that 0
// into an empty string. No state is kept between calls.
constexpr std::uint32_t kUnicodeSymbols = 0x01000000;
constexpr std::uint32_t kLastCodePoint = 0x10FFFF;
constexpr std::uint32_t kEuroSign = 0x20AC;

// 0x6C0 to 0x6DF: the small letters; the capitals 0x6E0 to 0x6FF are the
// same letters 0x20 lower in Unicode.
constexpr std::uint16_t kCyrillicSmall[32] = {
    0x044E, 0x0430, 0x0431, 0x0446, 0x0434, 0x0435, 0x0444, 0x0433, 0x0445, 0x0438, 0x0439,
    0x043A, 0x043B, 0x043C, 0x043D, 0x043E, 0x043F, 0x044F, 0x0440, 0x0441, 0x0442, 0x0443,
    0x0436, 0x0432, 0x044C, 0x044B, 0x0437, 0x0448, 0x044D, 0x0449, 0x0447, 0x044A,
};

std::uint32_t CodePointOf(std::uint32_t keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF)) {
        return keysym;  // Latin-1 symbols are their own code points
    }
    // Starting at 0x20 leaves out the control codes. For example, 0x010020AC minus the offset is
    // 0x20AC.
    if (keysym >= kUnicodeSymbols + 0x20 && keysym <= kUnicodeSymbols + kLastCodePoint) {
        const std::uint32_t code = keysym - kUnicodeSymbols;
        // DEL, the controls 0x80 to 0x9F and the surrogates, which UTF-8 cannot carry, count as no
        // character.
        return code == 0x7F || (code >= 0x80 && code < 0xA0) || (code >= 0xD800 && code <= 0xDFFF) ? 0 : code;
    }
    if (keysym == 0x20AC) {
        return kEuroSign;  // EuroSign
    }
    if (keysym >= 0xFFB0 && keysym <= 0xFFB9) {
        return '0' + (keysym - 0xFFB0);  // KP_0 to KP_9
    }
    switch (keysym) {
    case 0xFF80: return ' ';  // KP_Space
    case 0xFFAA: return '*';
    case 0xFFAB: return '+';
    case 0xFFAC: return ',';
    case 0xFFAD: return '-';
    case 0xFFAE: return '.';
    case 0xFFAF: return '/';
    case 0xFFBD: return '=';
    default: break;
    }
    if (keysym >= 0x6C0 && keysym <= 0x6DF) {
        // 0x6C1 reads entry 1, 0x0430; its capital 0x6E1 reads the same entry below and gives
        // 0x0410.
        return kCyrillicSmall[keysym - 0x6C0];
    }
    if (keysym >= 0x6E0 && keysym <= 0x6FF) {
        return kCyrillicSmall[keysym - 0x6E0] - 0x20u;
    }
    return 0;
}

}  // namespace

// The bytes are built in a local array first, so out receives a whole sequence or an empty string,
// never part of a character.
std::size_t KeysymToUtf8(std::uint32_t keysym, char* out, std::size_t capacity)
{
    const std::uint32_t code = CodePointOf(keysym);
    char bytes[4] = {};
    std::size_t length = 0;
    if (code == 0) {
        length = 0;
    } else if (code < 0x80) {
        bytes[0] = static_cast<char>(code);
        length = 1;
    } else if (code < 0x800) {
        // The lead byte takes the bits above the low six: 0x0430 becomes 0xD0 0xB0.
        bytes[0] = static_cast<char>(0xC0 | code >> 6);
        bytes[1] = static_cast<char>(0x80 | (code & 0x3F));
        length = 2;
    } else if (code < 0x10000) {
        // Shifts bind tighter than & and |, so each group is shifted, masked, then tagged: 0x20AC
        // becomes 0xE2 0x82 0xAC.
        bytes[0] = static_cast<char>(0xE0 | code >> 12);
        bytes[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code & 0x3F));
        length = 3;
    } else {
        bytes[0] = static_cast<char>(0xF0 | code >> 18);
        bytes[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
        bytes[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
        bytes[3] = static_cast<char>(0x80 | (code & 0x3F));
        length = 4;
    }
    // A length equal to capacity fails too, as the terminator needs a byte: four bytes need a
    // capacity of 5. With capacity 0, out is not touched.
    if (length == 0 || length >= capacity) {
        if (capacity > 0) {
            out[0] = '\0';
        }
        return 0;
    }
    for (std::size_t i = 0; i < length; ++i) {
        out[i] = bytes[i];
    }
    out[length] = '\0';
    return length;
}
