// Monochrome text rendering with FreeType in faces found by fontconfig, with
// the size rules of the Windows font mapper: the cell height is the font's
// ascent plus descent, the width is its average character width, and x and
// y are scaled separately to meet both.
#pragma once

#include <cstdint>
#include <string>

// A 1-bit raster the rasteriser draws into: rows top-down, stride bytes a
// row, the leftmost pixel in the most significant bit.
struct MonoBitmapView {
    std::uint8_t* bits;
    int width;
    int height;
    int stride;
};

struct TextFont {
    const char* face;  // Shift-JIS face name
    int cellHeight;    // ascent + descent in pixels
    int averageWidth;  // average character width in pixels; 0 scales x like y
    int escapement;    // tenths of a degree, counter-clockwise on the screen
};

// Sets the pixels that the Shift-JIS text covers. (x, y) is the top-left
// corner of the first character cell, and the escapement turns the line
// about it. Pixels outside the bitmap are dropped. A face that resolves to
// no font, a byte that is no character and a character the font lacks draw
// nothing.
void DrawMonoText(MonoBitmapView target, int x, int y, const char* text, const TextFont& font);

// The font file a Shift-JIS face name resolves to: the face itself when
// installed; for "ＭＳ ゴシック" and "ＭＳ 明朝" the Microsoft face, else
// IPAGothic / IPAMincho, else any Japanese font. False when nothing fits.
// An answer found is remembered in the user's cache folder and used again,
// without fontconfig, while nothing it depended on changes.
bool ResolveFontFace(const char* face, std::string& file);

// What besides the font file decides the rasters: the FreeType version and
// the load flags, as a text; empty when FreeType cannot start.
std::string FontRendererIdentity();

// How many times this process has loaded fontconfig's configuration: once
// at most between two ClearFontCaches, and not at all while the remembered
// lookups hold.
int FontconfigLoadCount();

// Drops every cached face and glyph.
void ClearFontCaches();
