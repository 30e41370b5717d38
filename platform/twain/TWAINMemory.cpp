/*
 * Allocates and frees TWAIN blocks while one table for the whole process, guarded by a mutex, maps
 * each live block's address to its requested size.
 */
#include "twain/TWAINMemory.h"

#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace fv::twain {
namespace {

struct BlockTable {
    std::mutex lock;
    std::unordered_map<const void*, TW_UINT32> sizes;
};

BlockTable& Blocks() {
    static BlockTable table;
    return table;
}

} // namespace

TW_HANDLE NewBlock(TW_UINT32 size) {
    // calloc may answer null for zero bytes, which would look like a lack of memory.
    void* block = std::calloc(1, size == 0 ? 1 : size);
    if (!block)
        return nullptr;
    BlockTable& table = Blocks();
    std::lock_guard<std::mutex> guard(table.lock);
    try {
        table.sizes[block] = size;
    } catch (...) {
        std::free(block);
        return nullptr;
    }
    return block;
}

void DisposeBlock(TW_HANDLE block) {
    if (!block)
        return;
    {
        // The entry goes before the memory is freed: afterwards another thread's new block could
        // get the same address and lose its entry.
        BlockTable& table = Blocks();
        std::lock_guard<std::mutex> guard(table.lock);
        table.sizes.erase(block);
    }
    std::free(block);
}

TW_UINT32 BlockSize(TW_HANDLE block) {
    BlockTable& table = Blocks();
    std::lock_guard<std::mutex> guard(table.lock);
    auto it = table.sizes.find(block);
    return it == table.sizes.end() ? kUnknownBlockSize : it->second;
}

} // namespace fv::twain
