// One 65536-entry, 16-bit gamma table from the framework's memory for the length of a scope,
// as the device sends them to the driver.
#pragma once

#include "core/types/GammaTable.h"

#include <cstdint>

constexpr uint32_t kGammaBytes = kGammaEntries * 2;

class StGammaTable {
public:
    // Throws the memory error, or -108 when there is none.
    StGammaTable();
    ~StGammaTable();
    StGammaTable(const StGammaTable&) = delete;
    StGammaTable& operator=(const StGammaTable&) = delete;

    // A copy of `source`, or the linear curve when there is none.
    void Fill(const uint16_t* source);
    uint8_t* Bytes() { return reinterpret_cast<uint8_t*>(mEntries); }

private:
    uint16_t* mEntries;
};
