// Readers of the photo formats beyond BMP, JPEG and PNG, each on its
// format's own library: GIF (giflib), TIFF (libtiff), WebP (libwebp and its
// demuxer), HEIF/HEIC (libheif), AVIF (libavif) and JPEG XL (libjxl). On
// Windows, HEIF, AVIF and JPEG XL go through the Windows Imaging Component
// where the system has the codec. On Linux the program reaches those three
// through the readers module (ReaderTable.h, linux/ReaderLoader.cpp);
// tests and tools that link the readers themselves (the photo_readers
// objects) call them directly.
//
// Every reader takes an open stream positioned at the file's start and
// yields what the JPEG reader yields, a 24-bit image:
// - the first frame of an animation, the first page of a multi-page file,
//   the primary image of a HEIF file (never a thumbnail or a depth map);
// - transparent pixels drawn over black, as the canvas is;
// - samples of more than 8 bits (and HDR pictures) reduced to 8 bits, the
//   picture neither darker nor paler than the file shows it;
// - the size read from the header first: a picture that PictureSizeAllowed
//   refuses is never decoded, and the library's own memory and frame limits
//   are set;
// - a file that ends early or is damaged anywhere in the picture fails
//   (the image is then empty): a photo is shown whole or not at all.
// orientation gets the EXIF orientation (1 to 8, ExifOrientation.h) that
// the file records for the picture as it is returned, 1 when none. HEIF and
// AVIF pictures come out with their rotation and mirroring already applied:
// in those formats they are part of the image, like its cropping.
//
// The ...Size functions read the header alone, without decoding: 1 and the
// picture's size, 0 when the header cannot be read.
#pragma once

#include <cstdint>
#include <cstdio>

class ColorImage;

int LoadGif(std::FILE* file, ColorImage& image, int& orientation);
int ReadGifSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

int LoadTiff(std::FILE* file, ColorImage& image, int& orientation);
int ReadTiffSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

int LoadWebp(std::FILE* file, ColorImage& image, int& orientation);
int ReadWebpSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

int LoadHeif(std::FILE* file, ColorImage& image, int& orientation);
int ReadHeifSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

int LoadAvif(std::FILE* file, ColorImage& image, int& orientation);
int ReadAvifSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

int LoadJxl(std::FILE* file, ColorImage& image, int& orientation);
int ReadJxlSize(std::FILE* file, std::int32_t& width, std::int32_t& height);

// Whether this build decodes HEIF, AVIF and JPEG XL at all: on Linux,
// whether the readers module loads (always where the readers are linked
// in); on Windows, whether the system has the codec (the Windows Imaging
// Component's HEIF, AVIF and JPEG XL extensions).
bool HeifDecoderPresent();
bool AvifDecoderPresent();
bool JxlDecoderPresent();
