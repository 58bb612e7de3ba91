// The view's line: "view BOX NOTICE FIRST SECOND", the flags 0 or 1 and the
// texts in lower-case hexadecimal ("-" when empty).
#include "lock/LockView.h"

#include "support/SjisText.h"

namespace {

// Turns a view into one line of five space-separated fields and back. Encoding cuts each text at a
// character's end before writing it as hexadecimal, and decoding splits the line, checks every
// field and hands over the view only when all of them are valid. The encoder ends its line with a
// newline that the decoder does not accept, so it has to be removed in between.
constexpr char kDigits[] = "0123456789abcdef";

// The text cut to the limit at a character's end: a Shift-JIS lead byte
// whose trail byte is cut off goes too.
std::string CutText(const std::string& text)
{
    std::size_t end = 0;
    while (end < text.size()) {
        const std::size_t length = SjisIsLeadByte(static_cast<unsigned char>(text[end])) ? 2 : 1;
        // Under a limit of 2, a one-byte character followed by a two-byte one is cut to 1 byte.
        // The second test drops a lead byte that ends the text.
        if (end + length > kLockViewTextBytes || end + length > text.size()) {
            break;
        }
        end += length;
    }
    return text.substr(0, end);
}

void AppendHex(std::string& out, const std::string& text)
{
    const std::string cut = CutText(text);
    // The dash keeps the field from being empty, which ParseHex would refuse.
    if (cut.empty()) {
        out += '-';
        return;
    }
    for (const char c : cut) {
        // Where char is signed, a byte such as 0x82 would be negative and index outside the
        // digits.
        const auto byte = static_cast<unsigned char>(c);
        out += kDigits[byte >> 4];
        out += kDigits[byte & 15];
    }
}

// Upper-case digits are refused, as the encoder never writes them.
int HexDigit(char c)
{
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    if (c >= 'a' && c <= 'f') {
        return c - 'a' + 10;
    }
    return -1;
}

bool ParseHex(std::string_view field, std::string& text)
{
    text.clear();
    if (field == "-") {
        return true;
    }
    // Two digits make one byte, so half the field's length is held against the limit.
    if (field.empty() || field.size() % 2 != 0 || field.size() / 2 > kLockViewTextBytes) {
        return false;
    }
    for (std::size_t i = 0; i < field.size(); i += 2) {
        const int high = HexDigit(field[i]);
        const int low = HexDigit(field[i + 1]);
        if (high < 0 || low < 0) {
            return false;
        }
        text += static_cast<char>(high * 16 + low);
    }
    return true;
}

bool ParseFlag(std::string_view field, bool& flag)
{
    if (field != "0" && field != "1") {
        return false;
    }
    flag = field == "1";
    return true;
}

}  // namespace

std::string EncodeLockView(const LockView& view)
{
    std::string line = "view ";
    line += view.box ? '1' : '0';
    line += ' ';
    line += view.notice ? '1' : '0';
    line += ' ';
    AppendHex(line, view.first);
    line += ' ';
    AppendHex(line, view.second);
    line += '\n';
    return line;
}

bool DecodeLockView(std::string_view line, LockView& view)
{
    std::string_view fields[5];
    std::size_t count = 0;
    for (;;) {
        const std::size_t space = line.find(' ');
        // Checked before the store, so the array is never written past its end. Two spaces in a
        // row make an empty field, which the checks below refuse.
        if (count == 5) {
            return false;  // a sixth field, even an empty one
        }
        fields[count++] = line.substr(0, space);
        if (space == std::string_view::npos) {
            break;
        }
        line.remove_prefix(space + 1);
    }
    if (count != 5 || fields[0] != "view") {
        return false;
    }
    // Filled separately because ParseHex can fail with part of a text already written; the
    // caller's view stays unchanged on refusal.
    LockView read;
    if (!ParseFlag(fields[1], read.box) || !ParseFlag(fields[2], read.notice) || !ParseHex(fields[3], read.first) ||
        !ParseHex(fields[4], read.second)) {
        return false;
    }
    view = std::move(read);
    return true;
}
