// HEIF, AVIF and JPEG XL on Windows, through the Windows Imaging Component:
// the system's own codecs (the HEIF, AV1 and JPEG XL extensions) where they
// are installed, and a clean failure where they are not. The file is read
// whole into memory and handed to the format's decoder as a WIC stream, so
// that the decoder never sees the C stream; frame 0 is converted to 32-bit
// premultiplied BGRA (a transparent pixel over black is then its blue,
// green and red samples) or, failing that, to 24-bit BGR, and copied into
// the 24-bit image a band of rows at a time.
//
// COM is started for the calling thread on its first use of a reader, as
// an apartment of its own (WIC's objects work in any apartment), and ended
// when the thread ends. The factory and the decoders come from
// windowscodecs.dll through COM: the program itself imports only ole32.
#include "imagefiles/win32/WicReader.h"

#include "imagefiles/PhotoReaders.h"
#include "imagefiles/PictureLimits.h"
#include "imaging/ColorImage.h"
#include "platform/FileAccess.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <memory>
#include <new>
#include <string>

#include <windows.h>
#include <wincodec.h>

namespace {

// The largest file the readers take into memory: more than the 192 MB of
// samples of the largest picture the readers accept, which a compressed
// file of it does not reach.
constexpr std::int64_t kMaxFileBytes = 256LL * 1024 * 1024;
// The bytes of converted pixels copied at once.
constexpr std::uint64_t kBandBytes = 4 * 1024 * 1024;

// The JPEG XL container, which the MinGW headers do not define yet; its
// value as Windows' wincodec.h gives it.
constexpr GUID kContainerFormatJpegXl = {0xfec14e3f, 0x427a, 0x4736, {0xaa, 0xe6, 0x27, 0xed, 0x84, 0xf6, 0x93, 0x22}};

// How a format's decoder is found among the system's decoders: by its
// container format, or, for AVIF, which Windows' headers give no container
// format of its own, by the file extension the decoder claims (".avif").
struct WicFormat {
    const GUID* container;
    const wchar_t* extension;
};
constexpr WicFormat kHeif {&GUID_ContainerFormatHeif, nullptr};
constexpr WicFormat kAvif {nullptr, L".avif"};
constexpr WicFormat kJxl {&kContainerFormatJpegXl, nullptr};

// A COM interface pointer released when it goes.
template <typename T>
class ComRef {
public:
    ComRef() = default;
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;
    ~ComRef()
    {
        if (pointer_ != nullptr) {
            pointer_->Release();
        }
    }
    T* operator->() const { return pointer_; }
    T* Get() const { return pointer_; }
    T** Out() { return &pointer_; }

private:
    T* pointer_ = nullptr;
};

// COM for the calling thread, from its first reader call to its end. A
// thread already in COM (in either kind of apartment) uses it as it is.
class ComApartment {
public:
    ComApartment() : started_(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
    ~ComApartment()
    {
        if (SUCCEEDED(started_)) {
            CoUninitialize();
        }
    }
    bool Usable() const { return SUCCEEDED(started_) || started_ == RPC_E_CHANGED_MODE; }

private:
    HRESULT started_;
};

bool ThreadHasCom()
{
    thread_local ComApartment apartment;
    return apartment.Usable();
}

bool CreateFactory(ComRef<IWICImagingFactory>& factory)
{
    return ThreadHasCom() && SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                                        IID_IWICImagingFactory,
                                                        reinterpret_cast<void**>(factory.Out())));
}

// Whether ".ext" is one of a decoder's extensions: a list such as
// ".heic,.heif,.avif", with commas on Windows and semicolons under Wine.
bool ClaimsExtension(IWICBitmapDecoderInfo* info, const wchar_t* extension)
{
    UINT length = 0;
    if (FAILED(info->GetFileExtensions(0, nullptr, &length)) || length == 0 || length > 4096) {
        return false;
    }
    std::wstring list(length, L'\0');
    if (FAILED(info->GetFileExtensions(length, list.data(), &length))) {
        return false;
    }
    list.resize(std::wcslen(list.c_str()));
    const std::size_t size = std::wcslen(extension);
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find_first_of(L",;", start);
        if (end == std::wstring::npos) {
            end = list.size();
        }
        if (end - start == size && _wcsnicmp(list.c_str() + start, extension, size) == 0) {
            return true;
        }
        start = end + 1;
    }
    return false;
}

// The information of the system's decoder for the format; false when the
// system has none.
bool FindDecoder(IWICImagingFactory* factory, const WicFormat& format, ComRef<IWICBitmapDecoderInfo>& found)
{
    ComRef<IEnumUnknown> decoders;
    if (FAILED(factory->CreateComponentEnumerator(WICDecoder, WICComponentEnumerateDefault, decoders.Out()))) {
        return false;
    }
    for (;;) {
        ComRef<IUnknown> component;
        ULONG fetched = 0;
        if (decoders->Next(1, component.Out(), &fetched) != S_OK || fetched != 1) {
            return false;
        }
        ComRef<IWICBitmapDecoderInfo> info;
        if (FAILED(component->QueryInterface(IID_IWICBitmapDecoderInfo, reinterpret_cast<void**>(info.Out())))) {
            continue;
        }
        bool matches = false;
        if (format.container != nullptr) {
            GUID container {};
            matches = SUCCEEDED(info->GetContainerFormat(&container)) && IsEqualGUID(container, *format.container);
        } else {
            matches = ClaimsExtension(info.Get(), format.extension);
        }
        if (matches) {
            *found.Out() = info.Get();
            info->AddRef();
            return true;
        }
    }
}

bool DecoderPresent(const WicFormat& format)
{
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICBitmapDecoderInfo> info;
    return CreateFactory(factory) && FindDecoder(factory.Get(), format, info);
}

// The whole file, from its start; empty bytes (count 0) when it is empty,
// above kMaxFileBytes, unreadable, or when its size cannot be told.
struct FileBytes {
    std::unique_ptr<std::uint8_t[]> data;
    std::size_t count = 0;
};

bool ReadWholeFile(std::FILE* file, FileBytes& bytes)
{
    const std::int64_t size = file != nullptr ? OpenFileSize(file) : -1;
    if (size < 1 || size > kMaxFileBytes) {
        return false;
    }
    bytes.data.reset(new (std::nothrow) std::uint8_t[static_cast<std::size_t>(size)]);
    if (bytes.data == nullptr || std::fseek(file, 0, SEEK_SET) != 0) {
        return false;
    }
    bytes.count = std::fread(bytes.data.get(), 1, static_cast<std::size_t>(size), file);
    return bytes.count == static_cast<std::size_t>(size);
}

// Frame 0 of the file through the format's decoder, with the factory that
// made it and its size; false when the system has no decoder for the
// format or the decoder refuses the file. stream and decoder hold what the
// frame reads from.
struct OpenedFrame {
    FileBytes bytes;
    ComRef<IWICImagingFactory> factory;
    ComRef<IWICStream> stream;
    ComRef<IWICBitmapDecoder> decoder;
    ComRef<IWICBitmapFrameDecode> frame;
    UINT width = 0;
    UINT height = 0;
};

bool OpenFrame(std::FILE* file, const WicFormat& format, OpenedFrame& opened)
{
    ComRef<IWICBitmapDecoderInfo> info;
    UINT frames = 0;
    return ReadWholeFile(file, opened.bytes) && CreateFactory(opened.factory) &&
           FindDecoder(opened.factory.Get(), format, info) &&
           SUCCEEDED(opened.factory->CreateStream(opened.stream.Out())) &&
           SUCCEEDED(opened.stream->InitializeFromMemory(opened.bytes.data.get(),
                                                        static_cast<DWORD>(opened.bytes.count))) &&
           SUCCEEDED(info->CreateInstance(opened.decoder.Out())) &&
           SUCCEEDED(opened.decoder->Initialize(opened.stream.Get(), WICDecodeMetadataCacheOnDemand)) &&
           SUCCEEDED(opened.decoder->GetFrameCount(&frames)) && frames >= 1 &&
           SUCCEEDED(opened.decoder->GetFrame(0, opened.frame.Out())) &&
           SUCCEEDED(opened.frame->GetSize(&opened.width, &opened.height));
}

// The frame converted to 32-bit premultiplied BGRA, or else to 24-bit
// BGR; bytesPerPixel gets 4 or 3.
bool ConvertFrame(OpenedFrame& opened, ComRef<IWICFormatConverter>& converter, int& bytesPerPixel)
{
    if (FAILED(opened.factory->CreateFormatConverter(converter.Out()))) {
        return false;
    }
    const struct {
        const GUID* pixelFormat;
        int bytes;
    } targets[] = {{&GUID_WICPixelFormat32bppPBGRA, 4}, {&GUID_WICPixelFormat24bppBGR, 3}};
    for (const auto& target : targets) {
        if (SUCCEEDED(converter->Initialize(opened.frame.Get(), *target.pixelFormat, WICBitmapDitherTypeNone, nullptr,
                                            0.0, WICBitmapPaletteTypeCustom))) {
            bytesPerPixel = target.bytes;
            return true;
        }
    }
    return false;
}

int DecodeFrame(std::FILE* file, const WicFormat& format, ColorImage& image)
{
    OpenedFrame opened;
    if (!OpenFrame(file, format, opened) || !PictureSizeAllowed(opened.width, opened.height)) {
        return 0;
    }
    ComRef<IWICFormatConverter> converter;
    int bytesPerPixel = 0;
    if (!ConvertFrame(opened, converter, bytesPerPixel)) {
        return 0;
    }
    const auto width = static_cast<std::int32_t>(opened.width);
    const auto height = static_cast<std::int32_t>(opened.height);
    const std::uint64_t rowBytes = static_cast<std::uint64_t>(width) * bytesPerPixel;
    const auto bandRows = static_cast<std::int32_t>(std::clamp<std::uint64_t>(kBandBytes / rowBytes, 1, height));
    std::unique_ptr<std::uint8_t[]> band(new (std::nothrow) std::uint8_t[rowBytes * bandRows]);
    if (band == nullptr || !image.Create(width, height, 24)) {
        return 0;
    }
    for (std::int32_t top = 0; top < height; top += bandRows) {
        const std::int32_t rows = std::min(bandRows, height - top);
        const WICRect rect {0, top, width, rows};
        if (FAILED(converter->CopyPixels(&rect, static_cast<UINT>(rowBytes), static_cast<UINT>(rowBytes * rows),
                                         band.get()))) {
            return 0;
        }
        for (std::int32_t y = 0; y < rows; ++y) {
            const std::uint8_t* in = band.get() + rowBytes * y;
            std::uint8_t* out = image.RowAddress(top + y);
            if (bytesPerPixel == 3) {
                std::memcpy(out, in, static_cast<std::size_t>(rowBytes));
                continue;
            }
            for (std::int32_t x = 0; x < width; ++x, in += 4, out += 3) {
                out[0] = in[0];
                out[1] = in[1];
                out[2] = in[2];
            }
        }
    }
    return 1;
}

int LoadWic(std::FILE* file, const WicFormat& format, ColorImage& image, int& orientation)
{
    // The decoders apply the rotation and mirroring the file records.
    orientation = 1;
    const int result = DecodeFrame(file, format, image);
    if (result == 0) {
        image.Empty();
    }
    return result;
}

int ReadWicSize(std::FILE* file, const WicFormat& format, std::int32_t& width, std::int32_t& height)
{
    OpenedFrame opened;
    if (!OpenFrame(file, format, opened) || opened.width < 1 || opened.height < 1 ||
        opened.width > static_cast<UINT>(INT32_MAX) || opened.height > static_cast<UINT>(INT32_MAX)) {
        return 0;
    }
    width = static_cast<std::int32_t>(opened.width);
    height = static_cast<std::int32_t>(opened.height);
    return 1;
}

}  // namespace

int LoadWicContainer(std::FILE* file, const GUID& container, ColorImage& image)
{
    const WicFormat format {&container, nullptr};
    int orientation = 1;
    return LoadWic(file, format, image, orientation);
}

bool WicDecoderClaims(const wchar_t* extension)
{
    return extension != nullptr && extension[0] != L'\0' && DecoderPresent(WicFormat {nullptr, extension});
}

int LoadHeif(std::FILE* file, ColorImage& image, int& orientation)
{
    return LoadWic(file, kHeif, image, orientation);
}

int ReadHeifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    return ReadWicSize(file, kHeif, width, height);
}

bool HeifDecoderPresent()
{
    return DecoderPresent(kHeif);
}

int LoadAvif(std::FILE* file, ColorImage& image, int& orientation)
{
    return LoadWic(file, kAvif, image, orientation);
}

int ReadAvifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    return ReadWicSize(file, kAvif, width, height);
}

bool AvifDecoderPresent()
{
    return WicDecoderClaims(kAvif.extension);
}

int LoadJxl(std::FILE* file, ColorImage& image, int& orientation)
{
    return LoadWic(file, kJxl, image, orientation);
}

int ReadJxlSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    return ReadWicSize(file, kJxl, width, height);
}

bool JxlDecoderPresent()
{
    return DecoderPresent(kJxl);
}
