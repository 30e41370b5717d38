// The tone settings of one image, as the tone windows and the scan set-up hold them. Channel
// index 0 is the master curve, 1 to 3 red, green and blue.
#pragma once

#include "toolbox/MacTypes.h"

#include <cstdint>

inline constexpr int kToneChannels = 4;
inline constexpr int kTonePointsPerChannel = 15;

struct SToneParam {
    uint32_t brightness[kToneChannels]; // 0 .. 255, 128 neutral
    uint32_t contrast[kToneChannels];   // 0 .. 255, 128 neutral
    double gamma[kToneChannels];        // 1.0 neutral
    uint32_t black[kToneChannels];      // 0 .. 255 scale
    uint32_t middle[kToneChannels];
    uint32_t white[kToneChannels];
    uint32_t grayBalance[kToneChannels]; // 128 neutral
    // Each channel's input curve: bytes when the curve has at most 256 entries, else unsigned
    // 16-bit values. Must be set before a curve is made.
    const void* curve[kToneChannels];
    // The curve editor's points; carried with the settings, never read by the curve maths.
    uint16_t pointCount[kToneChannels];
    Point points[kToneChannels][kTonePointsPerChannel];
};

// table[i] = i for i < entries.
template <typename T>
void MakeLinearCurve(T* table, uint32_t entries) {
    for (uint32_t i = 0; i < entries; ++i)
        table[i] = static_cast<T>(i);
}
