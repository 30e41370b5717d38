/*
 * Turns a source's announced image and its memory strips into a plain sequence of packed rows.
 * ShapeFromImageInfo comes first: it bounds the dimensions, checks that the sample layout agrees
 * with itself and works out the packed row size. Take then measures each strip against that shape
 * and hands its rows to the sink, with mRowsDone as both the next row's number and the offset the
 * next strip must start at. Whatever does not fit ends in a ScanError with kTransferError.
 */
#include "StripAssembler.h"

#include "ExitStatus.h"

#include <string>
#include <vector>

namespace fv::scan {

namespace {

// Far beyond any scan (a whole glass at 9600 dpi), small enough that sizes stay exact.
constexpr int32_t kMaxDimension = 1 << 20;

[[noreturn]] void Refuse(const std::string& what) {
    throw ScanError(ExitCode::kTransferError, what);
}

// Frac counts 65536ths: Whole 300 with Frac 32768 gives 300.5.
double Fix32ToDouble(const TW_FIX32& value) {
    return value.Whole + value.Frac / 65536.0;
}

} // namespace

ImageShape ShapeFromImageInfo(const TW_IMAGEINFO& info) {
    // The lower bound also refuses the -1 by which a TWAIN source says the size is not known yet,
    // and makes the casts to unsigned below exact.
    if (info.ImageWidth <= 0 || info.ImageWidth > kMaxDimension)
        Refuse("the source announced an image width of " + std::to_string(info.ImageWidth));
    if (info.ImageLength <= 0 || info.ImageLength > kMaxDimension)
        Refuse("the source announced an image length of " + std::to_string(info.ImageLength));
    if (info.Compression != TWCP_NONE)
        Refuse("the source announced compressed image data");
    if (info.Planar)
        Refuse("the source announced planar image data");
    ImageShape shape;
    shape.width = static_cast<uint32_t>(info.ImageWidth);
    shape.length = static_cast<uint32_t>(info.ImageLength);
    const int16_t bits = info.BitsPerSample[0];
    switch (info.PixelType) {
    case TWPT_BW:
        if (info.SamplesPerPixel != 1 || bits != 1)
            Refuse("the source announced black-and-white data that is not 1 bit a pixel");
        break;
    case TWPT_GRAY:
        if (info.SamplesPerPixel != 1 || (bits != 8 && bits != 16))
            Refuse("the source announced gray data of " + std::to_string(bits) + " bits");
        break;
    case TWPT_RGB:
        if (info.SamplesPerPixel != 3 || (bits != 8 && bits != 16) ||
            info.BitsPerSample[1] != bits || info.BitsPerSample[2] != bits)
            Refuse("the source announced colour data fvscan cannot write");
        break;
    default:
        Refuse("the source announced pixel type " + std::to_string(info.PixelType));
    }
    // The row size below is taken from BitsPerPixel, so it has to agree with the samples: RGB at 8
    // bits must say 24.
    if (info.BitsPerPixel != info.SamplesPerPixel * bits)
        Refuse("the source's bits a pixel do not match its samples");
    shape.samplesPerPixel = static_cast<uint16_t>(info.SamplesPerPixel);
    shape.bitsPerSample = static_cast<uint16_t>(bits);
    shape.xResolution = Fix32ToDouble(info.XResolution);
    shape.yResolution = Fix32ToDouble(info.YResolution);
    if (!(shape.xResolution > 0) || !(shape.yResolution > 0))
        Refuse("the source announced no resolution");
    // Rounds up to whole bytes: 10 pixels of 1 bit take (10 + 7) / 8 = 2 bytes, 100 pixels of 24
    // bits take 300.
    shape.rowBytes = (uint64_t(shape.width) * uint64_t(info.BitsPerPixel) + 7) / 8;
    return shape;
}

StripAssembler::StripAssembler(const ImageShape& shape, RowSink sink, bool invert)
    : mShape(shape), mSink(std::move(sink)), mInvert(invert) {}

void StripAssembler::Take(const TW_IMAGEMEMXFER& strip, const uint8_t* buffer,
                          uint64_t bufferSize) {
    if (strip.Compression != TWCP_NONE)
        Refuse("the source sent a compressed strip");
    // An empty strip returns before its offsets and columns are looked at, and leaves mRowsDone as
    // it was.
    if (strip.Rows == 0) {
        if (strip.BytesWritten != 0)
            Refuse("the source sent data in a strip of no rows");
        return;
    }
    if (strip.XOffset != 0 || strip.Columns != mShape.width)
        Refuse("the source sent a strip that does not span the image's width");
    if (strip.YOffset != mRowsDone)
        Refuse("the source sent rows " + std::to_string(strip.YOffset) + " onwards after " +
               std::to_string(mRowsDone) + " rows: strips out of order");
    // Added in 64 bits, so a huge Rows cannot wrap round to a small sum and pass.
    if (uint64_t(strip.YOffset) + strip.Rows > mShape.length)
        Refuse("the source sent rows beyond the image's length");
    if (strip.BytesPerRow < mShape.rowBytes)
        Refuse("the source sent rows shorter than the image's width");
    // The last row may come without its padding: 3 rows of 100 bytes, 104 apart, need 104 * 2 +
    // 100 = 308 bytes. Rows is at least 1 here, so the subtraction cannot wrap.
    const uint64_t needed = uint64_t(strip.BytesPerRow) * (strip.Rows - 1) + mShape.rowBytes;
    if (needed > strip.BytesWritten || strip.BytesWritten > bufferSize || !buffer)
        Refuse("the source's strip does not match the data it wrote into the buffer");
    // One row's worth, overwritten for each row, so the sink must use or copy a row before it
    // returns.
    std::vector<uint8_t> flipped(mInvert ? mShape.rowBytes : 0);
    for (uint32_t r = 0; r < strip.Rows; ++r) {
        const uint8_t* row = buffer + uint64_t(r) * strip.BytesPerRow;
        if (mInvert) {
            for (uint64_t i = 0; i < mShape.rowBytes; ++i)
                flipped[i] = static_cast<uint8_t>(~row[i]);
            row = flipped.data();
        }
        mSink(row, mRowsDone);
        ++mRowsDone;
    }
}

} // namespace fv::scan
