// The flatbed document check: a strip of the glass, scanned quickly at a fixed place, shows
// a fixed pattern (a band of moderate brightness between two dark bands) or not. The device
// layer asks where and how to scan, scans, and hands the image to the check.
#pragma once

#include <cstdint>

// The device type: the row of the product table, 11 for an unknown product.
enum EDevType : uint32_t {
    kDevTypeThisModel = 7,
    kDevTypeUnknown = 11,
};

struct SFBcheckScanArea {
    uint16_t colorMode;       // EColorMode of the check scan
    double millimetres[4];    // left, top, width, height
    uint32_t checkResolution; // dpi
    uint32_t pixels[4];       // left, top, width, height at the check resolution
    uint32_t basicResolution; // dpi
    uint32_t basicPixels[4];  // the same at the basic resolution
};

struct SFBcheckImage {
    uint32_t width;
    uint32_t bytesPerRow;
    uint32_t height;
    uint32_t resolution;
    uint16_t colorMode;
    const uint8_t* pixels; // height rows of bytesPerRow bytes, top row first
};

// Rows of the three strips; each end is exclusive.
struct SFBcheckStrips {
    uint32_t width;
    uint32_t bytesPerRow;
    uint32_t height;
    uint8_t low;
    uint8_t high;
    uint8_t dark;
    uint32_t upperStart, upperEnd;
    uint32_t middleStart, middleEnd;
    uint32_t lowerStart, lowerEnd;
};

// The device type of a product id: the first table row whose id equals it byte for byte
// (padding spaces included, at most 16 bytes); 11 when none does.
EDevType GetDevType(const char* productId);

// input[0] the check resolution, input[1] the device's basic resolution (input[2] and
// input[3], the flatbed size, are not read). Always 0.
int FBCheckCalcScanArea(const char* productId, const uint32_t input[4], SFBcheckScanArea* area);
// *result: 1 pattern found, 0 not found (2 until decided). 1 when the image's colour mode is
// not the check's, else 0.
int FBCheckExecute(const char* productId, const SFBcheckImage* image, uint16_t* result);
// 1 when the strips show the pattern. A strip without rows, or reaching past the image or its
// rows, never does.
int FBcheckFunc(const uint8_t* image, const SFBcheckStrips* strips);

namespace fv::fbcheck {

// Centimetres to pixels; device type 5 reads a resolution of 0 or 66 as 3200 / 48 dpi.
double CmToPixel_(double resolution, double cm, EDevType type);
double ConvertRes_(double value, double fromResolution, double toResolution, EDevType type);

struct SCheckArea {
    double left, top, width, height; // centimetres
};
struct SBorderLines {
    double first, second; // centimetres from the top of the check image
};
struct SThresholds {
    uint8_t low, high, dark;
};

SCheckArea GetCheckScanArea(EDevType type);
uint16_t GetCheckScanColorMode(EDevType type);
SBorderLines GetCheckBorderLine(EDevType type);
SThresholds GetCheckThreshold(EDevType type);

} // namespace fv::fbcheck
