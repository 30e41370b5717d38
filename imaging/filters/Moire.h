// Moire removal (descreening): a weighted mean over a 13 x 13 neighbourhood, with a pattern of
// weights chosen per product by input resolution and reduction, that also reduces the image by
// whole factors of 1 to 8 in each direction. It runs band by band over one image at a time:
// MoireCalcDestImage sizes a band's destination, MoireExecute filters a band (first-band and
// last-band flags), MoireCancel ends a run.
#pragma once

#include <cstdint>

struct tagMOIRE_IMAGE_INFO {
    uint16_t samplesPerPixel = 0; // 1 or 3
    uint16_t bitsPerSample = 0;   // 8 or 16
    uint32_t width = 0;
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint16_t rowAlignment = 1; // bytes per line is a multiple of it
};

enum MoireResult : int {
    kMoireOK = 0,
    kMoireBadSamples = 16,
    kMoireBadBits = 17,
    kMoireBadWidth = 18,
    kMoireBadBytesPerLine = 19,
    kMoireBadLines = 20,
    kMoireBadXResolution = 21,
    kMoireBadYResolution = 22,
    kMoireNoTableRow = 23,
    kMoireBadReduction = 32,
    kMoireNarrowerThanReduction = 33,
    kMoireBadFirstBand = 48,
    kMoireBadLastBand = 49,
    kMoireUnknownProduct = 64,
    kMoireNoMemory = 224,
    kMoireBadCall = 240,
};

// The byte size of the reduced band, with dest filled; 0 for a record it cannot size, and 16
// or 17 (in place of a size) for samples or bits it does not take.
uint32_t MoireCalcDestImage(tagMOIRE_IMAGE_INFO* dest, const tagMOIRE_IMAGE_INFO* src,
                            uint16_t xReduction, uint16_t yReduction);

// destBuffer must hold the size MoireCalcDestImage gives for the band plus 20 lines.
int MoireExecute(tagMOIRE_IMAGE_INFO* dest, void* destBuffer, const tagMOIRE_IMAGE_INFO* src,
                 const void* srcBuffer, uint16_t xReduction, uint16_t yReduction,
                 uint16_t firstBand, uint16_t lastBand, const char* productId);

int MoireCancel();

// The pattern number for these input resolutions and reductions, -1 when none.
int MoireGetTable(uint32_t inXRes, uint32_t inYRes, int xReduction, int yReduction,
                  const char* productId);
