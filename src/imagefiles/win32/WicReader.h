// The Windows Imaging Component reader behind LoadHeif, LoadAvif and
// LoadJxl (PhotoReaders.h), for any container format the system decodes.
#pragma once

#include <cstdio>

#include <guiddef.h>

class ColorImage;

// Frame 0 of the file through the system's decoder for the container
// format, as a 24-bit image (transparent pixels over black): 1, or 0 with
// the image empty when the system has no such decoder, the file is above
// 256 MB, the decoder refuses it or PictureSizeAllowed refuses its size.
int LoadWicContainer(std::FILE* file, const GUID& container, ColorImage& image);

// Whether one of the system's decoders claims the file extension (".avif",
// in any letter case): how AvifDecoderPresent finds the AVIF decoder.
bool WicDecoderClaims(const wchar_t* extension);
