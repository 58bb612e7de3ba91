// FreeType rendering of Shift-JIS text, monochrome, with fontconfig choosing
// the font file. Faces, sizes and rendered upright glyphs are cached; a
// cached glyph is the very bitmap FreeType rendered, so cached and uncached
// drawing give the same pixels.
#include "platform/FontRasterizer.h"

#include "platform/linux/FontLookupRecord.h"
#include "platform/TextEncoding.h"
#include "support/SjisText.h"

#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <iconv.h>
#include <map>
#include <mutex>
#include <string_view>
#include <tuple>
#include <vector>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

namespace {

constexpr double kPi = 3.141592653589793;
constexpr FT_Int32 kLoadFlags = FT_LOAD_TARGET_MONO | FT_LOAD_NO_BITMAP;

// The two Japanese faces of the system, in Shift-JIS, and where each may be
// found on a Linux desktop.
struct FaceFallbacks {
    const char* sjisName;
    std::vector<const char*> families;  // UTF-8, tried in order
};
const FaceFallbacks kKnownFaces[] = {
    {"\x82\x6C\x82\x72 \x83\x53\x83\x56\x83\x62\x83\x4E", {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF", "MS Gothic", "IPAGothic"}},
    {"\x82\x6C\x82\x72 \x96\xBE\x92\xA9", {"\xEF\xBC\xAD\xEF\xBC\xB3 \xE6\x98\x8E\xE6\x9C\x9D", "MS Mincho", "IPAMincho"}},
};

struct ResolvedFace {
    bool found = false;
    std::string file;
    int index = 0;
};

struct Glyph {
    bool drawn = false;  // false: the font has no glyph for the character
    int left = 0;        // bitmap_left
    int top = 0;         // bitmap_top
    int width = 0;
    int rows = 0;
    int pitch = 0;
    int advance = 0;     // pixels
    std::vector<std::uint8_t> bits;
};

struct FaceSize {
    FT_F26Dot6 x = 0;
    FT_F26Dot6 y = 0;
    // The cell the size was set for and its ascent in pixels; ascent -1
    // until a size is set.
    int cellHeight = 0;
    int averageWidth = 0;
    int ascent = -1;
};

constexpr std::int64_t kUndecoded = -2;
constexpr std::int64_t kNoCharacter = -1;

struct State {
    std::mutex mutex;
    FT_Library library = nullptr;
    bool libraryFailed = false;
    std::map<std::string, ResolvedFace, std::less<>> resolved;
    std::map<std::pair<std::string, int>, FT_Face> faces;
    std::map<FT_Face, FaceSize> sizes;
    // (face, cell height, average width, code point) -> upright glyph
    std::map<std::tuple<FT_Face, int, int, char32_t>, Glyph> glyphs;
    iconv_t sjisToUtf32 = reinterpret_cast<iconv_t>(-1);
    // Code points of the single-byte characters decoded so far:
    // kUndecoded before the first time, kNoCharacter for a byte that is none.
    std::array<std::int64_t, 256> singleByte{};
    // A configuration of our own, released with the caches, so that the
    // process's default one (which toolkits share) is left alone.
    FcConfig* config = nullptr;
    int configLoads = 0;

    ~State() { Clear(); }

    State() { singleByte.fill(kUndecoded); }

    void Clear()
    {
        singleByte.fill(kUndecoded);
        glyphs.clear();
        sizes.clear();
        for (auto& entry : faces) {
            FT_Done_Face(entry.second);
        }
        faces.clear();
        resolved.clear();
        if (library != nullptr) {
            FT_Done_FreeType(library);
            library = nullptr;
        }
        libraryFailed = false;
        if (sjisToUtf32 != reinterpret_cast<iconv_t>(-1)) {
            iconv_close(sjisToUtf32);
            sjisToUtf32 = reinterpret_cast<iconv_t>(-1);
        }
        if (config != nullptr) {
            FcConfigDestroy(config);
            config = nullptr;
        }
    }
};

State& TheState()
{
    static State state;
    return state;
}

bool MatchFamily(FcConfig* config, const char* family, const char* language, ResolvedFace& out)
{
    FcPattern* pattern = FcPatternCreate();
    if (pattern == nullptr) {
        return false;
    }
    if (family != nullptr) {
        FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    }
    if (language != nullptr) {
        FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>(language));
    }
    FcPatternAddBool(pattern, FC_OUTLINE, FcTrue);
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(config, pattern, &result);
    FcPatternDestroy(pattern);
    if (match == nullptr) {
        return false;
    }
    // fontconfig always offers some font; take it only when it really is
    // the family (or covers the language) that was asked for.
    bool fits = false;
    if (family != nullptr) {
        FcChar8* name = nullptr;
        for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &name) == FcResultMatch; ++i) {
            if (FcStrCmpIgnoreCase(name, reinterpret_cast<const FcChar8*>(family)) == 0) {
                fits = true;
                break;
            }
        }
    } else {
        FcLangSet* languages = nullptr;
        fits = FcPatternGetLangSet(match, FC_LANG, 0, &languages) == FcResultMatch &&
               FcLangSetHasLang(languages, reinterpret_cast<const FcChar8*>(language)) != FcLangDifferentLang;
    }
    FcChar8* file = nullptr;
    int index = 0;
    if (fits && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
        FcPatternGetInteger(match, FC_INDEX, 0, &index);
        out.found = true;
        out.file = reinterpret_cast<const char*>(file);
        out.index = index;
    }
    FcPatternDestroy(match);
    return out.found;
}

// The configuration that decides matching: the system's configuration file
// (FONTCONFIG_FILE or fonts.conf) with everything it includes, and its
// fonts. FcInitLoadConfigAndFonts loads the same, and parses the templates
// of conf.avail besides, for listing configurations: that second parse is
// most of its start-up, and matching never reads it.
FcConfig* LoadConfig()
{
    FcConfig* config = FcConfigCreate();
    if (config != nullptr && FcConfigParseAndLoad(config, nullptr, FcTrue) && FcConfigBuildFonts(config)) {
        return config;
    }
    if (config != nullptr) {
        FcConfigDestroy(config);
    }
    // No usable configuration file: fontconfig's own fallbacks.
    return FcInitLoadConfigAndFonts();
}

// fontconfig's answer for the face; the configuration is loaded once and
// kept until the caches are cleared.
ResolvedFace ResolveWithFontconfig(State& state, const char* face)
{
    ResolvedFace out;
    if (state.config == nullptr) {
        state.config = LoadConfig();
        ++state.configLoads;
        if (state.config == nullptr) {
            return out;
        }
    }
    FcConfig* config = state.config;
    for (const FaceFallbacks& known : kKnownFaces) {
        if (std::strcmp(face, known.sjisName) == 0) {
            for (const char* family : known.families) {
                if (MatchFamily(config, family, nullptr, out)) {
                    return out;
                }
            }
            MatchFamily(config, nullptr, "ja", out);
            return out;
        }
    }
    std::string family;
    if (SjisToUtf8(face, family)) {
        MatchFamily(config, family.c_str(), nullptr, out);
    }
    return out;
}

// The answer of an earlier run when nothing it depended on has changed,
// else fontconfig's, which is then remembered.
ResolvedFace Resolve(State& state, const char* face)
{
    ResolvedFace out;
    if (face[0] == '\0') {
        return out;
    }
    if (RecallFontLookup(face, out.file, out.index)) {
        out.found = true;
        return out;
    }
    out = ResolveWithFontconfig(state, face);
    if (out.found) {
        RememberFontLookup(state.config, face, out.file, out.index);
    }
    return out;
}

const ResolvedFace& ResolveCached(State& state, const char* face)
{
    static const ResolvedFace none;
    if (face == nullptr) {
        return none;
    }
    auto found = state.resolved.find(std::string_view(face));
    if (found == state.resolved.end()) {
        found = state.resolved.emplace(face, Resolve(state, face)).first;
    }
    return found->second;
}

FT_Face OpenFace(State& state, const ResolvedFace& resolved)
{
    if (state.library == nullptr && !state.libraryFailed) {
        state.libraryFailed = FT_Init_FreeType(&state.library) != 0;
    }
    if (state.library == nullptr) {
        return nullptr;
    }
    const auto key = std::make_pair(resolved.file, resolved.index);
    auto found = state.faces.find(key);
    if (found == state.faces.end()) {
        FT_Face face = nullptr;
        if (FT_New_Face(state.library, resolved.file.c_str(), resolved.index, &face) != 0) {
            face = nullptr;
        }
        found = state.faces.emplace(key, face).first;
    }
    return found->second;
}

// The font's ascent and descent (font units) as the Windows font mapper
// sees them, and its average character width.
struct WindowsMetrics {
    double ascent;
    double descent;
    double averageWidth;
};

WindowsMetrics MetricsOf(FT_Face face)
{
    const auto* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 != nullptr && os2->usWinAscent + os2->usWinDescent > 0 && os2->xAvgCharWidth > 0) {
        return {static_cast<double>(os2->usWinAscent), static_cast<double>(os2->usWinDescent),
                static_cast<double>(os2->xAvgCharWidth)};
    }
    return {static_cast<double>(face->ascender), static_cast<double>(-face->descender), face->units_per_EM / 2.0};
}

// Sets the size for the cell; gives the ascent in pixels, or -1.
int SetCellSize(State& state, FT_Face face, int cellHeight, int averageWidth)
{
    FaceSize& current = state.sizes[face];
    // The face's metrics never change, so the same cell gives the same size.
    if (current.ascent >= 0 && current.cellHeight == cellHeight && current.averageWidth == averageWidth) {
        return current.ascent;
    }
    const WindowsMetrics metrics = MetricsOf(face);
    const double cellUnits = metrics.ascent + metrics.descent;
    if (cellUnits <= 0) {
        return -1;
    }
    const double yPixels = cellHeight * face->units_per_EM / cellUnits;
    const double xPixels = averageWidth > 0 ? averageWidth * face->units_per_EM / metrics.averageWidth : yPixels;
    const FaceSize wanted{static_cast<FT_F26Dot6>(std::lround(xPixels * 64)),
                          static_cast<FT_F26Dot6>(std::lround(yPixels * 64))};
    if (current.x != wanted.x || current.y != wanted.y) {
        if (FT_Set_Char_Size(face, wanted.x, wanted.y, 72, 72) != 0) {
            current = FaceSize{};
            return -1;
        }
    }
    current = wanted;
    current.cellHeight = cellHeight;
    current.averageWidth = averageWidth;
    current.ascent = static_cast<int>(std::lround(metrics.ascent * cellHeight / cellUnits));
    return current.ascent;
}

// Decodes one Shift-JIS character to a code point; false for a byte
// sequence that is no character.
bool DecodeWithIconv(State& state, const char* bytes, std::size_t length, char32_t& codePoint)
{
    if (state.sjisToUtf32 == reinterpret_cast<iconv_t>(-1)) {
        state.sjisToUtf32 = iconv_open("UTF-32LE", "CP932");
        if (state.sjisToUtf32 == reinterpret_cast<iconv_t>(-1)) {
            return false;
        }
    }
    iconv(state.sjisToUtf32, nullptr, nullptr, nullptr, nullptr);
    char* in = const_cast<char*>(bytes);
    std::size_t inLeft = length;
    unsigned char out[8];
    char* outPtr = reinterpret_cast<char*>(out);
    std::size_t outLeft = sizeof out;
    if (iconv(state.sjisToUtf32, &in, &inLeft, &outPtr, &outLeft) == static_cast<std::size_t>(-1) || inLeft != 0 ||
        sizeof out - outLeft != 4) {
        return false;
    }
    codePoint = static_cast<char32_t>(out[0] | out[1] << 8 | out[2] << 16 | static_cast<std::uint32_t>(out[3]) << 24);
    return true;
}

// The same, with the answer for a single byte kept, since the glyph rain
// stamps one-byte characters over and over.
bool DecodeCharacter(State& state, const char* bytes, std::size_t length, char32_t& codePoint)
{
    if (length != 1) {
        return DecodeWithIconv(state, bytes, length, codePoint);
    }
    std::int64_t& known = state.singleByte[static_cast<unsigned char>(bytes[0])];
    if (known == kUndecoded) {
        char32_t decoded = 0;
        known = DecodeWithIconv(state, bytes, length, decoded) ? std::int64_t{decoded} : kNoCharacter;
    }
    if (known == kNoCharacter) {
        return false;
    }
    codePoint = static_cast<char32_t>(known);
    return true;
}

void CopyBitmap(const FT_Bitmap& bitmap, Glyph& glyph)
{
    glyph.width = static_cast<int>(bitmap.width);
    glyph.rows = static_cast<int>(bitmap.rows);
    glyph.pitch = bitmap.pitch < 0 ? -bitmap.pitch : bitmap.pitch;
    glyph.bits.resize(static_cast<std::size_t>(glyph.pitch) * glyph.rows);
    for (int r = 0; r < glyph.rows; ++r) {
        const unsigned char* row =
            bitmap.pitch < 0 ? bitmap.buffer + static_cast<std::ptrdiff_t>(glyph.rows - 1 - r) * glyph.pitch
                             : bitmap.buffer + static_cast<std::ptrdiff_t>(r) * glyph.pitch;
        std::memcpy(glyph.bits.data() + static_cast<std::size_t>(r) * glyph.pitch, row, glyph.pitch);
    }
}

// Loads and renders one glyph. With a rotation the outline is turned and
// shifted by the pen's fraction of a pixel before it is rendered.
bool RenderGlyph(FT_Face face, FT_UInt index, const FT_Matrix* rotation, FT_Vector shift, Glyph& glyph)
{
    if (FT_Load_Glyph(face, index, kLoadFlags) != 0) {
        return false;
    }
    FT_GlyphSlot slot = face->glyph;
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    if (rotation != nullptr) {
        if (slot->format != FT_GLYPH_FORMAT_OUTLINE) {
            return false;
        }
        FT_Outline_Transform(&slot->outline, rotation);
        FT_Outline_Translate(&slot->outline, shift.x, shift.y);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_MONO) != 0 || slot->bitmap.pixel_mode != FT_PIXEL_MODE_MONO) {
        return false;
    }
    glyph.drawn = true;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    CopyBitmap(slot->bitmap, glyph);
    return true;
}

void Blit(MonoBitmapView target, const Glyph& glyph, int originX, int originY)
{
    for (int r = 0; r < glyph.rows; ++r) {
        const int ty = originY - glyph.top + r;
        if (ty < 0 || ty >= target.height) {
            continue;
        }
        const std::uint8_t* row = glyph.bits.data() + static_cast<std::size_t>(r) * glyph.pitch;
        std::uint8_t* out = target.bits + static_cast<std::size_t>(ty) * target.stride;
        // A byte of the glyph without ink is skipped whole; one whose eight
        // pixels all land inside the target is ORed in as two shifted bytes.
        const int baseX = originX + glyph.left;
        for (int byte = 0; byte < (glyph.width + 7) / 8; ++byte) {
            unsigned ink = row[byte];
            const int past = glyph.width - 8 * byte;
            if (past < 8) {
                ink &= 0xFFu << (8 - past);
            }
            const int firstX = baseX + 8 * byte;
            if (ink != 0 && firstX >= 0 && firstX + 7 < target.width) {
                const int shift = firstX & 7;
                std::uint8_t* pair = out + (firstX >> 3);
                pair[0] |= static_cast<std::uint8_t>(ink >> shift);
                if (shift != 0) {
                    pair[1] |= static_cast<std::uint8_t>(ink << (8 - shift));
                }
                continue;
            }
            while (ink != 0) {
                const int bit = std::countl_zero(static_cast<std::uint8_t>(ink));
                ink &= ~(0x80u >> bit);
                const int c = byte * 8 + bit;
                const int tx = originX + glyph.left + c;
                if (c < glyph.width && tx >= 0 && tx < target.width) {
                    out[tx >> 3] |= static_cast<std::uint8_t>(0x80 >> (tx & 7));
                }
            }
        }
    }
}

}  // namespace

bool ResolveFontFace(const char* face, std::string& file)
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ResolvedFace& resolved = ResolveCached(state, face);
    file = resolved.file;
    return resolved.found;
}

std::string FontRendererIdentity()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    if (state.library == nullptr && !state.libraryFailed) {
        state.libraryFailed = FT_Init_FreeType(&state.library) != 0;
    }
    if (state.library == nullptr) {
        return std::string();
    }
    FT_Int major = 0, minor = 0, patch = 0;
    FT_Library_Version(state.library, &major, &minor, &patch);
    return "FreeType " + std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch) +
           " load flags " + std::to_string(kLoadFlags);
}

int FontconfigLoadCount()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    return state.configLoads;
}

void ClearFontCaches()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.Clear();
}

void DrawMonoText(MonoBitmapView target, int x, int y, const char* text, const TextFont& font)
{
    if (target.bits == nullptr || text == nullptr || font.face == nullptr || font.cellHeight <= 0) {
        return;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    const ResolvedFace& resolved = ResolveCached(state, font.face);
    if (!resolved.found) {
        return;
    }
    FT_Face face = OpenFace(state, resolved);
    if (face == nullptr) {
        return;
    }
    const int ascent = SetCellSize(state, face, font.cellHeight, font.averageWidth);
    if (ascent < 0) {
        return;
    }
    const bool upright = font.escapement % 3600 == 0;
    // The turn, needed only for text that is not upright.
    double cosine = 1;
    double sine = 0;
    FT_Matrix rotation{0x10000, 0, 0, 0x10000};
    if (!upright) {
        const double radians = kPi * font.escapement / 1800.0;
        cosine = std::cos(radians);
        sine = std::sin(radians);
        rotation = FT_Matrix{static_cast<FT_Fixed>(std::lround(cosine * 0x10000)),
                             static_cast<FT_Fixed>(std::lround(-sine * 0x10000)),
                             static_cast<FT_Fixed>(std::lround(sine * 0x10000)),
                             static_cast<FT_Fixed>(std::lround(cosine * 0x10000))};
    }

    int pen = 0;
    for (std::size_t i = 0; text[i] != '\0';) {
        const std::size_t length = SjisCharLength(text + i);
        char32_t codePoint = 0;
        const bool decoded = DecodeCharacter(state, text + i, length, codePoint);
        i += length;
        if (!decoded) {
            continue;
        }
        if (upright) {
            // A glyph is kept only for a character the face has, so a kept
            // one needs no look-up of its index.
            const auto key = std::make_tuple(face, font.cellHeight, font.averageWidth, codePoint);
            auto found = state.glyphs.find(key);
            if (found == state.glyphs.end()) {
                const FT_UInt index = FT_Get_Char_Index(face, codePoint);
                if (index == 0) {
                    continue;
                }
                Glyph glyph;
                RenderGlyph(face, index, nullptr, FT_Vector{0, 0}, glyph);
                found = state.glyphs.emplace(key, std::move(glyph)).first;
            }
            if (found->second.drawn) {
                Blit(target, found->second, x + pen, y + ascent);
            }
            pen += found->second.advance;
            continue;
        }
        const FT_UInt index = FT_Get_Char_Index(face, codePoint);
        if (index == 0) {
            continue;
        }
        // The glyph's origin: the pen position on the baseline, turned
        // counter-clockwise on the screen (y grows downward) about (x, y).
        const double originX = x + pen * cosine + ascent * sine;
        const double originY = y - pen * sine + ascent * cosine;
        const double wholeX = std::floor(originX);
        const double wholeY = std::floor(originY);
        // FreeType's y grows upward, so the fraction below the pixel row is
        // a downward shift.
        const FT_Vector shift{static_cast<FT_Pos>(std::lround((originX - wholeX) * 64)),
                              static_cast<FT_Pos>(std::lround(-(originY - wholeY) * 64))};
        Glyph glyph;
        if (RenderGlyph(face, index, &rotation, shift, glyph)) {
            Blit(target, glyph, static_cast<int>(wholeX), static_cast<int>(wholeY));
        }
        pen += glyph.advance;
    }
}
