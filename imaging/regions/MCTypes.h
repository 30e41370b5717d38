// Records of the multi-crop library: the image description, points, found pictures, the
// search result, the trimming rectangle and the pixel types the library reads and writes.
#pragma once

#include <cstdint>

struct MC_IMAGE_INFO {
    uint16_t width;
    uint16_t height;
    uint16_t xResolution;
    uint16_t yResolution;
    uint16_t rowBytes;
    uint16_t bitsPerPixel; // 8 (gray) or 24 (red, green, blue)
    uint16_t originX;      // left of the image on the scan area, in picture-corner units
    uint16_t originY;
};

struct MC_POINT {
    int32_t x;
    int32_t y;
    bool operator==(const MC_POINT&) const = default;
};

// Corners clockwise from the top-left.
struct MC_PICTURE_INFO {
    MC_POINT min;
    MC_POINT max;
    MC_POINT corner[4];
    bool operator==(const MC_PICTURE_INFO&) const = default;
};

// Entry 0 is the union of all pictures; entries 1 to count - 1 are the pictures.
struct MC_SEARCH_RESULT {
    uint16_t count;
    MC_PICTURE_INFO picture[16];
};

// Rows top .. bottom - 1 and columns left .. right - 1.
struct MC_RECT {
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

struct Pixel8 {
    uint8_t gray;
};
struct Pixel24 {
    uint8_t red;
    uint8_t green;
    uint8_t blue;
};
struct Pixel48 {
    uint16_t red;
    uint16_t green;
    uint16_t blue;
};
static_assert(sizeof(Pixel8) == 1 && sizeof(Pixel24) == 3 && sizeof(Pixel48) == 6);

// Luminance (3 red + 6 green + blue) / 10, rounded down, in the samples' own range.
inline int32_t CalcLuminance(const Pixel48& p) {
    return (3 * p.red + 6 * p.green + p.blue) / 10;
}
inline int32_t CalcLuminance(const Pixel24& p) {
    return (3 * p.red + 6 * p.green + p.blue) / 10;
}
inline int32_t CalcLuminance(const Pixel8& p) {
    return p.gray;
}

// The library's result codes.
constexpr int kMCNoError = 0;
constexpr int kMCBadDepth = 3;
constexpr int kMCOutOfMemory = 224;
