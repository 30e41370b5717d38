// The memory pair of the support library. It stands alone so that the driver plug-in, which
// does not link the framework, uses the same code.
#include "core/support/CCommonRoutine.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

namespace {
// Temporary memory is used only while plenty of it is free, so that a large scan does not
// starve the rest of the system.
constexpr Size kTempMemoryReserve = 0x500000;
} // namespace

char* kNewPtr(long size) {
    if (size < 0)
        return nullptr;
    if (TempFreeMem() > kTempMemoryReserve) {
        OSErr err = noErr;
        Handle h = fv::memory::TempNewHandleClear(size, &err);
        if (h && err == noErr) {
            HLockHi(h);
            return *h;
        }
        if (h)
            DisposeHandle(h);
    }
    Handle h = NewHandleClear(size);
    if (!h)
        return nullptr;
    HLockHi(h);
    return *h;
}

void kDisposePtr(char* block) {
    if (!block)
        return;
    Handle h = RecoverHandle(block);
    if (!h)
        return;
    HUnlock(h);
    DisposeHandle(h);
}
