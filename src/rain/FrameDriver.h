// The window-side operations of the glyph rain: presenting a 24-bit picture
// on the window's Surface, reading the Surface back into the canvas, the
// black window fill, and the preview's field of random characters.
#pragma once

#include <cstdint>

class ColorImage;
class Surface;

inline constexpr int kCellWidth = 12;
inline constexpr int kCellHeight = 16;

// Cells covering a window: the last column and row may reach past its edges.
inline int CellColumns(int windowWidth)
{
    return (windowWidth + kCellWidth - 1) / kCellWidth;
}
inline int CellRows(int windowHeight)
{
    return (windowHeight + kCellHeight - 1) / kCellHeight;
}

// Copies the bottom-up 24-bit image to the surface with its top-left corner
// at (x, y), clipped to the surface; width and height are the picture's size
// (beyond the image's own size nothing is read). Nothing happens without a
// surface, pixels or a 24-bit image.
void PresentImage(Surface* surface, const ColorImage& image, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height);

// The part (left, top, width, height) of PresentImage(surface, image, 0, 0,
// its width, its height): the surface pixels outside it are not written.
// After a full presentation, presenting just the parts that changed since
// leaves the surface exactly as a full presentation would.
void PresentImageRegion(Surface* surface, const ColorImage& image, std::int32_t left, std::int32_t top,
                        std::int32_t width, std::int32_t height);

// Makes the canvas a 24-bit copy of the surface's top-left width x height
// pixels as displayed (pixels beyond the surface read black). 0 without a
// surface, for a size below 1, or on a surface of no usable depth; the
// canvas is untouched until it is re-created.
int CaptureWindow(const Surface* surface, ColorImage* canvas, std::int32_t width, std::int32_t height);

// The canvas that FillWindowBlack, PresentImage(photo at (x, y), its own
// size) and CaptureWindow leave on a 24-bit surface of width x height, made
// straight from the photo without a surface. 0 for a size below 1, a photo
// that is not 24-bit, or when the canvas cannot be created.
int ComposeCanvas(const ColorImage& photo, ColorImage* canvas, std::int32_t x, std::int32_t y, std::int32_t width,
                  std::int32_t height);

// Paints (0, 0)-(width, height) of the surface black.
void FillWindowBlack(Surface* surface, std::int32_t width, std::int32_t height);

// Repaints every cell of the canvas with a random byte at a random green
// level, presents the canvas and captures the surface back into it.
void PaintPreview(Surface* surface, ColorImage& canvas, std::int32_t width, std::int32_t height);
