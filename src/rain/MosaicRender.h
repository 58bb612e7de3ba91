// The headless renderer's engine: one photo turned into the mosaic the
// saver shows once every cell is revealed (with the one shimmer round of
// the tick in which the reveal ends), written as a PNG. It draws the same
// random numbers in the same order as the reveal cycle and gives the same
// picture, but holds no colour canvas: the photo's rows go straight into
// the grey canvas, the cells are matched on the worker threads
// (support/WorkerThreads.h), and each band of the picture's rows is drawn
// from the cells' picks and packed for the PNG file as soon as the rows of
// cells it shows are matched.
#pragma once

#include "imagefiles/PngWriter.h"
#include "rain/TextStamping.h"

#include <cstdint>
#include <cstdio>
#include <memory>

struct MosaicRequest {
    const char* sjisPath = nullptr;
    int width = 0;
    int height = 0;
    std::uint32_t seed = 1;
    // The photo upright and scaled down to the window, as --fit shows it.
    bool fit = false;
    const char* stampFace = kGothicFace;
    // How the picture's rows are packed as they are drawn.
    PngPacking packing;
};

enum class MosaicOutcome { Written, PhotoUnreadable, NoMemory, WriteFailed };

struct Mosaic;

class MosaicPicture {
public:
    MosaicPicture();
    ~MosaicPicture();
    MosaicPicture(const MosaicPicture&) = delete;
    MosaicPicture& operator=(const MosaicPicture&) = delete;

    // Loads the photo, matches every cell and makes every pick: Written
    // when the picture is ready to be written.
    MosaicOutcome Prepare(const MosaicRequest& request);
    // Writes the prepared picture to the stream as a palette PNG, its rows
    // as they were packed while it was prepared: 1 when all of it was
    // written.
    int Write(std::FILE* output) const;
    // The same with every row drawn and packed anew, as the packing asks
    // (to compare packings).
    int WritePackedAnew(std::FILE* output, const PngPacking& packing) const;

private:
    MosaicOutcome PrepareOrThrow(const MosaicRequest& request);

    std::unique_ptr<Mosaic> mosaic_;
};
