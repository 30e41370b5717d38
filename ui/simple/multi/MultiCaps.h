// Small readers and writers of the capabilities the multi-photo mode uses (their ids: PrivateCaps.h
// and the TWAIN header).
#pragma once

#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/UTwHelper.h"
#include "twain/TWAIN.h"

#include <cstdint>
#include <cstring>

namespace multicaps {

constexpr uint32_t kToneKind = 0x1100; // the parameter database's tone key (kept across a restore)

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
    return Cap(kCapUIOffMode) != 0;
}

} // namespace multicaps
