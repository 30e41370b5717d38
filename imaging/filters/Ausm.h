// Unsharp mask: a selective smoothing stage (seep) and a sharpening stage, each switched on by
// the scanner's row of the parameter file, run over an image band by band. One run at a time:
// AusmInit, AusmExec per input band and then with bands of 0 lines until every output line
// has come out, AusmEnd. Results are 0 or a small code (see AusmResult).
#pragma once

#include <cstdint>

struct tagAUSM_IMAGE_INFO {
    uint32_t width = 0;
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint8_t samplesPerPixel = 0; // 1 or 3
    uint8_t bitsPerSample = 0;   // 8 or 16
};

struct tagAUSM_IMAGE_INFO_EX {
    tagAUSM_IMAGE_INFO image;
    uint32_t xOrigin = 0;
    uint32_t yOrigin = 0;
};

struct tagAUSM_PARAM {
    uint8_t sourceKind = 0;   // 1 film, 0 reflective
    uint8_t filmVariant = 0;  // 0 to 2, compared in film rows only
    uint8_t negativeFilm = 0; // compared in film rows only
    uint16_t documentCode = 0;
    uint16_t mode = 0;
    uint16_t tableSelector = 1;
};

enum AusmResult : int {
    kAusmOK = 0,
    kAusmBufferTooSmall = 16,
    kAusmBadWidth = 32,
    kAusmBadBytesPerLine = 33,
    kAusmBadLines = 34,
    kAusmBadXResolution = 35,
    kAusmBadYResolution = 36,
    kAusmResolutionsDiffer = 37,
    kAusmBadSamples = 38,
    kAusmBadBits = 39,
    kAusmBadSourceKind = 48,
    kAusmBadFilmVariant = 49,
    kAusmBadNegativeFilm = 50,
    kAusmBadMode = 51,
    kAusmBadDocumentCode = 52,
    kAusmNoMemory = 224,
    kAusmOutOfOrder = 240,
};

int AusmInit(const void* paramFile, uint32_t paramSize, const char* productId,
             const tagAUSM_PARAM* request, const tagAUSM_IMAGE_INFO* input,
             const tagAUSM_IMAGE_INFO* output);
// inBand and outBand may be the same record. With both stages on, the input buffer is
// overwritten with the smoothed lines.
int AusmExec(void* inBuffer, uint32_t inSize, tagAUSM_IMAGE_INFO* inBand, void* outBuffer,
             uint32_t outSize, tagAUSM_IMAGE_INFO* outBand);
int AusmEnd();
