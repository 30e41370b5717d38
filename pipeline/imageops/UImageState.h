// The process-wide state of the pixel operations: the shared curves, the colour-matching
// capability and the cached software masking matrix with its key.
#pragma once

#include "core/params/CParamDB.h"
#include "imaging/autotone/MakeToneCurve.h"
#include "pipeline/imageops/SMasking.h"

#include <cstdint>
#include <memory>

namespace imageops {

inline constexpr uint32_t kKunekunePairs = 15;

struct UImageState {
    std::unique_ptr<uint8_t[]> degamma8;
    std::unique_ptr<uint16_t[]> degamma16;
    std::unique_ptr<uint16_t[]> softGamma18;
    bool colorSync48bit = false;
    bool hasAltivec = false;
    std::unique_ptr<SMasking> masking;
    std::unique_ptr<SPDBHeader> maskHeader;
    KunekuneData kunekune{};
};

UImageState& State();

} // namespace imageops
