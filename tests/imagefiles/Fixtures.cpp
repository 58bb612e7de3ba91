// Fixture files for the readers: hand-built BMP layouts, and JPEG and PNG
// files from libjpeg and libpng.
#include "Fixtures.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>

#include <jpeglib.h>
#include <png.h>
#include <zlib.h>

namespace {

void PutLe16(Bytes& out, std::size_t at, std::uint32_t value)
{
    out[at] = static_cast<std::uint8_t>(value);
    out[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void PutLe32(Bytes& out, std::size_t at, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i) {
        out[at + i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

}  // namespace

Bytes MakeBmp(const BmpLayout& layout)
{
    const std::size_t headers = 14 + layout.infoSize;
    const std::size_t rowsAt = layout.offBits >= 0 ? static_cast<std::size_t>(layout.offBits)
                                                   : headers + layout.palette.size() + layout.extra.size();
    Bytes out(std::max(headers + layout.palette.size() + layout.extra.size(), rowsAt) + layout.rows.size(), 0);
    if (layout.signature) {
        out[0] = 'B';
        out[1] = 'M';
    }
    PutLe32(out, 2, static_cast<std::uint32_t>(out.size()));
    PutLe32(out, 10,
            static_cast<std::uint32_t>(layout.offBitsField >= 0 ? layout.offBitsField
                                                                : static_cast<std::int64_t>(rowsAt)));
    PutLe32(out, 14, layout.infoSize);
    PutLe32(out, 18, static_cast<std::uint32_t>(layout.width));
    PutLe32(out, 22, static_cast<std::uint32_t>(layout.height));
    PutLe16(out, 26, 1);
    PutLe16(out, 28, layout.bitCount);
    PutLe32(out, 30, layout.compression);
    PutLe32(out, 46, layout.clrUsed);
    std::copy(layout.palette.begin(), layout.palette.end(), out.begin() + static_cast<std::ptrdiff_t>(headers));
    std::copy(layout.extra.begin(), layout.extra.end(),
              out.begin() + static_cast<std::ptrdiff_t>(headers + layout.palette.size()));
    if (rowsAt + layout.rows.size() <= out.size()) {
        std::copy(layout.rows.begin(), layout.rows.end(), out.begin() + static_cast<std::ptrdiff_t>(rowsAt));
    }
    return out;
}

RgbPicture Quadrants(int width, int height)
{
    RgbPicture picture{width, height, Bytes(static_cast<std::size_t>(width) * height * 3)};
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2;
            const bool bottom = y >= height / 2;
            std::uint8_t rgb[3] = {0, 0, 0};
            if (!bottom && !right) {
                rgb[0] = 255;
            } else if (!bottom) {
                rgb[1] = 255;
            } else if (!right) {
                rgb[2] = 255;
            } else {
                rgb[0] = rgb[1] = rgb[2] = 255;
            }
            std::memcpy(picture.pixels.data() + (static_cast<std::size_t>(y) * width + x) * 3, rgb, 3);
        }
    }
    return picture;
}

Bytes EncodeJpeg(const RgbPicture& picture, const JpegOptions& options, const Bytes& app1)
{
    jpeg_compress_struct encoder {};
    jpeg_error_mgr errors {};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(picture.width);
    encoder.image_height = static_cast<JDIMENSION>(picture.height);
    const bool cmyk = options.kind == JpegKind::CmykAdobe || options.kind == JpegKind::CmykPlain ||
                      options.kind == JpegKind::Ycck;
    if (options.kind == JpegKind::Grey) {
        encoder.input_components = 1;
        encoder.in_color_space = JCS_GRAYSCALE;
    } else if (cmyk) {
        encoder.input_components = 4;
        encoder.in_color_space = JCS_CMYK;
    } else {
        encoder.input_components = 3;
        encoder.in_color_space = JCS_RGB;
    }
    jpeg_set_defaults(&encoder);
    if (options.kind == JpegKind::Ycck) {
        jpeg_set_colorspace(&encoder, JCS_YCCK);
    }
    if (options.kind == JpegKind::CmykPlain) {
        encoder.write_Adobe_marker = FALSE;
    }
    jpeg_set_quality(&encoder, options.quality, TRUE);
    if (options.kind == JpegKind::Rgb) {
        encoder.comp_info[0].h_samp_factor = options.horizontalSampling;
        encoder.comp_info[0].v_samp_factor = options.verticalSampling;
    }
    encoder.restart_in_rows = options.restartRows;
    if (options.progressive) {
        jpeg_simple_progression(&encoder);
    }
    jpeg_start_compress(&encoder, TRUE);
    if (!app1.empty()) {
        jpeg_write_marker(&encoder, JPEG_APP0 + 1, app1.data(), static_cast<unsigned>(app1.size()));
    }
    Bytes row(static_cast<std::size_t>(picture.width) * 4);
    while (encoder.next_scanline < encoder.image_height) {
        const int y = static_cast<int>(encoder.next_scanline);
        for (int x = 0; x < picture.width; ++x) {
            const std::uint8_t* p = picture.At(x, y);
            if (options.kind == JpegKind::Grey) {
                row[x] = p[0];
            } else if (cmyk) {
                // Adobe's inverted form stores 255 for "no ink", so the
                // stored values are red, green, blue themselves; the plain
                // form stores the ink amounts.
                const bool inverted = options.kind != JpegKind::CmykPlain;
                for (int c = 0; c < 3; ++c) {
                    row[x * 4 + c] = inverted ? p[c] : static_cast<std::uint8_t>(255 - p[c]);
                }
                row[x * 4 + 3] = inverted ? 255 : 0;
            } else {
                std::memcpy(&row[x * 3], p, 3);
            }
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

Bytes EncodeJpegWithScans(const RgbPicture& picture, int scans)
{
    constexpr int kComponents = 3;
    constexpr int kLastCoefficient = 63;
    if (scans < 1 + kComponents || scans > 1 + kComponents * kLastCoefficient) {
        throw std::runtime_error("no scan script of that length");
    }
    std::vector<jpeg_scan_info> script;
    jpeg_scan_info dc {};
    dc.comps_in_scan = kComponents;
    for (int c = 0; c < kComponents; ++c) {
        dc.component_index[c] = c;
    }
    script.push_back(dc);
    const int acScans = scans - 1;
    for (int c = 0; c < kComponents; ++c) {
        const int bands = acScans / kComponents + (c < acScans % kComponents ? 1 : 0);
        for (int band = 0; band < bands; ++band) {
            jpeg_scan_info ac {};
            ac.comps_in_scan = 1;
            ac.component_index[0] = c;
            ac.Ss = 1 + band;
            ac.Se = band == bands - 1 ? kLastCoefficient : 1 + band;
            script.push_back(ac);
        }
    }
    jpeg_compress_struct encoder {};
    jpeg_error_mgr errors {};
    encoder.err = jpeg_std_error(&errors);
    jpeg_create_compress(&encoder);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    jpeg_mem_dest(&encoder, &buffer, &size);
    encoder.image_width = static_cast<JDIMENSION>(picture.width);
    encoder.image_height = static_cast<JDIMENSION>(picture.height);
    encoder.input_components = kComponents;
    encoder.in_color_space = JCS_RGB;
    jpeg_set_defaults(&encoder);
    encoder.scan_info = script.data();
    encoder.num_scans = static_cast<int>(script.size());
    jpeg_start_compress(&encoder, TRUE);
    while (encoder.next_scanline < encoder.image_height) {
        JSAMPROW rows[1] = {const_cast<JSAMPLE*>(picture.At(0, static_cast<int>(encoder.next_scanline)))};
        jpeg_write_scanlines(&encoder, rows, 1);
    }
    jpeg_finish_compress(&encoder);
    Bytes out(buffer, buffer + size);
    jpeg_destroy_compress(&encoder);
    std::free(buffer);
    return out;
}

bool DecodeJpegBare(const Bytes& file, DecodedJpeg& decoded)
{
    jpeg_decompress_struct decoder {};
    jpeg_error_mgr errors {};
    decoder.err = jpeg_std_error(&errors);
    errors.output_message = [](j_common_ptr) {};
    jpeg_create_decompress(&decoder);
    jpeg_mem_src(&decoder, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&decoder, TRUE);
    jpeg_start_decompress(&decoder);
    decoded.width = static_cast<int>(decoder.output_width);
    decoded.height = static_cast<int>(decoder.output_height);
    decoded.components = decoder.output_components;
    const std::size_t rowBytes = static_cast<std::size_t>(decoded.width) * decoded.components;
    decoded.samples.assign(rowBytes * decoded.height, 0);
    while (decoder.output_scanline < decoder.output_height) {
        JSAMPROW rows[1] = {decoded.samples.data() + rowBytes * decoder.output_scanline};
        jpeg_read_scanlines(&decoder, rows, 1);
    }
    jpeg_finish_decompress(&decoder);
    jpeg_destroy_decompress(&decoder);
    return true;
}

Bytes EncodePng(const PngLayout& layout)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    Bytes out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        throw std::runtime_error("libpng could not write the fixture");
    }
    png_set_write_fn(
        png, &out,
        [](png_structp p, png_bytep data, png_size_t length) {
            auto* target = static_cast<Bytes*>(png_get_io_ptr(p));
            target->insert(target->end(), data, data + length);
        },
        nullptr);
    png_set_IHDR(png, info, static_cast<png_uint_32>(layout.width), static_cast<png_uint_32>(layout.height),
                 layout.bitDepth, layout.colourType, layout.interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> palette;
    for (std::size_t i = 0; i + 2 < layout.palette.size(); i += 3) {
        palette.push_back(png_color{layout.palette[i], layout.palette[i + 1], layout.palette[i + 2]});
    }
    if (!palette.empty()) {
        png_set_PLTE(png, info, palette.data(), static_cast<int>(palette.size()));
    }
    if (!layout.transparency.empty()) {
        png_set_tRNS(png, info, layout.transparency.data(), static_cast<int>(layout.transparency.size()), nullptr);
    }
    png_write_info(png, info);
    std::vector<Bytes> rows = layout.rows;
    std::vector<png_bytep> table;
    for (Bytes& row : rows) {
        table.push_back(row.data());
    }
    png_write_image(png, table.data());
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return out;
}

Bytes AssemblePng(const std::vector<PngChunk>& chunks)
{
    Bytes out = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    const auto put32 = [&out](std::uint32_t value) {
        for (int shift = 24; shift >= 0; shift -= 8) {
            out.push_back(static_cast<std::uint8_t>(value >> shift));
        }
    };
    for (const PngChunk& chunk : chunks) {
        put32(static_cast<std::uint32_t>(chunk.data.size()));
        const std::size_t typeAt = out.size();
        out.insert(out.end(), chunk.type.begin(), chunk.type.end());
        out.insert(out.end(), chunk.data.begin(), chunk.data.end());
        put32(static_cast<std::uint32_t>(
            crc32(0, out.data() + typeAt, static_cast<uInt>(chunk.type.size() + chunk.data.size()))));
    }
    return out;
}

Bytes PngHeader(std::uint32_t width, std::uint32_t height, int bitDepth, int colourType)
{
    Bytes header(13, 0);
    for (int i = 0; i < 4; ++i) {
        header[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        header[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    header[8] = static_cast<std::uint8_t>(bitDepth);
    header[9] = static_cast<std::uint8_t>(colourType);
    return header;
}

Bytes Deflate(const Bytes& raw)
{
    uLongf size = compressBound(static_cast<uLong>(raw.size()));
    Bytes out(size);
    if (compress2(out.data(), &size, raw.data(), static_cast<uLong>(raw.size()), Z_BEST_COMPRESSION) != Z_OK) {
        throw std::runtime_error("zlib could not compress the fixture");
    }
    out.resize(size);
    return out;
}

Bytes ZeroImageData(std::uint32_t rowBytes, std::uint32_t height)
{
    return Deflate(Bytes(static_cast<std::size_t>(rowBytes + 1) * height, 0));
}

Bytes WithJpegSize(Bytes file, std::uint16_t width, std::uint16_t height)
{
    // Markers from the start of image on: each is FF, a code and a 16-bit
    // big-endian length that counts itself.
    std::size_t at = 2;
    while (at + 9 <= file.size() && file[at] == 0xFF) {
        const std::uint8_t code = file[at + 1];
        const std::size_t length = static_cast<std::size_t>(file[at + 2]) << 8 | file[at + 3];
        if (code >= 0xC0 && code <= 0xC2) {
            file[at + 5] = static_cast<std::uint8_t>(height >> 8);
            file[at + 6] = static_cast<std::uint8_t>(height);
            file[at + 7] = static_cast<std::uint8_t>(width >> 8);
            file[at + 8] = static_cast<std::uint8_t>(width);
            return file;
        }
        at += 2 + length;
    }
    throw std::runtime_error("the fixture has no frame header");
}

Bytes ExifWithOrientation(std::uint16_t orientation, bool bigEndian)
{
    Bytes data = {'E', 'x', 'i', 'f', 0, 0};
    const auto put16 = [&](std::uint16_t v) {
        if (bigEndian) {
            data.push_back(static_cast<std::uint8_t>(v >> 8));
            data.push_back(static_cast<std::uint8_t>(v));
        } else {
            data.push_back(static_cast<std::uint8_t>(v));
            data.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    const auto put32 = [&](std::uint32_t v) {
        if (bigEndian) {
            put16(static_cast<std::uint16_t>(v >> 16));
            put16(static_cast<std::uint16_t>(v));
        } else {
            put16(static_cast<std::uint16_t>(v));
            put16(static_cast<std::uint16_t>(v >> 16));
        }
    };
    data.push_back(bigEndian ? 'M' : 'I');
    data.push_back(bigEndian ? 'M' : 'I');
    put16(42);
    put32(8);       // IFD0 right after the header
    put16(1);       // one entry
    put16(0x0112);  // Orientation
    put16(3);       // SHORT
    put32(1);       // one value
    put16(orientation);
    put16(0);       // the rest of the 4-byte value field
    put32(0);       // no next IFD
    return data;
}
