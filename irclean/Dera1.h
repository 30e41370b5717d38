// Pallisk7731: removes dust and scratches from a film scan with the help of an infrared scan
// of the same frame. Plain C interface: records by pointer, 8-bit result codes, one call at a
// time (the library keeps its progress state in file-static variables).
#pragma once

#include "platform/toolbox/Files.h"

#include <cstdint>
#include <cstdio>

#define DERA1_EXPORT extern "C" __attribute__((visibility("default")))

// Result codes of the library.
enum : uint8_t {
    kDera1Ok = 0,
    kDera1Cancelled = 1,
    kDera1NothingFound = 2,
    kDera1StatisticsEmpty = 3,
    kDera1BadChannels = 16,
    kDera1BadBits = 17,
    kDera1NotInterleaved = 18,
    kDera1BadResolution = 19,
    kDera1BadNegative = 20,
    kDera1BadSize = 21,
    kDera1BadPosition = 22,
    kDera1ParamRange = 48,
    kDera1NullPointer = 64,
    kDera1BudgetTooSmall = 80,
    kDera1FileError = 96,
    kDera1ParamFileHeader = 209,
    kDera1ParamFileSize = 210,
    kDera1NoModule = 211,
    kDera1ModuleSize = 212,
    kDera1ModuleTag = 213,
    kDera1NoProduct = 214,
    kDera1SubBlockSize = 215,
    kDera1SubBlockContent = 216,
    kDera1Internal = 255,
};

// One scan handed to the library (filled by the caller).
struct tagDERA1_IMAGE_INFO {
    uint32_t dwWidth;
    uint32_t dwHeight;
    uint32_t dwResX;
    uint32_t dwResY;
    uint32_t dwRowBytes;
    uint32_t dwPosX;   // first column, in pixels at dwResX from the scanner's origin
    uint32_t dwOffset; // file offset of the first row
    uint8_t cChannels; // 1 gray, 3 colour (red first)
    uint8_t cBits;     // 8 or 16; 16-bit samples low byte first
    uint8_t cInterleaved;
    uint8_t cNegative;
};

// Tuning of one film kind, resolution and correction level (module 0x10300).
struct tagDERA1_CORRECT_PARAM {
    uint16_t wThrMode;
    double dThrCoefLow, dThrCoefHigh;
    uint16_t wSpreadLimit;
    uint16_t wIrFloor;
    uint16_t wShiftRangeY, wShiftRangeX;
    uint16_t wShiftStepY, wShiftStepX;
    uint16_t wBlockSkip;
    uint16_t wMinBandRows;
    uint16_t wBlockSize;
    uint16_t wSurround;
    uint16_t wBlockThrMode;
    double dBlockCoefLow, dBlockCoefHigh;
    double dMinBlockDev;
    double dDarkBlockFactor;
    uint16_t wIrReduce;
    uint16_t wMixColourLow, wMixColourHigh, wMixGrayLow, wMixGrayHigh;
    double dSpreadSplit;
    uint16_t wDarkLevel;
    double dDarkFactor;
    uint16_t wStatTopBin;
    uint16_t wExpandRadius;
    uint16_t wPatternMaxRun;
    uint16_t wPatternTolerance;
    uint16_t wPatternPasses;
    uint16_t wDiagonal;
    uint16_t wDiagonalReach;
    uint16_t wDiagonalTolerance;
    uint16_t wOctagonReach;
    uint16_t wOctagonMinHits;
    uint16_t wBrightLimit;
    uint16_t wCorrectLimit;
    uint16_t wAverageWeightPattern, wAverageWeightOctagon;
};

// Column displacement of the infrared rescaling, shared by every parameter row.
struct tagDERA1_SCALE_PARAM {
    double dCoef1, dCoef2, dCoef3, dCoef4;
    uint32_t dwScaleCentre; // pixels at 1200 dpi
};

// Working state of one band, cleared for every band.
struct tagDERA1_WORK {
    double dIrSum, dIrSumSq;
    uint32_t dwSpreadLimit;
    uint16_t wThreshold;
    uint32_t dwSlideSums[21]
                        [32]; // [horizontal shift + 10][vertical shift + 15]; column 31 a weight
    uint32_t dwHistogram[256];
    int8_t cSlideY, cSlideX;
    uint8_t bLowPixels;
    double dThrCoef;
    double dBlockCoef;
    double dIrMean;
    double dIrSpread;
};

using Dera1Callback = uint8_t (*)(uint8_t percent); // answer 1 cancels
using Dera1Relay = uint8_t (*)(uint8_t percent);

DERA1_EXPORT uint8_t Dera1Execute(const FSSpec* visSpec, const tagDERA1_IMAGE_INFO* visInfo,
                                  const FSSpec* irSpec, const tagDERA1_IMAGE_INFO* irInfo,
                                  uint32_t budget, const uint8_t* paramData, uint32_t paramSize,
                                  const char* productId, uint16_t level, uint16_t step,
                                  Dera1Callback callback);

// Library-wide progress state.
DERA1_EXPORT Dera1Callback fnCallBackFnc;
DERA1_EXPORT uint8_t gcCallWeight[20];
DERA1_EXPORT uint16_t gwCalNo;
DERA1_EXPORT uint16_t gwBandNo;
DERA1_EXPORT uint16_t gwBandCnt;
DERA1_EXPORT uint16_t gwWeightTotal;

// Progress relay: the steps report their own percentage, the relay turns it into the whole
// run's percentage and passes the caller's answer back.
DERA1_EXPORT uint8_t CallBackFnc(uint8_t percent);
DERA1_EXPORT void Calc_CallWeight(const tagDERA1_CORRECT_PARAM* param);

// File and memory helpers.
DERA1_EXPORT void* WMCMemoryHunt(uint32_t size);
DERA1_EXPORT void WMCMemoryFree(void* block);
DERA1_EXPORT FILE* WMCFileOpen(const FSSpec* spec);
DERA1_EXPORT void WMCFileClose(FILE* stream);
DERA1_EXPORT uint32_t WMCGetFileSize(void);
DERA1_EXPORT uint8_t WMCReadFile(FILE* stream, uint32_t offset, uint32_t length, void* buffer);
DERA1_EXPORT uint8_t WMCWriteFile(FILE* stream, uint32_t offset, uint32_t length, const void* data);
DERA1_EXPORT int minus(const void* a, const void* b);

struct Dera1DispatchTable {
    uint32_t zero;
    uint32_t version;
    decltype(&Dera1Execute) execute;
    decltype(&CallBackFnc) callBack;
    decltype(&minus) compare;
};
DERA1_EXPORT const Dera1DispatchTable theShlbDispatchTable;
