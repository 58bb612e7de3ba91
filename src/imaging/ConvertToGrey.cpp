// Channel averaging, row by row over the row addresses of both images.
#include "imaging/ConvertToGrey.h"

#include "imaging/ColorImage.h"
#include "imaging/GreyRows.h"
#include "imaging/GreyRowsLoop.h"
#include "support/CpuFeatures.h"

#include <cstdint>

void GreyRowPortable(const std::uint8_t* bgr, std::uint8_t* grey, std::int32_t width)
{
    GreyRowLoop(bgr, grey, width);
}

GreyRow GreyRowFor(const CpuFeatures& features)
{
    return features.Has(InstructionSet::Ssse3) ? GreyRowSsse3 : GreyRowPortable;
}

GreyRow BestGreyRow()
{
    static const GreyRow best = GreyRowFor(CpuFeaturesInUse());
    return best;
}

int ConvertToGrey(ColorImage& grey, const ColorImage& source)
{
    // Creating grey would discard the source's pixels while they are read.
    if (&grey == &source || source.Depth() != 24) {
        return 0;
    }
    const std::int32_t width = source.Width();
    const std::int32_t height = source.Height();
    if (!grey.Create(width, height, 8)) {
        return 0;
    }
    const GreyRow row = BestGreyRow();
    for (std::int32_t y = 0; y < height; ++y) {
        row(source.RowAddress(y), grey.RowAddress(y), width);
    }
    return 1;
}
