// Photos whole and upright: a JPEG turned and mirrored as its EXIF
// orientation says, then any photo larger than the screen scaled down to
// fit it, its shape kept, by area averaging (each new pixel the mean of the
// part of the picture it covers). A photo that fits keeps its own size.
#pragma once

#include <cstdint>

class ColorImage;

// Turns a 24-bit image upright for an EXIF orientation (1 to 8; anything
// else leaves it as it is). 0 when no memory is left for the turned image.
int OrientImage(ColorImage& image, int orientation);

// The size a width x height picture gets when it must fit within
// maxWidth x maxHeight: its own when it fits, else the largest of its shape
// that does (each side at least 1).
void FitSize(std::int32_t width, std::int32_t height, std::int32_t maxWidth, std::int32_t maxHeight,
             std::int32_t& fitWidth, std::int32_t& fitHeight);

// Scales a 24-bit image down to width x height (each no larger than its
// own) by area averaging. 0 when no memory is left.
int ScaleImageDown(ColorImage& image, std::int32_t width, std::int32_t height);

// Scales a 24-bit photo down to the size FitSize gives it for the screen.
// 0 when no memory is left.
int FitPhotoToScreen(ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight);

// LoadImageFile for a screen of maxWidth x maxHeight: the picture upright
// and no larger than the screen. JPEGs are decoded at the DCT reduction
// that saves the most work while keeping the detail of the final size.
int LoadImageFileFitted(const char* path, ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight);
