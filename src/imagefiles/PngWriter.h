// Writing a 24-bit image as a PNG file (the headless renderer's
// output and pictures for a person to look at).
#pragma once

#include <cstdio>

class ColorImage;

// 1 when the whole image was written to the stream; 0 for an image that is
// not 24-bit or a write error. A picture of at most 256 colours is written
// with a palette (8 bits a pixel), any other as 8-bit RGB.
int SavePng(const ColorImage& image, std::FILE* file);
