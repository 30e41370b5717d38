// The descriptor of a pixel buffer handed to the pixel operations.
//
// Pixel formats by bits per pixel: 1 bilevel (8 pixels a byte, leftmost in the most significant
// bit, a set bit black); 8 gray byte; 16 gray 16-bit value in host order; 24 R, G, B bytes; 32
// a pad byte then R, G, B bytes (xRGB, as in 32-bit offscreens); 48 R, G, B 16-bit values in
// host order; 128 only for the two-stage 16-bit user gamma: a 48-bit buffer whose three
// components carry one gray value.
#pragma once

#include <cstdint>

struct SImageParam {
    uint32_t bits;
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes; // from the start of one line to the start of the next
    unsigned char* data;
};
