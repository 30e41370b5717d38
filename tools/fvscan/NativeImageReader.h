// The image of a native transfer: the TIFF file a source hands its Linux host in a handle,
// read from memory with libtiff.
//
// The bytes are outside data: only the images fvscan writes are taken (1-bit, 8- or 16-bit
// gray, 8- or 16-bit RGB, in strips, one plane), their size is bounded, and a damaged file
// gives a ScanError, never a crash.
#pragma once

#include "StripAssembler.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fv::scan {

struct DecodedImage {
    ImageShape shape;
    // Rows of shape.rowBytes bytes, zero black (as the image writers take them), 16-bit
    // samples in this machine's order.
    std::vector<uint8_t> pixels;
};

// The most pixel bytes a native image may have (2 GiB).
constexpr uint64_t kMaxNativeImageBytes = uint64_t(1) << 31;

// Reads the TIFF in [data, data + size); throws ScanError (kTransferError) for anything else,
// or for an image of more than `maxBytes` pixel bytes.
DecodedImage ReadNativeImage(const uint8_t* data, size_t size,
                             uint64_t maxBytes = kMaxNativeImageBytes);

} // namespace fv::scan
