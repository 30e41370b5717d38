// The maker's film-exposure library: from the raw preview of a film frame it computes the
// first-gamma curves that turn the scanner's transmittance values into a positive picture with
// full use of the output range.
//
// Method.
// 1. Sampling. The area of the image record is read once into one histogram per channel of
//    kQXAMBins bins over the 16-bit scale (8-bit samples count as v x 257). In high-quality mode
//    every pixel is read; otherwise a regular grid of at most kQXAMSampleBudget pixels.
// 2. Negative film. The film base (the orange mask of unexposed film) is the brightest thing
//    a negative holds: the base given by the caller (measured by the frame search on the film
//    between the frames) when it is non-zero, else the mean of the brightest tenth of the
//    pixels on the area's border (a ring kQXAMBorderDivisor-th of the shorter side wide, at
//    least 2 pixels), where a frame cut from a strip shows unexposed film; an area cut inside
//    a frame shows none there, and since nothing on a negative is thinner than its base, a
//    measured base is never darker than the area's 99.5 % quantile (its thinnest samples).
//    Each sample becomes a density above the base, D = log10(base / v) (0 at the base). The
//    points come from the film, never from the frame's content: per channel, the black point
//    is the base itself (unexposed film is the scene's black) and the white point the density
//    kQXAMNegativeRange above it, the same for the three dye layers, so that the mask's colour
//    goes and a subject of equal density above the base in every channel (a grey) stays grey.
//    Between them, density is exposure on a log scale with the negative's contrast
//    kQXAMNegativeGamma, so the positive's linear light is
//    L = (10^(D / g) - 1) / (10^(kQXAMNegativeRange / g) - 1).
// 3. Positive film. The transmittance T = v / 65535 is linear light already (the scanner is
//    calibrated to the light through the adapter without film): L = T in every channel.
// 4. Exposure. L is multiplied by the exposure ratio / 100 (kQXAMMinRatio to kQXAMMaxRatio:
//    half to twice the light) and clipped to 0 .. 1; the curve's entry is round(L x 65535).
//    Every curve rises (never falls) with the input for a positive and falls for a negative.
//
// Since nothing of the frame's content but the base sets a curve, a frame gives the same
// curves at every resolution and sampling, with or without dust on it or its neighbours.
//
// Buffers. Both work buffers hold 65536 entries of three interleaved 16-bit values (R, G, B of
// one input value), 0x60000 bytes. B receives the curves for the asked ratio (the first
// gamma); A the same curves at ratio 100 (the automatic exposure), for callers that show
// both.
//
// The exposure record (44 bytes, 22 16-bit words in host order) comes from the driver, which
// keeps its exposure in words 2, 8 to 10 and 18 to 20; the library leaves those and records
// what it measured: words 3 to 5 the per-channel black points and words 14 to 16 the white
// points, as 16-bit input values, words 11 to 13 the film base used (0 for a positive).
#pragma once

#include <cstddef>
#include <cstdint>

// Results of DoAgFunc (callers take the low byte).
enum : int32_t {
    kQXAMNoErr = 0,
    // A null pointer, channels other than 3, bits other than 8 or 16, an empty area or one
    // outside the rows, rows shorter than their pixels, a ratio out of range.
    kQXAMBadArgument = 1,
    // A channel of the area holds no light (every sample below 16 of 65535): no curve can be
    // made.
    kQXAMNoSignal = 2,
};

inline constexpr uint32_t kQXAMEntries = 65536;
inline constexpr size_t kQXAMCurveBytes = size_t(kQXAMEntries) * 3 * 2; // 0x60000
inline constexpr uint32_t kQXAMBins = 4096;
inline constexpr uint32_t kQXAMSampleBudget = 262144;
inline constexpr uint32_t kQXAMBorderDivisor = 32;
inline constexpr double kQXAMNegativeGamma = 0.6;
// The density above the base of a negative's white: the scene's diffuse white on normally
// exposed film.
inline constexpr double kQXAMNegativeRange = 1.4;
inline constexpr double kQXAMWhiteQuantile = 0.995;
inline constexpr uint8_t kQXAMMinRatio = 50;
inline constexpr uint8_t kQXAMMaxRatio = 200;

// Words of the exposure record the library writes.
inline constexpr size_t kQXAMAgWords = 22;
inline constexpr size_t kQXAMAgBlack = 3;
inline constexpr size_t kQXAMAgBase = 11;
inline constexpr size_t kQXAMAgWhite = 14;

// The image: 36 bytes, host order.
struct QXAM_IMAGE_INFO {
    uint32_t left;   // the area, in pixels of the image
    uint32_t top;
    uint32_t width;
    uint32_t height;
    uint16_t channels; // 3
    uint16_t bits;     // per channel: 8 or 16
    uint32_t xResolution;
    uint32_t yResolution;
    uint16_t one;      // 1 (not read)
    uint16_t negative; // 1 for a negative film
    uint32_t rowBytes; // bytes from row to row of the whole image
};
static_assert(sizeof(QXAM_IMAGE_INFO) == 36);

// The scan the curves are for: 20 bytes. Read for its checks only: the curves are the same for
// every final resolution and depth, since both read the same 16-bit scale.
struct QXAM_SCAN_INFO {
    uint32_t xResolution;
    uint32_t yResolution;
    uint32_t bits;
    uint32_t width;
    uint32_t height;
};
static_assert(sizeof(QXAM_SCAN_INFO) == 20);

extern "C" {
// Computes the curves of the area (see the header comment). `pixels` is the whole image's first
// row; `agData` the 44-byte exposure record, read and written; `curvesA` and `curvesB` are
// kQXAMCurveBytes each; `reserved` must be 0; `hqMode` points to 1 for high quality (null: 0);
// baseRed, baseGreen, baseBlue the negative base as 16-bit values (all 0: measure it).
// Nothing is written when the result is not kQXAMNoErr.
int32_t DoAgFunc(const void* pixels, const QXAM_IMAGE_INFO* image, void* agData, void* curvesA,
                 void* curvesB, const QXAM_SCAN_INFO* scan, uint32_t reserved,
                 const uint8_t* hqMode, uint8_t ratio, uint16_t baseRed, uint16_t baseGreen,
                 uint16_t baseBlue);
}
