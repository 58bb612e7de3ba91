// Grey conversion: the grey canvas that the matcher reads is made from the
// 24-bit canvas by averaging its three channels.
#pragma once

class ColorImage;

// Makes grey an 8-bit image of the source's size whose pixels are
// (red + green + blue) / 3 of the 24-bit source. 0 (grey untouched) for a
// source of another depth; 0 when grey cannot be created.
int ConvertToGrey(ColorImage& grey, const ColorImage& source);
