// A memory of the emulated chip that reads zero until the host writes it, as the chip's RAM
// does in the model. The block comes zero-filled from the system (calloc), so that a memory
// the host uses only in part costs only the pages it touches, and nothing is cleared twice.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <span>

namespace fv::emulator {

class ZeroedMemory {
public:
    explicit ZeroedMemory(size_t size);

    // Every byte zero again (a fresh block).
    void Clear();

    std::span<uint8_t> Bytes() { return {bytes_.get(), size_}; }
    std::span<const uint8_t> Bytes() const { return {bytes_.get(), size_}; }
    size_t size() const { return size_; }

private:
    struct Free {
        void operator()(uint8_t* bytes) const { std::free(bytes); }
    };
    std::unique_ptr<uint8_t[], Free> bytes_;
    size_t size_;
};

} // namespace fv::emulator
