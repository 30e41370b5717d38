// The image a source announces and the strips of its memory transfer, checked before use.
//
// The source's image info and every strip it fills are outside data: the shape must be one
// fvscan can write, and each strip must continue the image where the last one ended, span its
// whole width and lie inside the buffer the host lent. Rows leave in order, one at a time, so
// memory stays one buffer whatever the image's size.
#pragma once

#include "twain/TWAIN.h"

#include <cstdint>
#include <functional>

namespace fv::scan {

struct ImageShape {
    uint32_t width = 0;
    uint32_t length = 0;
    uint16_t samplesPerPixel = 0; // 1 or 3
    uint16_t bitsPerSample = 0;   // 1 (one sample), 8 or 16
    double xResolution = 0;       // dots per inch
    double yResolution = 0;
    uint64_t rowBytes = 0; // packed, rows padded to whole bytes
};

// The shape of the image info, or ScanError (kTransferError) for one fvscan cannot take.
ImageShape ShapeFromImageInfo(const TW_IMAGEINFO& info);

class StripAssembler {
public:
    using RowSink = std::function<void(const uint8_t* row, uint32_t y)>;

    // `invert` flips every bit (sources whose zero is white).
    StripAssembler(const ImageShape& shape, RowSink sink, bool invert = false);

    // Takes one strip: its header as the source filled it, the buffer lent and its size.
    // Throws ScanError (kTransferError) for a strip out of order or that does not fit.
    void Take(const TW_IMAGEMEMXFER& strip, const uint8_t* buffer, uint64_t bufferSize);

    uint32_t RowsDone() const { return mRowsDone; }
    bool Complete() const { return mRowsDone == mShape.length; }

private:
    ImageShape mShape;
    RowSink mSink;
    bool mInvert;
    uint32_t mRowsDone = 0;
};

} // namespace fv::scan
