// A reader of PICT pictures, for fvscan's file transfer and for the tests, written from the
// format's public description and sharing nothing with the recorder: the optional 512-byte
// file header, the picture's size and frame, version 2 opcodes, regions, pixel maps with colour
// tables, and PackBits rows. The image records are painted onto an RGB canvas of the frame's
// size (white to begin with).
//
// It reads outside data: every length and count is checked, and a damaged picture gives an
// error text, never a crash.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fv::pict {

struct PictRect {
    int16_t top = 0, left = 0, bottom = 0, right = 0;
    int32_t Width() const { return int32_t(right) - left; }
    int32_t Height() const { return int32_t(bottom) - top; }
};

// One pixel-image record as stored.
struct PictImageRecord {
    uint16_t opcode = 0;
    size_t offset = 0; // of the opcode, from the start of the picture (its size word)
    int rowBytes = 0;
    int pixelSize = 0;
    int packType = 0;
    PictRect bounds, srcRect, dstRect;
    int16_t mode = 0;
    bool hasMask = false;
};

struct PictPicture {
    uint16_t picSize = 0;
    PictRect frame;
    int version = 0;
    int32_t hRes = 0, vRes = 0; // whole dots per inch from the extended header
    PictRect headerRect;
    std::vector<PictImageRecord> images;
    std::vector<std::vector<uint8_t>> clips; // each Clip record's region, as stored
    // 0xRRGGBB per pixel of the frame, row by row.
    std::vector<uint32_t> pixels;
    uint32_t At(int32_t x, int32_t y) const {
        return pixels[size_t(y) * size_t(frame.Width()) + size_t(x)];
    }
};

struct PictReadOptions {
    bool fileHeader = true; // the data starts with the 512-byte file header
    size_t maxPixels = size_t(1) << 24;
};

// Reads a picture; false with `error` set when it is not a valid one.
bool ReadPict(const uint8_t* data, size_t size, const PictReadOptions& options, PictPicture& out,
              std::string& error);

// Unpacks PackBits data into exactly `expected` bytes; false when the data do not give that.
bool UnpackBitsTo(const uint8_t* data, size_t size, size_t expected, std::vector<uint8_t>& out);

} // namespace fv::pict
