// The readers module: the HEIF, AVIF and JPEG XL readers behind the one
// symbol it exports.
#include "imagefiles/PhotoReaders.h"
#include "imagefiles/ReaderTable.h"

extern "C" __attribute__((visibility("default"))) const PhotoReaderTable* MosairaReaderTable()
{
    static const PhotoReaderTable table{LoadHeif, ReadHeifSize, LoadAvif, ReadAvifSize, LoadJxl, ReadJxlSize};
    return &table;
}
