// Grain correction: film grain smoothed line by line. A pixel among the darkest or brightest
// few of its neighbourhood is replaced by the difference-weighted mean of the ring of
// neighbours around it; the others stay. GercGInit starts a run, GercGLine takes one source
// line and gives at most one corrected line (a few lines later), GercGEnd ends the run.
#pragma once

#include "imaging/filters/SeepWeights.h"

#include <array>
#include <cstdint>

struct tagGERCG_DOCUMENT_INFO {
    uint16_t kind = 0;         // 0 reflective, 1 film
    uint16_t filmSubKind = 0;  // 0 positive, 1 negative
    uint16_t documentCode = 0; // only the high nibble is used
};

struct tagGERCG_IMAGE_INFO {
    uint32_t width = 0;
    uint32_t lines = 0;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint16_t samplesPerPixel = 0; // 1 or 3
    uint16_t bitsPerSample = 0;   // 8 or 16
};

struct tagGERCG_LINE_INFO {
    uint8_t* input = nullptr;  // set by the library: where the next source line goes, or null
    uint8_t* output = nullptr; // the caller's buffer for one corrected line
    uint16_t outputFlag = 0;   // set by the library: 1 when this call wrote a line
};

struct tagGERCG_PARAM {
    uint16_t key = 0;
    uint32_t function = 0; // 0 pass-through, 1 grain correction
    double seepRadius = 0;
    uint32_t seepIndex = 0;
    std::array<double, 10> curve{}; // x0, y0, ... x4, y4
    std::array<uint8_t, fv::filters::kSeepWeightCount> weight{};
    double histogramRadius = 0;
    double extremeRatio = 0;
    uint32_t timeStamp = 0;
};

enum GercGResult : int {
    kGercGOK = 0,
    kGercGBadKind = 16,
    kGercGBadSubKind = 17,
    kGercGBadDocument = 18,
    kGercGBadWidth = 32,
    kGercGBadLines = 33,
    kGercGBadXResolution = 34,
    kGercGBadYResolution = 35,
    kGercGResolutionsDiffer = 36,
    kGercGBadSamples = 37,
    kGercGBadBits = 38,
    kGercGBadLevel = 48,
    kGercGNullPointer = 64,
    kGercGWrongInput = 80,
    kGercGNoOutput = 81,
    kGercGAllDelivered = 82,
    kGercGNoMemory = 224,
    kGercGEmptyFile = 240,
    kGercGRunOpen = 241,
};

int GercGInit(const void* paramFile, uint32_t paramSize, const char* productId,
              const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
              uint16_t level, tagGERCG_LINE_INFO* line);
int GercGLine(tagGERCG_LINE_INFO* line);
int GercGEnd();

// Reads the row for the request into `param`; when the file holds no row for it, answers 0
// and leaves `param` as it was.
int GercGAccess(const void* paramFile, uint32_t paramSize, const char* productId,
                const tagGERCG_DOCUMENT_INFO* document, const tagGERCG_IMAGE_INFO* image,
                uint16_t level, tagGERCG_PARAM* param);
