// HEIF, AVIF and JPEG XL in the program on Linux, through the readers
// module (ReaderTable.h), loaded the first time a file of one of those
// formats is read. Without the module those formats have no decoder: the
// readers fail on every file and the ...DecoderPresent functions say so,
// as on Windows where the system lacks the codec.
#include "imagefiles/PhotoReaders.h"
#include "imagefiles/ReaderTable.h"
#include "imaging/ColorImage.h"
#include "platform/linux/ProgramModules.h"

namespace {

const PhotoReaderTable* Table()
{
    static const PhotoReaderTable* table = [] () -> const PhotoReaderTable* {
        using Entry = const PhotoReaderTable* (*)();
        auto entry = reinterpret_cast<Entry>(ProgramModuleEntry(kReaderModuleName, kReaderTableSymbol));
        return entry != nullptr ? entry() : nullptr;
    }();
    return table;
}

// What a reader gives for a file it cannot decode.
int NoPicture(ColorImage& image, int& orientation)
{
    image.Empty();
    orientation = 1;
    return 0;
}

}  // namespace

int LoadHeif(std::FILE* file, ColorImage& image, int& orientation)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->loadHeif(file, image, orientation) : NoPicture(image, orientation);
}

int ReadHeifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->readHeifSize(file, width, height) : 0;
}

bool HeifDecoderPresent()
{
    return Table() != nullptr;
}

int LoadAvif(std::FILE* file, ColorImage& image, int& orientation)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->loadAvif(file, image, orientation) : NoPicture(image, orientation);
}

int ReadAvifSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->readAvifSize(file, width, height) : 0;
}

bool AvifDecoderPresent()
{
    return Table() != nullptr;
}

int LoadJxl(std::FILE* file, ColorImage& image, int& orientation)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->loadJxl(file, image, orientation) : NoPicture(image, orientation);
}

int ReadJxlSize(std::FILE* file, std::int32_t& width, std::int32_t& height)
{
    const PhotoReaderTable* table = Table();
    return table != nullptr ? table->readJxlSize(file, width, height) : 0;
}

bool JxlDecoderPresent()
{
    return Table() != nullptr;
}
