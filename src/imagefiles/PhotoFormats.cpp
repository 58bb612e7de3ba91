// Telling the photo formats apart, reading their sizes from their headers,
// and loading a photo of any of them.
#include "imagefiles/PhotoFormats.h"

#include "imagefiles/BmpReader.h"
#include "imagefiles/ExifOrientation.h"
#include "imagefiles/ImageFiles.h"
#include "imagefiles/PhotoFit.h"
#include "imagefiles/PhotoReaders.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"
#include "support/SjisText.h"

#include <cstring>
#include <initializer_list>
#include <vector>

namespace {

bool Starts(const unsigned char* bytes, std::size_t size, std::initializer_list<unsigned char> signature)
{
    if (size < signature.size()) {
        return false;
    }
    return std::memcmp(bytes, signature.begin(), signature.size()) == 0;
}

bool IsBrand(const unsigned char* brand, const char* name)
{
    return std::memcmp(brand, name, 4) == 0;
}

// An ISO media file (HEIF, AVIF): its first box is ftyp, whose major and
// compatible brands say what it holds. AVIF files are often marked mif1
// too, so their own brands are looked for first.
PhotoFormat MediaFileFormat(const unsigned char* bytes, std::size_t size)
{
    if (size < 16 || std::memcmp(bytes + 4, "ftyp", 4) != 0) {
        return PhotoFormat::Unknown;
    }
    const std::size_t boxSize =
        (std::size_t{bytes[0]} << 24) | (std::size_t{bytes[1]} << 16) | (std::size_t{bytes[2]} << 8) | bytes[3];
    if (boxSize < 16) {
        return PhotoFormat::Unknown;
    }
    const std::size_t end = boxSize < size ? boxSize : size;
    // The major brand at 8, the minor version at 12, compatible brands from 16.
    auto anyBrand = [&](std::initializer_list<const char*> names) {
        for (std::size_t at = 8; at + 4 <= end; at += at == 8 ? 8 : 4) {
            for (const char* name : names) {
                if (IsBrand(bytes + at, name)) {
                    return true;
                }
            }
        }
        return false;
    };
    if (anyBrand({"avif", "avis"})) {
        return PhotoFormat::Avif;
    }
    if (anyBrand({"heic", "heix", "heim", "heis", "hevc", "hevx", "mif1", "msf1"})) {
        return PhotoFormat::Heif;
    }
    return PhotoFormat::Unknown;
}

std::uint32_t BigEndian16(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 8) | p[1];
}

std::uint32_t BigEndian32(const unsigned char* p)
{
    return (std::uint32_t{p[0]} << 24) | (std::uint32_t{p[1]} << 16) | (std::uint32_t{p[2]} << 8) | p[3];
}

// A JPEG's size is in its first frame header (SOF0 to SOF15 but DHT, JPG
// and DAC, which share the range); the segments before it are stepped over.
int ReadJpegSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    unsigned char start[2];
    if (std::fread(start, 1, 2, file) != 2 || start[0] != 0xFF || start[1] != 0xD8) {
        return 0;
    }
    for (;;) {
        int byte = std::fgetc(file);
        if (byte != 0xFF) {
            return 0;
        }
        while (byte == 0xFF) {  // fill bytes
            byte = std::fgetc(file);
        }
        if (byte == EOF || byte == 0xD9 || byte == 0xDA) {
            return 0;  // the picture ends, or its data begins, without a frame header
        }
        if (byte == 0x01 || (byte >= 0xD0 && byte <= 0xD7)) {
            continue;  // markers without a segment
        }
        unsigned char length[2];
        if (std::fread(length, 1, 2, file) != 2 || BigEndian16(length) < 2) {
            return 0;
        }
        const bool frame = byte >= 0xC0 && byte <= 0xCF && byte != 0xC4 && byte != 0xC8 && byte != 0xCC;
        if (frame) {
            unsigned char header[5];
            if (BigEndian16(length) < 2 + 5 || std::fread(header, 1, 5, file) != 5) {
                return 0;
            }
            height = static_cast<std::int32_t>(BigEndian16(header + 1));
            width = static_cast<std::int32_t>(BigEndian16(header + 3));
            return 1;
        }
        if (std::fseek(file, static_cast<long>(BigEndian16(length)) - 2, SEEK_CUR) != 0) {
            return 0;
        }
    }
}

// A PNG's size is in its first chunk, IHDR.
int ReadPngSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    unsigned char head[24];
    if (std::fread(head, 1, sizeof head, file) != sizeof head ||
        !Starts(head, sizeof head, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A}) ||
        std::memcmp(head + 12, "IHDR", 4) != 0) {
        return 0;
    }
    const std::uint32_t w = BigEndian32(head + 16);
    const std::uint32_t h = BigEndian32(head + 20);
    if (w > 0x7FFFFFFF || h > 0x7FFFFFFF) {
        return 0;
    }
    width = static_cast<std::int32_t>(w);
    height = static_cast<std::int32_t>(h);
    return 1;
}

int ReadBmpSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    BmpFileHeader fileHeader;
    BmpInfoHeader infoHeader;
    if (!ReadBmpHeaders(file, fileHeader, infoHeader) || fileHeader.bytes[0] != 'B' || fileHeader.bytes[1] != 'M') {
        return 0;
    }
    width = infoHeader.Width();
    height = infoHeader.Height();
    return 1;
}

// Palette pictures (grey ones among them) of 8 bits as 24-bit ones.
int ExpandToColour(ColorImage& photo)
{
    if (photo.Depth() == 24) {
        return 1;
    }
    if (photo.Depth() != 8) {
        return 0;
    }
    const std::int32_t width = photo.Width();
    const std::int32_t height = photo.Height();
    std::vector<std::uint8_t> indices(static_cast<std::size_t>(width) * height);
    for (std::int32_t y = 0; y < height; ++y) {
        std::memcpy(indices.data() + static_cast<std::size_t>(y) * width, photo.RowAddress(y),
                    static_cast<std::size_t>(width));
    }
    std::uint8_t palette[ColorImage::kPaletteEntries * ColorImage::kPaletteEntryBytes];
    std::memcpy(palette, photo.PaletteStorage(), sizeof palette);
    if (!photo.Create(width, height, 24)) {
        return 0;
    }
    for (std::int32_t y = 0; y < height; ++y) {
        const std::uint8_t* in = indices.data() + static_cast<std::size_t>(y) * width;
        std::uint8_t* out = photo.RowAddress(y);
        for (std::int32_t x = 0; x < width; ++x, out += 3) {
            const std::uint8_t* entry = palette + std::size_t{in[x]} * ColorImage::kPaletteEntryBytes;
            out[0] = entry[0];
            out[1] = entry[1];
            out[2] = entry[2];
        }
    }
    return 1;
}

// The readers of the formats beyond BMP, JPEG and PNG, which read an open
// stream.
using StreamLoader = int (*)(std::FILE*, ColorImage&, int&);

StreamLoader StreamLoaderOf(PhotoFormat format)
{
    switch (format) {
    case PhotoFormat::Gif:
        return LoadGif;
    case PhotoFormat::Tiff:
        return LoadTiff;
    case PhotoFormat::Webp:
        return LoadWebp;
    case PhotoFormat::Heif:
        return LoadHeif;
    case PhotoFormat::Avif:
        return LoadAvif;
    case PhotoFormat::Jxl:
        return LoadJxl;
    default:
        return nullptr;
    }
}

// The photo as stored, its orientation to be applied; a JPEG reduced by
// its decoder as far as fit allows.
int LoadStored(const char* sjisPath, ColorImage& photo, int& orientation, JpegFit& fit)
{
    fit.damagedFails = true;
    photo.Empty();
    orientation = kUpright;
    std::FILE* file = OpenFileForReading(sjisPath);
    if (file == nullptr) {
        return 0;
    }
    const PhotoFormat format = PhotoFormatOfFile(file, sjisPath);
    int loaded = 0;
    if (const StreamLoader load = StreamLoaderOf(format)) {
        loaded = PhotoFormatDecodable(format) ? load(file, photo, orientation) : 0;
        std::fclose(file);
    } else {
        // The readers of the first three formats open the path themselves.
        std::fclose(file);
        switch (format) {
        case PhotoFormat::Jpeg:
            loaded = LoadJpegFitted(sjisPath, &photo, &fit);
            orientation = fit.orientation;
            break;
        case PhotoFormat::Png:
            loaded = LoadPngWithOrientation(sjisPath, &photo, &orientation);
            break;
        case PhotoFormat::Bmp:
            loaded = LoadBmp(sjisPath, &photo);
            break;
        default:
            break;
        }
    }
    if (loaded == 0 || ExpandToColour(photo) == 0) {
        photo.Empty();
        return 0;
    }
    return 1;
}

}  // namespace

std::string PhotoFormatWithArticle(PhotoFormat format)
{
    return std::string(format == PhotoFormat::Avif ? "an " : "a ") + PhotoFormatName(format);
}

const char* PhotoFormatName(PhotoFormat format)
{
    switch (format) {
    case PhotoFormat::Bmp:
        return "BMP";
    case PhotoFormat::Jpeg:
        return "JPEG";
    case PhotoFormat::Png:
        return "PNG";
    case PhotoFormat::Gif:
        return "GIF";
    case PhotoFormat::Tiff:
        return "TIFF";
    case PhotoFormat::Webp:
        return "WebP";
    case PhotoFormat::Heif:
        return "HEIF";
    case PhotoFormat::Avif:
        return "AVIF";
    case PhotoFormat::Jxl:
        return "JPEG XL";
    case PhotoFormat::Unknown:
        break;
    }
    return "unknown";
}

PhotoFormat SniffPhotoFormat(const unsigned char* bytes, std::size_t size)
{
    if (Starts(bytes, size, {0xFF, 0xD8, 0xFF})) {
        return PhotoFormat::Jpeg;
    }
    if (Starts(bytes, size, {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A})) {
        return PhotoFormat::Png;
    }
    if (Starts(bytes, size, {'G', 'I', 'F', '8', '7', 'a'}) || Starts(bytes, size, {'G', 'I', 'F', '8', '9', 'a'})) {
        return PhotoFormat::Gif;
    }
    if (Starts(bytes, size, {'I', 'I', 42, 0}) || Starts(bytes, size, {'M', 'M', 0, 42}) ||
        Starts(bytes, size, {'I', 'I', 43, 0}) || Starts(bytes, size, {'M', 'M', 0, 43})) {
        return PhotoFormat::Tiff;
    }
    if (size >= 12 && std::memcmp(bytes, "RIFF", 4) == 0 && std::memcmp(bytes + 8, "WEBP", 4) == 0) {
        return PhotoFormat::Webp;
    }
    if (Starts(bytes, size, {0xFF, 0x0A}) ||
        Starts(bytes, size, {0, 0, 0, 0x0C, 'J', 'X', 'L', ' ', 0x0D, 0x0A, 0x87, 0x0A})) {
        return PhotoFormat::Jxl;
    }
    if (Starts(bytes, size, {'B', 'M'})) {
        return PhotoFormat::Bmp;
    }
    return MediaFileFormat(bytes, size);
}

PhotoFormat PhotoFormatOfExtension(const char* sjisPath)
{
    char extension[kMaxExtensionBytes + 1];
    PathExtension(sjisPath, extension);
    SjisUpperAscii(extension);
    SjisReplaceAll(extension, ".", "", sizeof extension);
    static const struct {
        const char* extension;
        PhotoFormat format;
    } kExtensions[] = {
        {"BMP", PhotoFormat::Bmp},   {"JPG", PhotoFormat::Jpeg},   {"JPEG", PhotoFormat::Jpeg},
        {"JPE", PhotoFormat::Jpeg},  {"JFIF", PhotoFormat::Jpeg},  {"PNG", PhotoFormat::Png},
        {"GIF", PhotoFormat::Gif},   {"TIF", PhotoFormat::Tiff},   {"TIFF", PhotoFormat::Tiff},
        {"WEBP", PhotoFormat::Webp}, {"HEIC", PhotoFormat::Heif},  {"HEIF", PhotoFormat::Heif},
        {"HIF", PhotoFormat::Heif},  {"AVIF", PhotoFormat::Avif},  {"JXL", PhotoFormat::Jxl},
    };
    for (const auto& known : kExtensions) {
        if (std::strcmp(extension, known.extension) == 0) {
            return known.format;
        }
    }
    return PhotoFormat::Unknown;
}

PhotoFormat PhotoFormatOfFile(std::FILE* file, const char* sjisPath)
{
    unsigned char bytes[kSniffBytes];
    std::rewind(file);
    const std::size_t got = std::fread(bytes, 1, sizeof bytes, file);
    std::rewind(file);
    const PhotoFormat sniffed = SniffPhotoFormat(bytes, got);
    return sniffed != PhotoFormat::Unknown ? sniffed : PhotoFormatOfExtension(sjisPath);
}

int ReadPhotoSize(std::FILE* file, PhotoFormat format, std::int32_t& width, std::int32_t& height)
{
    std::rewind(file);
    int read = 0;
    switch (format) {
    case PhotoFormat::Bmp:
        read = ReadBmpSize(file, width, height);
        break;
    case PhotoFormat::Jpeg:
        read = ReadJpegSize(file, width, height);
        break;
    case PhotoFormat::Png:
        read = ReadPngSize(file, width, height);
        break;
    case PhotoFormat::Gif:
        read = ReadGifSize(file, width, height);
        break;
    case PhotoFormat::Tiff:
        read = ReadTiffSize(file, width, height);
        break;
    case PhotoFormat::Webp:
        read = ReadWebpSize(file, width, height);
        break;
    case PhotoFormat::Heif:
        read = ReadHeifSize(file, width, height);
        break;
    case PhotoFormat::Avif:
        read = ReadAvifSize(file, width, height);
        break;
    case PhotoFormat::Jxl:
        read = ReadJxlSize(file, width, height);
        break;
    case PhotoFormat::Unknown:
        break;
    }
    std::rewind(file);
    return read;
}

bool PhotoFormatDecodable(PhotoFormat format)
{
    switch (format) {
    case PhotoFormat::Heif:
        return HeifDecoderPresent();
    case PhotoFormat::Avif:
        return AvifDecoderPresent();
    case PhotoFormat::Jxl:
        return JxlDecoderPresent();
    case PhotoFormat::Unknown:
        return false;
    default:
        return true;
    }
}

int LoadAnyPhoto(const char* sjisPath, ColorImage& photo, int& orientation)
{
    JpegFit whole;
    return LoadStored(sjisPath, photo, orientation, whole);
}

int LoadAnyPhotoFitted(const char* sjisPath, ColorImage& photo, std::int32_t maxWidth, std::int32_t maxHeight)
{
    JpegFit fit;
    fit.maxWidth = maxWidth;
    fit.maxHeight = maxHeight;
    int orientation = kUpright;
    if (LoadStored(sjisPath, photo, orientation, fit) == 0 || OrientImage(photo, orientation) == 0 ||
        FitPhotoToScreen(photo, maxWidth, maxHeight) == 0) {
        photo.Empty();
        return 0;
    }
    return 1;
}
