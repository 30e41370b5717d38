#include "emulator/ZeroedMemory.h"

#include <new>

namespace fv::emulator {

ZeroedMemory::ZeroedMemory(size_t size) : size_(size) {
    Clear();
}

void ZeroedMemory::Clear() {
    // The old block goes first, so that the new one can take its pages.
    bytes_.reset();
    bytes_.reset(static_cast<uint8_t*>(std::calloc(size_ ? size_ : 1, 1)));
    if (!bytes_)
        throw std::bad_alloc();
}

} // namespace fv::emulator
