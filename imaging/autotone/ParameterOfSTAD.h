// The automatic-tone parameter block (module 0x10500 of the image-processing parameter file):
// loading it into the parameter record, choosing the criteria row by resolution, decoding the
// second-base-gamma configuration bytes, and loading the second base gamma for one call.
#pragma once

#include "imaging/autotone/AdaptiveGammaGenerate.h"

#include <cstdint>

inline constexpr uint32_t kSTADModuleId = 0x10500;
inline constexpr uint32_t kSTADSmallBlockSize = 768;
inline constexpr uint32_t kSTADLargeBlockSize = 1024;
inline constexpr int kSTADMaxCriteria = 6;

// Index of each document kind in the per-kind arrays of the parameter record.
enum STADDocumentSlot { kSlotPhoto = 0, kSlotText, kSlotIllustration, kSlotThru, kSlotCMM };

struct tagSTAD_CRITERIA_ROW {
    int32_t LowestResolution;
    int32_t HighestResolution;
    float Thresholds[5];
};

// The loaded parameter record. The thresholds in `Criteria` are, in order, pure text, text,
// photograph, photograph (one channel) and pure photograph.
struct tagSTAD_PARAMS {
    uint32_t Format; // 14 loading, 15 refused, 768 small block, 769 large block
    float ClipDepth;
    float Criteria[5];
    float Ratio7;
    float Ratio8;
    uint8_t SecondBaseGammaConfig[5];
    uint8_t SecondBaseGammaSwitch[5];
    uint8_t SecondBaseGammaSelect[5];
    uint32_t Ver10Parameters[15];
    uint8_t GammaAlgorithm[5];
    double Ver11Unit;
    uint32_t PhotoVer11Parameters[28];
    uint32_t IllustrationVer11Parameters[28];
    uint32_t ThruVer11Parameters[22];
    uint32_t CmmVer11Parameters[22];
    uint16_t NumberOfCriteria;
    uint32_t FracBase;
    float CommonClipDepth;
    tagSTAD_CRITERIA_ROW CriteriaRows[kSTADMaxCriteria];
};

int LoadParameterOfSTAD(const char* productId, const tagSTAD_IMAGE_INFO* image,
                        tagSTAD_PARAMS* params, uint32_t fileSize, const void* file);
int SelectParameterOfSTAD(const tagSTAD_IMAGE_INFO* image, tagSTAD_PARAMS* params);
int ConfigParameterForSecondBaseGamma(unsigned char config, unsigned char* raw,
                                      unsigned char* switchOut, unsigned char* select);
int LoadSecondBaseGammaForSTAD(const char* productId, const tagSTAD_IMAGE_INFO* image,
                               uint32_t fileSize, const void* file);
