// Photograph gamma analysis: levels from the cumulative density histogram and a gamma from a
// power-law fit of it, in two generations (256 bins with exposure classes; 65536 bins with
// eight levels from catchlight to solid black).
#pragma once

#include <cstdint>

inline constexpr uint32_t kExposurePhoto = 0x3000;
inline constexpr uint32_t kExposureNoAdjustment = 0x3080;
inline constexpr uint32_t kExposureFullRange = 0x3090;
inline constexpr uint32_t kExposureChangeLimited = 0x0008;

// Returns the 16-bit exposure result; highlight and shadow are levels 0..255.
uint32_t AnalyzeGammaPhoto_ver10(const uint32_t* histogram, uint32_t samples, unsigned short p01,
                                 unsigned short p02, unsigned short p03, unsigned short p04,
                                 unsigned short p05, unsigned short p06, float f1, double* gamma,
                                 unsigned short* highlight, unsigned short* shadow);

// The eight levels of the 65536-bin analysis, from light to dark.
struct PhotoLevels {
    unsigned short catchlight;
    unsigned short highlightMax;
    unsigned short highlightMin;
    unsigned short midtoneMax;
    unsigned short midtoneMin;
    unsigned short shadowMax;
    unsigned short shadowMin;
    unsigned short solid;
};

// The parameters of the 65536-bin analysis, named by their numbers.
struct PhotoVer11Parameters {
    double fractionUnit;
    int p001, p002, p003, p007;
    int p012, p013, p014, p015, p016, p017;
    int p021, p022, p023, p024;
    int p031, p032, p033, p034;
    int p041, p042, p043;
    int p051, p052, p053;
    int p063, p064, p065, p066;
};

// Returns 0x3080, or 0x3088 when a change limit moved the levels.
uint32_t AnalyzeGammaPhoto_ver11(const uint32_t* histogram, uint32_t samples,
                                 const PhotoVer11Parameters& p, double* gamma, PhotoLevels* levels);

// Gamma selection from a fitted slope: 1 / (1 / slope) to the effect exponent, held inside
// 1 / limit .. limit (the exponents and limit in hundredths).
double SelectPhotoGamma(double estimatedA, int pLow, int pHigh, int pLimit);
