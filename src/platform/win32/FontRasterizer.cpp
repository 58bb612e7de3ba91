// Monochrome text through GDI: CreateFontA with the cell height, the average
// character width and the escapement, SHIFTJIS_CHARSET, the text drawn with
// TextOutA in white on black into a 1-bit DIB section, whose bits are then
// read directly (the same pixels GetPixel would report). Nothing is cached:
// every call creates and releases its own font, bitmap and device context.
// Which font file a face name stands for is the font mapper's business on
// Windows, so ResolveFontFace, a fontconfig look-up, has no counterpart here.
#include "platform/FontRasterizer.h"

#include "platform/win32/WideText.h"

#include <cstring>
#include <string>
#include <windows.h>

namespace {

// A 1-bit, top-down DIB section of the target's size with the palette
// black (0), white (1), selected into a memory device context.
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
        // Black: the background colour, painted opaque over the whole bitmap.
        SetBkColor(dc_, RGB(0, 0, 0));
        const RECT all{0, 0, width, height};
        ExtTextOutA(dc_, 0, 0, ETO_OPAQUE, &all, nullptr, 0, nullptr);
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
    HDC Dc() const { return dc_; }
    int Stride() const { return (width_ + 31) / 32 * 4; }
    // Row y of the bitmap, leftmost pixel in the most significant bit.
    const std::uint8_t* Row(int y) const { return bits_ + static_cast<std::size_t>(y) * Stride(); }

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

// TextOutA on a code-page-932 system; elsewhere the text goes through
// TextOutW one character at a time, so that a byte that is no character
// draws nothing and the characters after it keep their places.
void DrawTextLine(HDC dc, int x, int y, const char* text)
{
    if (AnsiCodePageIsShiftJis()) {
        TextOutA(dc, x, y, text, static_cast<int>(std::strlen(text)));
        return;
    }
    std::wstring wide;
    if (SjisToWide(text, wide)) {
        TextOutW(dc, x, y, wide.c_str(), static_cast<int>(wide.size()));
    }
}

}  // namespace

void DrawMonoText(MonoBitmapView target, int x, int y, const char* text, const TextFont& font)
{
    if (target.bits == nullptr || target.width <= 0 || target.height <= 0 || text == nullptr || text[0] == '\0' ||
        font.face == nullptr || font.face[0] == '\0' || font.cellHeight <= 0) {
        return;
    }
    MonoCanvas canvas(target.width, target.height);
    if (!canvas.Ready()) {
        return;
    }
    HFONT handle = CreateTextFont(font);
    if (handle == nullptr) {
        return;
    }
    HGDIOBJ previousFont = SelectObject(canvas.Dc(), handle);
    SetBkMode(canvas.Dc(), TRANSPARENT);
    SetTextColor(canvas.Dc(), RGB(255, 255, 255));
    DrawTextLine(canvas.Dc(), x, y, text);
    SelectObject(canvas.Dc(), previousFont);
    DeleteObject(handle);
    GdiFlush();
    const int bytes = (target.width + 7) / 8;
    for (int row = 0; row < target.height; ++row) {
        const std::uint8_t* from = canvas.Row(row);
        std::uint8_t* to = target.bits + static_cast<std::size_t>(row) * target.stride;
        for (int i = 0; i < bytes; ++i) {
            to[i] |= from[i];
        }
    }
}

void ClearFontCaches()
{
    // Every drawing creates and releases its own font: nothing is cached.
}
