/*
 * Passes array requests to the toolbox's pointer calls, refusing byte counts beyond the signed
 * Size, which a cast would garble.
 */
#include "driver/asic/DriverMemory.h"

#include "toolbox/MacErrors.h"
#include "toolbox/Memory.h"

namespace fv::driver {

void* NewArrayBytes(size_t bytes) {
    if (bytes > size_t(std::numeric_limits<Size>::max()))
        return nullptr;
    return NewPtrClear(Size(bytes));
}

void DisposeArray(void* array) {
    if (array)
        DisposePtr(static_cast<Ptr>(array));
}

} // namespace fv::driver
