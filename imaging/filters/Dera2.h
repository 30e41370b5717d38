// Software dust and scratch removal over the final scan, band by band, with one of three
// methods chosen by the parameter file: a plain copy, the photo method (a short run of pixels
// after an abrupt change is replaced by the median of a uniform neighbourhood) or the text
// method (an isolated darkest or brightest spot on a flat background is repainted with the
// neighbourhood's median). Lines near the end of a band are carried over to the next call.
#pragma once

#include <cstdint>

struct tagDERA2_IMAGE_INFO {
    uint32_t width = 0;
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    uint32_t xOrigin = 0;
    uint32_t yOrigin = 0xFFFFFFFFu; // set by the library
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint16_t bitsPerPixel = 0; // 8, 16 (gray), 24, 48 (colour)
    uint16_t flags = 0;        // bit 0 first band, bit 1 last band
};

inline constexpr uint16_t kDera2FirstBand = 1;
inline constexpr uint16_t kDera2LastBand = 2;

struct tagDERA2_PARAM {
    uint8_t method = 0; // 0 copy, 1 photo, 2 text
    // Photo method.
    uint8_t nearDistance = 0;
    uint8_t farDistance = 0;
    uint16_t startThreshold = 0;
    uint8_t redBand = 0, greenBand = 0, blueBand = 0;
    uint8_t uniformity = 0;
    double photoRadius = 0;
    uint8_t medianThreshold = 0;
    double gammaRatio = 0;
    // Text method: contrast, background width, keep width, percentage.
    double textRadius = 0;
    uint8_t bright[4] = {};
    uint8_t dark[4] = {};
    uint32_t timeStamp = 0;
    uint32_t bandHeight = 0;
};

enum Dera2Result : int {
    kDera2OK = 0,
    kDera2BadWidth = 16,
    kDera2BadBytesPerLine = 17,
    kDera2BadLines = 18,
    kDera2BadXOrigin = 19,
    kDera2BadYOrigin = 20,
    kDera2UnknownResolution = 21,
    kDera2ResolutionsDiffer = 23,
    kDera2BadBits = 24,
    kDera2BadFlags = 25,
    kDera2BadLevel = 32,
    kDera2BadDocument = 48,
    kDera2NoMemory = 224,
    kDera2BadCall = 240,
};

int Dera2Param(tagDERA2_PARAM* record, uint32_t resolution, uint16_t level, uint16_t documentCode,
               const char* productId, const void* paramFile, uint32_t paramSize);
int Dera2BandHeight(uint32_t* height, uint32_t xResolution, uint32_t yResolution, uint16_t level,
                    uint16_t documentCode, const char* productId, const void* paramFile,
                    uint32_t paramSize);

// The destination buffer holds (band lines + band height) lines of the band's length.
int Dera2Execute(tagDERA2_IMAGE_INFO* dest, void* destBuffer, tagDERA2_IMAGE_INFO* src,
                 const void* srcBuffer, uint16_t level, uint16_t documentCode,
                 const char* productId, const void* paramFile, uint32_t paramSize);
int Dera2Cancel();
