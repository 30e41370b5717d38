// The capabilities the multi-photo mode reads and writes, and small readers of them.
#pragma once

#include "core/twain/CCapMgr.h"
#include "core/twain/UTwHelper.h"
#include "twain/TWAIN.h"

#include <cstdint>
#include <cstring>

namespace multicaps {

constexpr uint32_t kXferCount = 0x0001;
constexpr uint32_t kPixelType = 0x0101;
constexpr uint32_t kIndicators = 0x100B;
constexpr uint32_t kToneKind = 0x1100; // the parameter database's tone key (kept across a restore)
constexpr uint32_t kOrientation = 0x1110;
constexpr uint32_t kXResolution = 0x1118;
constexpr uint32_t kYResolution = 0x1119;
constexpr uint32_t kLightPath = 0x111E;
constexpr uint32_t kThreshold = 0x1123;
constexpr uint32_t kXScaling = 0x1124;
constexpr uint32_t kBitDepth = 0x112B;
constexpr uint32_t kColorMode = 0x8001;
constexpr uint32_t kMirror = 0x8002;
constexpr uint32_t kUIOff = 0x800A;
constexpr uint32_t kRemoveDust = 0x8012;
constexpr uint32_t kDocumentKind = 0x8013;
constexpr uint32_t kRotation = 0x8014;
constexpr uint32_t kSingleImage = 0x8015;
constexpr uint32_t kAreaTop = 0x8016;
constexpr uint32_t kAreaLeft = 0x8017;
constexpr uint32_t kAreaBottom = 0x8018;
constexpr uint32_t kAreaRight = 0x8019;
constexpr uint32_t kAutoTone = 0x801A;
constexpr uint32_t kScale = 0x801C;
constexpr uint32_t kStraighten = 0x801E;
constexpr uint32_t kWizardResolution = 0x8021;
constexpr uint32_t kWizardDescreen = 0x8022;
constexpr uint32_t kFilmType = 0x8067;
constexpr uint32_t kWizardFilmResolution = 0x807F;
constexpr uint32_t kOption8084 = 0x8084;
constexpr uint32_t kMultiPhoto = 0x8414;
constexpr uint32_t kDescreen = 0x8417;
constexpr uint32_t kUnsharp = 0x8418;
constexpr uint32_t kFading = 0x841D;
constexpr uint32_t kGrain = 0x841E;
constexpr uint32_t kBacklight = 0x8424;

inline uint32_t Cap(uint32_t id) {
    return CCapMgr::GetCapValue(id, -1);
}
inline void SetCap(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, -1);
}
inline int32_t SignedCap(uint32_t id) {
    return int32_t(int16_t(uint16_t(Cap(id))));
}
inline uint32_t CapAsInteger(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}
inline void SetCapInteger(uint32_t id, uint32_t value) {
    CCapMgr::SetCapValue(id, value, TWTY_UINT32);
}
inline void SetCapFix32(uint32_t id, float value) {
    const TW_FIX32 fix = UTwHelper::FloatToFix32(value);
    uint32_t word = 0;
    std::memcpy(&word, &fix, sizeof word);
    CCapMgr::SetCapValue(id, word, TWTY_FIX32);
}
inline void SetCapDouble(uint32_t id, double value) {
    CCapMgr::SetCapPtr(id, &value);
}
inline double CapDouble(uint32_t id) {
    double value = 0;
    if (const void* bytes = CCapMgr::GetCapPtr(id))
        std::memcpy(&value, bytes, sizeof value);
    return value;
}
inline bool IsUIOff() {
    return Cap(kUIOff) != 0;
}

} // namespace multicaps
