/*
 * Holds one heap block for a gamma curve from construction to destruction; its contents are
 * undefined until Fill runs.
 */
#include "pipeline/device/StGammaTable.h"

#include "classlib/LException.h"
#include "core/support/CCommonRoutine.h"
#include "toolbox/Memory.h"

#include <cstring>

StGammaTable::StGammaTable() : mEntries(reinterpret_cast<uint16_t*>(kNewPtr(long(kGammaBytes)))) {
    if (!mEntries) {
        const OSErr err = MemError();
        Throw_(err != noErr ? err : -108);
    }
}

StGammaTable::~StGammaTable() {
    kDisposePtr(reinterpret_cast<char*>(mEntries));
}

// A non-null `source` must hold all 65536 entries.
void StGammaTable::Fill(const uint16_t* source) {
    if (source) {
        std::memcpy(mEntries, source, kGammaBytes);
        return;
    }
    // Index 65535 still fits 16 bits, so the cast loses nothing.
    for (uint32_t i = 0; i < kGammaEntries; ++i)
        mEntries[i] = uint16_t(i);
}
