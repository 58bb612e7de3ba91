// The Orientation tag through libexif, which takes the segment apart with
// its own bounds checks.
#include "imagefiles/ExifOrientation.h"

#include <libexif/exif-data.h>

namespace {

constexpr int kLastOrientation = 8;

}  // namespace

int ExifOrientation(const unsigned char* app1, std::size_t size)
{
    // Six bytes is the length of the "Exif\0\0" prefix, and a JPEG segment's 16-bit length field
    // cannot describe more than 0xFFFF. The upper bound also keeps the cast below lossless.
    if (app1 == nullptr || size < 6 || size > 0xFFFF) {
        return kUpright;
    }
    ExifData* data = exif_data_new_from_data(app1, static_cast<unsigned int>(size));
    if (data == nullptr) {
        return kUpright;
    }
    int orientation = kUpright;
    ExifEntry* entry = exif_content_get_entry(data->ifd[EXIF_IFD_0], EXIF_TAG_ORIENTATION);
    if (entry != nullptr && entry->format == EXIF_FORMAT_SHORT && entry->components >= 1 && entry->data != nullptr &&
        entry->size >= 2) {
        // Byte order decides the value: bytes 00 06 are 6 in big-endian data but 1536 in
        // little-endian, which the range check turns into upright.
        const int value = exif_get_short(entry->data, exif_data_get_byte_order(data));
        if (value >= kUpright && value <= kLastOrientation) {
            orientation = value;
        }
    }
    // The entry belongs to data, so its value is copied out before this release.
    exif_data_unref(data);
    return orientation;
}
