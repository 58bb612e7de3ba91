// libpng writing, with the library's long jump caught in a frame that holds
// nothing with a destructor.
#include "imagefiles/PngWriter.h"

#include "imaging/ColorImage.h"

#include <cstdlib>
#include <cstring>
#include <png.h>

namespace {

[[noreturn]] void PngWriteError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void PngWriteWarning(png_structp, png_const_charp) {}

int WriteRows(png_structp png, png_infop info, std::FILE* file, const ColorImage* image, png_bytep row)
{
    if (setjmp(png_jmpbuf(png))) {
        return 0;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(image->Width()), static_cast<png_uint_32>(image->Height()), 8,
                 PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // A fast zlib level: the picture is written once and looked at, not archived.
    png_set_compression_level(png, 1);
    png_write_info(png, info);
    for (std::int32_t y = 0; y < image->Height(); ++y) {
        const std::uint8_t* in = image->RowAddress(y);
        for (std::int32_t x = 0; x < image->Width(); ++x) {
            row[3 * x] = in[3 * x + 2];
            row[3 * x + 1] = in[3 * x + 1];
            row[3 * x + 2] = in[3 * x];
        }
        png_write_row(png, row);
    }
    png_write_end(png, nullptr);
    return 1;
}

}  // namespace

int SavePng(const ColorImage& image, std::FILE* file)
{
    if (file == nullptr || image.Depth() != 24 || image.Storage() == nullptr) {
        return 0;
    }
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, PngWriteError, PngWriteWarning);
    if (png == nullptr) {
        return 0;
    }
    png_infop info = png_create_info_struct(png);
    auto* row = static_cast<png_bytep>(std::malloc(static_cast<std::size_t>(image.Width()) * 3));
    const int result = info != nullptr && row != nullptr ? WriteRows(png, info, file, &image, row) : 0;
    png_destroy_write_struct(&png, info != nullptr ? &info : nullptr);
    std::free(row);
    return result != 0 && std::fflush(file) == 0 && std::ferror(file) == 0 ? 1 : 0;
}
