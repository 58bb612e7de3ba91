// The monochrome text rasteriser: which font file a Shift-JIS face name
// finds, and where the pixels of a text land. The geometric facts below were
// measured with IPAGothic at a 16-pixel cell and a 6-pixel average width,
// the size every glyph of the saver is drawn at; the tests that rely on them
// are skipped when the Gothic face resolves to some other font.
#include "platform/FontRasterizer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

const char kGothic[] = "\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E";  // ＭＳ ゴシック
const char kMincho[] = "\x82\x6C\x82\x72 \x96\xBE\x92\xA9";                  // ＭＳ 明朝

constexpr int kCellHeight = 16;
constexpr int kAverageWidth = 6;
constexpr TextFont kGothicFont{kGothic, kCellHeight, kAverageWidth, 0};

// The em of the Windows mapper's 16-pixel cell (IPAGothic: ascent 1802 +
// descent 401 units, 2048 to the em) is 14.87 px, hinted to 15; the ascent,
// 16 x 1802 / 2203 = 13.09, rounds to 13. The half-width advance is the
// average width itself.
constexpr int kAscent = 13;
constexpr int kHalfWidth = 6;
constexpr int kFullWidth = 12;
// Rows 0 to 14 of a cell hold every glyph of the saver's alphabet.
constexpr int kInkRows = 15;

// A 1-bit bitmap with guard rows below it and padding bits right of it in
// every row, neither of which the rasteriser may touch.
class Mono {
public:
    Mono(int width, int height, int paddingBytes = 1)
        : width_(width), height_(height), stride_((width + 7) / 8 + paddingBytes),
          bits_(static_cast<std::size_t>(stride_) * (height + kGuardRows), 0)
    {
    }

    MonoBitmapView View() { return MonoBitmapView{bits_.data(), width_, height_, stride_}; }
    int Width() const { return width_; }
    int Height() const { return height_; }

    bool At(int x, int y) const
    {
        return x >= 0 && x < width_ && y >= 0 && y < height_ &&
               (bits_[static_cast<std::size_t>(y) * stride_ + x / 8] & (0x80 >> (x % 8))) != 0;
    }

    void Set(int x, int y) { bits_[static_cast<std::size_t>(y) * stride_ + x / 8] |= 0x80 >> (x % 8); }

    int InkCount() const
    {
        int count = 0;
        for (int y = 0; y < height_; ++y) {
            for (int x = 0; x < width_; ++x) {
                count += At(x, y) ? 1 : 0;
            }
        }
        return count;
    }

    // True when no bit outside width x height is set.
    bool OutsideIsClear() const
    {
        for (std::size_t i = 0; i < bits_.size(); ++i) {
            const int y = static_cast<int>(i / stride_);
            const int firstX = static_cast<int>(i % stride_) * 8;
            for (int bit = 0; bit < 8; ++bit) {
                const bool outside = y >= height_ || firstX + bit >= width_;
                if (outside && (bits_[i] & (0x80 >> bit)) != 0) {
                    return false;
                }
            }
        }
        return true;
    }

    bool operator==(const Mono& other) const = default;

private:
    static constexpr int kGuardRows = 2;
    int width_;
    int height_;
    int stride_;
    std::vector<std::uint8_t> bits_;
};

struct InkBox {
    bool empty = true;
    int left = 0, top = 0, right = 0, bottom = 0;  // inclusive
};

InkBox InkBoxOf(const Mono& mono)
{
    InkBox box;
    for (int y = 0; y < mono.Height(); ++y) {
        for (int x = 0; x < mono.Width(); ++x) {
            if (!mono.At(x, y)) {
                continue;
            }
            if (box.empty) {
                box = {false, x, y, x, y};
            }
            box.left = std::min(box.left, x);
            box.top = std::min(box.top, y);
            box.right = std::max(box.right, x);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

Mono Draw(int width, int height, int x, int y, const char* text, const TextFont& font = kGothicFont)
{
    Mono mono(width, height);
    DrawMonoText(mono.View(), x, y, text, font);
    return mono;
}

// The 104 codes the saver draws, in its own order.
std::vector<std::string> SaverAlphabet()
{
    std::vector<std::string> codes;
    for (unsigned char c : std::string(" /'\\%$:;@()[]<>?!+-=*,.")) {
        codes.emplace_back(1, static_cast<char>(c));
    }
    for (int c = '0'; c <= '9'; ++c) {
        codes.emplace_back(1, static_cast<char>(c));
    }
    for (int c = 'A'; c <= 'Z'; ++c) {
        codes.emplace_back(1, static_cast<char>(c));
    }
    for (int c = 0xB1; c <= 0xDD; ++c) {
        codes.emplace_back(1, static_cast<char>(c));
    }
    return codes;
}

std::string Hex(const std::string& text)
{
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        out += kDigits[c >> 4];
        out += kDigits[c & 15];
    }
    return out;
}

bool SameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return std::filesystem::equivalent(a, b, error);
}

// The measured geometry belongs to IPAGothic: skip where the Gothic face is
// another font (a Microsoft face installed, say).
#define REQUIRE_IPAGOTHIC()                                                                         \
    do {                                                                                            \
        std::string gothicFile, ipaFile;                                                            \
        if (!ResolveFontFace(kGothic, gothicFile) || !ResolveFontFace("IPAGothic", ipaFile) ||     \
            !SameFile(gothicFile, ipaFile)) {                                                       \
            GTEST_SKIP() << "the Gothic face is not IPAGothic here";                               \
        }                                                                                           \
    } while (false)

TEST(ResolveFontFace, SystemFacesFindInstalledFiles)
{
    struct Case {
        const char* face;
        const char* microsoftFamily;
        const char* ipaFamily;
    };
    const Case cases[] = {
        {kGothic, "MS Gothic", "IPAGothic"},
        {kMincho, "MS Mincho", "IPAMincho"},
    };
    std::string files[2];
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.ipaFamily);
        ASSERT_TRUE(ResolveFontFace(c.face, files[i]));
        EXPECT_TRUE(std::filesystem::is_regular_file(files[i])) << files[i];
        // Without the Microsoft face the IPA face stands in for it.
        std::string file;
        if (!ResolveFontFace(c.microsoftFamily, file)) {
            std::string ipaFile;
            ASSERT_TRUE(ResolveFontFace(c.ipaFamily, ipaFile));
            EXPECT_TRUE(SameFile(files[i], ipaFile)) << files[i] << " vs " << ipaFile;
        }
    }
    EXPECT_FALSE(SameFile(files[0], files[1])) << files[0];
}

TEST(ResolveFontFace, InstalledFacesResolveAsPassed)
{
    struct Case {
        const char* face;
        const char* sameAs;  // a face of the same file, or nullptr
    };
    const Case cases[] = {
        {"IPAGothic", nullptr},
        {"IPAMincho", nullptr},
        {"IPAPGothic", nullptr},                            // the proportional cut, a file of its own
        {"ipagothic", "IPAGothic"},                         // family names match without regard to case
        {"IPA\x83\x53\x83\x56\x83\x62\x83\x4E", "IPAGothic"},  // IPAゴシック, the Japanese family name
    };
    std::vector<std::string> distinct;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.face));
        std::string file;
        ASSERT_TRUE(ResolveFontFace(c.face, file));
        EXPECT_TRUE(std::filesystem::is_regular_file(file)) << file;
        if (c.sameAs != nullptr) {
            std::string other;
            ASSERT_TRUE(ResolveFontFace(c.sameAs, other));
            EXPECT_TRUE(SameFile(file, other)) << file << " vs " << other;
        } else {
            distinct.push_back(file);
        }
    }
    // A named face gives that face, not merely some Japanese font.
    for (std::size_t i = 0; i < distinct.size(); ++i) {
        for (std::size_t j = i + 1; j < distinct.size(); ++j) {
            EXPECT_FALSE(SameFile(distinct[i], distinct[j])) << distinct[i] << " vs " << distinct[j];
        }
    }
}

TEST(ResolveFontFace, UnknownFacesResolveToNothing)
{
    // fontconfig offers a substitute for any name; none of these may be
    // taken for a match. "ms-gothic" is no installed family and not the
    // system's Shift-JIS name either.
    const char* const faces[] = {"NoSuchFace", "ms-gothic", ""};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        std::string file;
        EXPECT_FALSE(ResolveFontFace(face, file));
    }
}

TEST(ResolveFontFace, ResultsAreStable)
{
    const char* const faces[] = {kGothic, kMincho, "IPAGothic", "NoSuchFace", ""};
    for (const char* face : faces) {
        SCOPED_TRACE(Hex(face));
        std::string first, second, afterClear;
        const bool found = ResolveFontFace(face, first);
        EXPECT_EQ(ResolveFontFace(face, second), found);
        ClearFontCaches();
        EXPECT_EQ(ResolveFontFace(face, afterClear), found);
        if (found) {
            EXPECT_EQ(second, first);
            EXPECT_EQ(afterClear, first);
        }
    }
}

TEST(DrawMonoText, CharacterInkStaysInItsCellAndMovesWithTheReferencePoint)
{
    REQUIRE_IPAGOTHIC();
    // 'A' drawn well inside a large bitmap is the reference every clipped
    // or shifted drawing is compared with.
    constexpr int kRefOrigin = 24;
    const Mono reference = Draw(64, 64, kRefOrigin, kRefOrigin, "A");
    const InkBox refBox = InkBoxOf(reference);
    ASSERT_FALSE(refBox.empty);
    EXPECT_GE(refBox.left, kRefOrigin);
    EXPECT_LE(refBox.right, kRefOrigin + kHalfWidth - 1);
    EXPECT_GE(refBox.top, kRefOrigin);
    EXPECT_LE(refBox.bottom, kRefOrigin + kInkRows - 1);

    struct Point {
        int x, y;
    };
    // A 21 x 18 bitmap: the points cover odd bit offsets within a byte and
    // clipping at each of the four edges.
    const Point points[] = {{0, 0}, {7, 3}, {13, 2}, {-3, -4}, {-5, 2}, {2, -10}, {-5, -11}, {17, 9}, {18, 8}};
    for (const Point& p : points) {
        SCOPED_TRACE(testing::Message() << "at " << p.x << "," << p.y);
        const Mono mono = Draw(21, 18, p.x, p.y, "A");
        for (int y = 0; y < mono.Height(); ++y) {
            for (int x = 0; x < mono.Width(); ++x) {
                ASSERT_EQ(mono.At(x, y), reference.At(x - p.x + kRefOrigin, y - p.y + kRefOrigin))
                    << "pixel " << x << "," << y;
            }
        }
        EXPECT_GT(mono.InkCount(), 0);
        EXPECT_TRUE(mono.OutsideIsClear());
    }
}

TEST(DrawMonoText, AlphabetInkStaysInTheSixPixelCell)
{
    REQUIRE_IPAGOTHIC();
    // The glyph masks are cut from the cell, so ink outside it would be lost.
    constexpr int kOrigin = 8;
    for (const std::string& code : SaverAlphabet()) {
        SCOPED_TRACE(Hex(code));
        const InkBox box = InkBoxOf(Draw(24, 32, kOrigin, kOrigin, code.c_str()));
        if (box.empty) {
            continue;
        }
        EXPECT_GE(box.left, kOrigin);
        EXPECT_LE(box.right, kOrigin + kHalfWidth - 1);
        EXPECT_GE(box.top, kOrigin);
        EXPECT_LE(box.bottom, kOrigin + kInkRows - 1);
    }
}

TEST(DrawMonoText, PenAdvancesByEachCharactersWidth)
{
    REQUIRE_IPAGOTHIC();
    struct Piece {
        const char* text;
        int offset;
    };
    struct Case {
        const char* text;
        std::vector<Piece> pieces;
    };
    const Case cases[] = {
        {"AB", {{"A", 0}, {"B", kHalfWidth}}},
        {" A", {{"A", kHalfWidth}}},  // a space draws nothing yet moves the pen
        {"1/\xB1", {{"1", 0}, {"/", kHalfWidth}, {"\xB1", 2 * kHalfWidth}}},
        {"\x95\x5C" "A", {{"\x95\x5C", 0}, {"A", kFullWidth}}},  // 表 is full width
    };
    constexpr int kX = 3;
    constexpr int kY = 2;
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        Mono expected(40, 20);
        for (const Piece& piece : c.pieces) {
            const Mono alone = Draw(40, 20, kX + piece.offset, kY, piece.text);
            ASSERT_GT(alone.InkCount(), 0);
            for (int y = 0; y < 20; ++y) {
                for (int x = 0; x < 40; ++x) {
                    if (alone.At(x, y)) {
                        expected.Set(x, y);
                    }
                }
            }
        }
        EXPECT_EQ(Draw(40, 20, kX, kY, c.text), expected);
    }
}

TEST(DrawMonoText, BaselineLiesAscentRowsBelowTheReferencePoint)
{
    REQUIRE_IPAGOTHIC();
    struct Case {
        const char* text;
        int lastInkRow;  // relative to the reference point
    };
    // Row 13 is the first below the baseline. Where each glyph's outline
    // ends, in IPAGothic units of 2048 to the 14.875-px em:
    const Case cases[] = {
        {".", kAscent - 1},  // 8 units below the baseline: hinted onto it
        {"A", kAscent - 2},  // the capitals end 104 units (0.76 px) above it
        {",", kAscent + 1},  // the tail reaches 236 units (1.7 px) below it
    };
    for (const Case& c : cases) {
        for (int y : {0, 5, 11}) {
            SCOPED_TRACE(testing::Message() << c.text << " at y " << y);
            const InkBox box = InkBoxOf(Draw(12, 32, 2, y, c.text));
            ASSERT_FALSE(box.empty);
            EXPECT_EQ(box.bottom - y, c.lastInkRow);
        }
    }
}

TEST(DrawMonoText, CachedGlyphsDrawTheSamePixelsAsFreshOnes)
{
    REQUIRE_IPAGOTHIC();
    const std::vector<std::string> alphabet = SaverAlphabet();
    ASSERT_EQ(alphabet.size(), 104u);
    const auto renderAll = [&alphabet] {
        std::vector<Mono> out;
        for (const std::string& code : alphabet) {
            out.push_back(Draw(16, 20, 3, 2, code.c_str()));
        }
        return out;
    };
    ClearFontCaches();
    const std::vector<Mono> cold = renderAll();
    const std::vector<Mono> warm = renderAll();
    ClearFontCaches();
    const std::vector<Mono> reopened = renderAll();
    for (std::size_t i = 0; i < alphabet.size(); ++i) {
        SCOPED_TRACE(Hex(alphabet[i]));
        EXPECT_EQ(cold[i].InkCount() > 0, alphabet[i] != " ");
        EXPECT_EQ(warm[i], cold[i]);
        EXPECT_EQ(reopened[i], cold[i]);
    }
}

// The glyph is copied a byte of ink at a time; what lands inside a small
// bitmap, at every edge and for widths that end inside a byte, must be the
// same pixels as in a large one, and nothing past the width may be set.
TEST(DrawMonoText, ClippedGlyphsKeepTheirPixels)
{
    REQUIRE_IPAGOTHIC();
    for (const char* text : {"W", "@", "\xB1", "%#"}) {
        const Mono whole = Draw(64, 48, 20, 16, text);
        ASSERT_GT(whole.InkCount(), 0);
        for (const int width : {13, 8, 3}) {
            for (int y = -14; y <= 12; y += 2) {
                for (int x = -13; x <= width + 1; ++x) {
                    SCOPED_TRACE(testing::Message() << text << " in " << width << " at " << x << "," << y);
                    const Mono part = Draw(width, 11, x, y, text);
                    EXPECT_TRUE(part.OutsideIsClear());
                    for (int py = 0; py < part.Height(); ++py) {
                        for (int px = 0; px < width; ++px) {
                            ASSERT_EQ(part.At(px, py), whole.At(px - x + 20, py - y + 16)) << px << "," << py;
                        }
                    }
                }
            }
        }
    }
}

TEST(DrawMonoText, GlyphsAreCachedPerFaceAndSize)
{
    REQUIRE_IPAGOTHIC();
    // Drawing at another size or in another face between two drawings must
    // not hand the second one the other glyph.
    ClearFontCaches();
    const Mono first = Draw(40, 40, 4, 4, "A");
    const Mono large = Draw(40, 40, 4, 4, "A", TextFont{kGothic, 32, 12, 0});
    const Mono mincho = Draw(40, 40, 4, 4, "A", TextFont{kMincho, kCellHeight, kAverageWidth, 0});
    const Mono again = Draw(40, 40, 4, 4, "A");
    EXPECT_EQ(again, first);

    const InkBox smallBox = InkBoxOf(first);
    const InkBox largeBox = InkBoxOf(large);
    ASSERT_FALSE(largeBox.empty);
    EXPECT_GT(largeBox.bottom - largeBox.top, smallBox.bottom - smallBox.top);
    EXPECT_GT(largeBox.right - largeBox.left, smallBox.right - smallBox.left);
    EXPECT_GT(mincho.InkCount(), 0);
    EXPECT_NE(mincho, first);  // Mincho's 'A' has serifs
}

TEST(DrawMonoText, BytesThatAreNoCharacterDrawNothing)
{
    // 0x80 and 0xA0 are unassigned in code page 932; 0x95 and 0xFD are lead
    // bytes with nothing after them.
    const char* const texts[] = {"\x80", "\xA0", "\x95", "\xFD", "\x80\xA0\xFD"};
    for (const char* text : texts) {
        SCOPED_TRACE(Hex(text));
        const Mono mono = Draw(32, 24, 4, 4, text);
        EXPECT_EQ(mono.InkCount(), 0);
        EXPECT_TRUE(mono.OutsideIsClear());
    }
    // Nor do they disturb a character drawn before them.
    EXPECT_EQ(Draw(32, 24, 4, 4, "A\x80"), Draw(32, 24, 4, 4, "A"));
}

TEST(DrawMonoText, HalfWidthKatakanaAndTwoByteCharactersDrawInk)
{
    REQUIRE_IPAGOTHIC();
    struct Case {
        const char* text;
        int minimumColumns;  // ink columns at least
    };
    const Case cases[] = {
        {"\xB1", 1},      // ｱ, a single byte above 0x80
        {"\x95\x5C", 9},  // 表: a two-byte character whose trail byte is 0x5C, drawn full width
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(Hex(c.text));
        const InkBox box = InkBoxOf(Draw(32, 24, 4, 4, c.text));
        ASSERT_FALSE(box.empty);
        EXPECT_GE(box.right - box.left + 1, c.minimumColumns);
    }
}

TEST(DrawMonoText, Byte5CIsAYenSign)
{
    REQUIRE_IPAGOTHIC();
    // Told apart from a backslash by shape: a yen sign forks at the top into
    // two arms, is crossed by bars at least 4 px wide and ends in a vertical
    // stem; a backslash is a single diagonal stroke.
    const Mono mono = Draw(16, 20, 0, 0, "\\");
    const InkBox box = InkBoxOf(mono);
    ASSERT_FALSE(box.empty);
    const auto runsIn = [&mono, &box](int y, int& longest) {
        int runs = 0;
        int length = 0;
        longest = 0;
        for (int x = box.left; x <= box.right + 1; ++x) {
            if (mono.At(x, y)) {
                ++length;
            } else if (length > 0) {
                ++runs;
                longest = std::max(longest, length);
                length = 0;
            }
        }
        return runs;
    };
    int longest = 0;
    EXPECT_EQ(runsIn(box.top, longest), 2) << "the arms";
    int bars = 0;
    for (int y = box.top; y <= box.bottom; ++y) {
        runsIn(y, longest);
        bars += longest >= 4 ? 1 : 0;
    }
    EXPECT_GE(bars, 2) << "the bars";
    // The stem: the last rows have their ink in one and the same column.
    int stemColumn = -1;
    for (int y = box.bottom - 2; y <= box.bottom; ++y) {
        std::vector<int> columns;
        for (int x = box.left; x <= box.right; ++x) {
            if (mono.At(x, y)) {
                columns.push_back(x);
            }
        }
        ASSERT_EQ(columns.size(), 1u) << "row " << y;
        if (stemColumn < 0) {
            stemColumn = columns[0];
        }
        EXPECT_EQ(columns[0], stemColumn) << "row " << y;
    }
}

TEST(DrawMonoText, FacesThatResolveToNothingDrawNothing)
{
    const char* const faces[] = {"NoSuchFace", ""};
    for (const char* face : faces) {
        SCOPED_TRACE(face);
        EXPECT_EQ(Draw(32, 24, 4, 4, "A\xB1\x95\x5C", TextFont{face, kCellHeight, kAverageWidth, 0}).InkCount(), 0);
    }
}

TEST(DrawMonoText, EscapementTurnsTheLineCounterClockwise)
{
    REQUIRE_IPAGOTHIC();
    struct Case {
        int escapement;
        // Where the line box of three half-width cells, 18 x 16, lands when
        // turned about the reference point (x, y), relative to it.
        int left, top, right, bottom;  // inclusive
        bool widerThanTall;
    };
    constexpr int kLength = 3 * kHalfWidth;
    const Case cases[] = {
        {900, 0, -kLength, kCellHeight - 1, -1, false},    // runs upward
        {2700, -kCellHeight, 0, -1, kLength - 1, false},   // runs downward
        {-900, -kCellHeight, 0, -1, kLength - 1, false},   // the same turn
        {1800, -kLength, -kCellHeight, -1, -1, true},      // runs leftward, upside down
        {3600, 0, 0, kLength - 1, kCellHeight - 1, true},  // a full turn is none
    };
    constexpr int kX = 30;
    constexpr int kY = 30;
    const int uprightInk = Draw(60, 60, kX, kY, "AAA").InkCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escapement);
        const Mono mono = Draw(60, 60, kX, kY, "AAA", TextFont{kGothic, kCellHeight, kAverageWidth, c.escapement});
        const InkBox box = InkBoxOf(mono);
        ASSERT_FALSE(box.empty);
        EXPECT_GE(box.left - kX, c.left);
        EXPECT_GE(box.top - kY, c.top);
        EXPECT_LE(box.right - kX, c.right);
        EXPECT_LE(box.bottom - kY, c.bottom);
        const int wide = box.right - box.left + 1;
        const int tall = box.bottom - box.top + 1;
        EXPECT_EQ(wide > tall, c.widerThanTall) << wide << " x " << tall;
        // A quarter turn moves the pixels of the strokes without losing
        // them; the rasteriser's rounding may differ at a pixel or two.
        EXPECT_NEAR(mono.InkCount(), uprightInk, uprightInk / 10);
    }
}

}  // namespace
