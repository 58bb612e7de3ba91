// Every photo format Mosaira reads, told apart by a file's first bytes, and
// the loading of a photo whatever its format. The saver's own loading
// (LoadImageFile) knows three extensions only; this is the loading that
// --all-formats and the render command use.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

class ColorImage;

enum class PhotoFormat { Unknown, Bmp, Jpeg, Png, Gif, Tiff, Webp, Heif, Avif, Jxl };

// "BMP", "JPEG", "PNG", "GIF", "TIFF", "WebP", "HEIF", "AVIF", "JPEG XL";
// "unknown".
const char* PhotoFormatName(PhotoFormat format);
// The name with its indefinite article, for messages: "a JPEG", "an AVIF".
std::string PhotoFormatWithArticle(PhotoFormat format);

// The format a file's first bytes announce: BMP "BM", JPEG's start of image,
// PNG's and GIF's signatures, TIFF's byte-order mark (BigTIFF too), RIFF
// WEBP, JPEG XL's codestream or container, and the ISO media file's ftyp
// box (AVIF by its avif/avis brands, HEIF by its heic/heix/heim/heis/hevc/
// hevx/mif1/msf1 brands). Unknown when they announce none of these.
inline constexpr std::size_t kSniffBytes = 64;
PhotoFormat SniffPhotoFormat(const unsigned char* bytes, std::size_t size);

// The format a path's extension names, in any letter case: .bmp; .jpg
// .jpeg .jpe .jfif; .png; .gif; .tif .tiff; .webp; .heic .heif .hif; .avif;
// .jxl. Unknown for every other.
PhotoFormat PhotoFormatOfExtension(const char* sjisPath);

// The format of an open file (positioned anywhere; left at its start): its
// first bytes decide, its extension only when they say nothing.
PhotoFormat PhotoFormatOfFile(std::FILE* file, const char* sjisPath);

// The picture's size from the header alone. 1 and the size; 0 when the
// header cannot be read as one of the format. The file is left at its start.
int ReadPhotoSize(std::FILE* file, PhotoFormat format, std::int32_t& width, std::int32_t& height);

// Whether this build can decode the format here (Windows decodes HEIF,
// AVIF and JPEG XL only where the system has the codec).
bool PhotoFormatDecodable(PhotoFormat format);

// Empties the photo, then loads the file of any format into it as a 24-bit
// image (palette and grey pictures expanded), the reader chosen as
// PhotoFormatOfFile chooses it. orientation gets the EXIF orientation still
// to be applied to the picture as loaded. 1 when the photo holds the
// picture, 0 otherwise.
int LoadAnyPhoto(const char* sjisPath, ColorImage& photo, int& orientation);
// The same for a screen of maxWidth x maxHeight: upright and no larger than
// the screen, as LoadImageFileFitted gives its photos.
int LoadAnyPhotoFitted(const char* sjisPath, ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight);
