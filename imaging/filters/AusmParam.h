// The unsharp mask's parameters: the request and image checks and the reading of the
// scanner's "AUPPSB  " row of the parameter file into the seep and sharpening records, with
// the weight and dosage tables built from them.
#pragma once

#include "imaging/filters/Ausm.h"
#include "imaging/filters/SeepWeights.h"

#include <array>
#include <cstdint>

inline constexpr int kSeepWeightEntries = fv::filters::kSeepWeightCount;
inline constexpr int kDosageEntries = 6121;     // contrast indices 0 to 6120

struct tagSEEP_DATA {
    uint32_t on = 0;
    double radius = 0;
    uint32_t seepRowIndex = 0;
    std::array<double, 10> curve{}; // x0, y0, x1, y1, ... x4, y4
    std::array<uint8_t, kSeepWeightEntries> weight{};
};

struct tagAUSM_CHANNEL_SET {
    int32_t a = 0;
    double t1 = 0;
    int32_t b = 0;
    double t2 = 0;
    int32_t c = 0;
    double t3 = 0;
    std::array<int32_t, kDosageEntries> dosage{};
};

struct tagAUSM_DATA {
    uint32_t on = 0;
    double radius = 0;
    uint32_t filterKind = 0;
    std::array<tagAUSM_CHANNEL_SET, 3> sets{};
};

struct tagSEEP_AUSM_DATA {
    tagSEEP_DATA seep;
    tagAUSM_DATA ausm;
    uint32_t timeStamp = 0;
};

int CheckParamBuff(const void* paramFile, uint32_t paramSize, const char* productId);
int CheckAusmParam(const tagAUSM_PARAM* request);
int CheckImageInfo(const tagAUSM_IMAGE_INFO* image);

// Mode 1 reads; the only mode this reader serves, any other answers 240.
int AusmParamAccess(tagSEEP_AUSM_DATA* record, const tagAUSM_IMAGE_INFO* image,
                    const tagAUSM_PARAM* request, const char* productId, const void* paramFile,
                    uint32_t paramSize, uint32_t mode);

void InitWeightTable(tagSEEP_DATA& seep);
// Dosage scale: 12 for filter kind 1, 24 otherwise.
void InitDosageTable(tagAUSM_DATA& ausm);
