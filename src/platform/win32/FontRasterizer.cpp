// Monochrome text through GDI: CreateFontA with the cell height, the average
// character width and the escapement, SHIFTJIS_CHARSET, the text drawn with
// TextOutA in white on black into a 1-bit DIB section, whose bits are then
// read directly (the same pixels GetPixel would report). Fonts and the
// bitmap with its device context are kept between calls: creating a font
// for every stamp costs some 50 microseconds under Wine, and a font or a
// bitmap drawn again gives the very pixels a new one gives.
// Which font file a face name stands for is the font mapper's business on
// Windows, so ResolveFontFace, a fontconfig look-up, has no counterpart here.
#include "platform/FontRasterizer.h"

#include "platform/win32/WideText.h"
#include "support/SjisText.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <windows.h>

namespace {

// A 1-bit, top-down DIB section with the palette black (0), white (1),
// selected into a memory device context.
class MonoCanvas {
public:
    MonoCanvas(int width, int height) : width_(width), height_(height)
    {
        dc_ = CreateCompatibleDC(nullptr);
        if (dc_ == nullptr) {
            return;
        }
        struct {
            BITMAPINFOHEADER header;
            RGBQUAD colours[2];
        } info{};
        info.header.biSize = sizeof info.header;
        info.header.biWidth = width;
        info.header.biHeight = -height;
        info.header.biPlanes = 1;
        info.header.biBitCount = 1;
        info.header.biCompression = BI_RGB;
        info.header.biClrUsed = 2;
        info.colours[1] = RGBQUAD{255, 255, 255, 0};
        void* bits = nullptr;
        bitmap_ = CreateDIBSection(dc_, reinterpret_cast<BITMAPINFO*>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
        if (bitmap_ == nullptr || bits == nullptr) {
            return;
        }
        bits_ = static_cast<const std::uint8_t*>(bits);
        previous_ = SelectObject(dc_, bitmap_);
        SetBkMode(dc_, TRANSPARENT);
        SetTextColor(dc_, RGB(255, 255, 255));
    }
    ~MonoCanvas()
    {
        if (previous_ != nullptr) {
            SelectObject(dc_, previous_);
        }
        if (bitmap_ != nullptr) {
            DeleteObject(bitmap_);
        }
        if (dc_ != nullptr) {
            DeleteDC(dc_);
        }
    }
    MonoCanvas(const MonoCanvas&) = delete;
    MonoCanvas& operator=(const MonoCanvas&) = delete;

    bool Ready() const { return bits_ != nullptr; }
    bool HasSize(int width, int height) const { return width_ == width && height_ == height; }
    HDC Dc() const { return dc_; }
    int Stride() const { return (width_ + 31) / 32 * 4; }
    // Row y of the bitmap, leftmost pixel in the most significant bit.
    const std::uint8_t* Row(int y) const { return bits_ + static_cast<std::size_t>(y) * Stride(); }

    // Black all over: the background colour, painted opaque.
    void Clear()
    {
        SetBkColor(dc_, RGB(0, 0, 0));
        const RECT all{0, 0, width_, height_};
        ExtTextOutA(dc_, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
    }

private:
    int width_;
    int height_;
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ previous_ = nullptr;
    const std::uint8_t* bits_ = nullptr;
};

HFONT CreateTextFont(const TextFont& font)
{
    if (AnsiCodePageIsShiftJis()) {
        return CreateFontA(font.cellHeight, font.averageWidth, font.escapement, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                           SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                           DEFAULT_PITCH | FF_MODERN, font.face);
    }
    std::wstring face;
    if (!SjisToWide(font.face, face)) {
        return nullptr;
    }
    return CreateFontW(font.cellHeight, font.averageWidth, font.escapement, 0, FW_NORMAL, FALSE, FALSE, FALSE,
                       SHIFTJIS_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                       DEFAULT_PITCH | FF_MODERN, face.c_str());
}

// Draws the text's characters that the selected font has: as in the Linux
// build, a byte that is no character (a lone lead byte, 0x80, 0xA0, 0xFD to
// 0xFF) and a character the font lacks draw nothing and take no room, where
// GDI would draw the font's box for a missing glyph. The rest is drawn with
// TextOutA on a code-page-932 system, else with TextOutW, converted with
// code page 932.
void DrawTextLine(HDC dc, int x, int y, const char* text)
{
    std::string kept;
    std::wstring keptWide;
    for (std::size_t i = 0; text[i] != '\0';) {
        const std::size_t length = SjisCharLength(text + i);
        const std::string character(text + i, length);
        i += length;
        std::wstring wide;
        WORD glyph = 0xFFFF;
        if (SjisToWide(character.c_str(), wide) && wide.size() == 1 &&
            GetGlyphIndicesW(dc, wide.c_str(), 1, &glyph, GGI_MARK_NONEXISTING_GLYPHS) == 1 && glyph != 0xFFFF) {
            kept += character;
            keptWide += wide;
        }
    }
    if (kept.empty()) {
        return;
    }
    if (AnsiCodePageIsShiftJis()) {
        TextOutA(dc, x, y, kept.c_str(), static_cast<int>(kept.size()));
    } else {
        TextOutW(dc, x, y, keptWide.c_str(), static_cast<int>(keptWide.size()));
    }
}

// The fonts made so far (a face the font mapper cannot serve still gives a
// font), and the canvas of the last size drawn.
constexpr std::size_t kMostFonts = 64;

struct State {
    std::mutex mutex;
    std::map<std::tuple<std::string, int, int, int>, HFONT> fonts;
    std::unique_ptr<MonoCanvas> canvas;

    ~State() { Clear(); }
    void Clear()
    {
        canvas.reset();  // deselects any font before the fonts go
        for (auto& entry : fonts) {
            if (entry.second != nullptr) {
                DeleteObject(entry.second);
            }
        }
        fonts.clear();
    }
    HFONT Font(const TextFont& font)
    {
        const auto key = std::make_tuple(std::string(font.face), font.cellHeight, font.averageWidth, font.escapement);
        auto found = fonts.find(key);
        if (found != fonts.end()) {
            return found->second;
        }
        if (fonts.size() >= kMostFonts) {
            Clear();
        }
        return fonts.emplace(key, CreateTextFont(font)).first->second;
    }
    MonoCanvas* Canvas(int width, int height)
    {
        if (canvas == nullptr || !canvas->HasSize(width, height)) {
            canvas.reset();
            canvas = std::make_unique<MonoCanvas>(width, height);
        }
        return canvas->Ready() ? canvas.get() : nullptr;
    }
};

State& TheState()
{
    static State state;
    return state;
}

}  // namespace

void DrawMonoText(MonoBitmapView target, int x, int y, const char* text, const TextFont& font)
{
    if (target.bits == nullptr || target.width <= 0 || target.height <= 0 || text == nullptr || text[0] == '\0' ||
        font.face == nullptr || font.face[0] == '\0' || font.cellHeight <= 0) {
        return;
    }
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    HFONT handle = state.Font(font);
    if (handle == nullptr) {
        return;
    }
    MonoCanvas* canvas = state.Canvas(target.width, target.height);
    if (canvas == nullptr) {
        return;
    }
    canvas->Clear();
    HGDIOBJ previousFont = SelectObject(canvas->Dc(), handle);
    DrawTextLine(canvas->Dc(), x, y, text);
    SelectObject(canvas->Dc(), previousFont);
    GdiFlush();
    const int bytes = (target.width + 7) / 8;
    for (int row = 0; row < target.height; ++row) {
        const std::uint8_t* from = canvas->Row(row);
        std::uint8_t* to = target.bits + static_cast<std::size_t>(row) * target.stride;
        for (int i = 0; i < bytes; ++i) {
            to[i] |= from[i];
        }
    }
}

void ClearFontCaches()
{
    State& state = TheState();
    std::lock_guard<std::mutex> lock(state.mutex);
    state.Clear();
}
