// Reads arbitrary bytes as the data fork of the settings file: the capability block is
// converted from the file's byte order and applied to a capability store, as at opening.
#include "core/controller/CFIop.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CCapMgr store;
    store.MakeCapability(sCapDesc, sNumOfCapDesc);
    CFIop iop;
    std::vector<uint8_t> block(iop.GetFVCapDataSize(), 0);
    std::copy_n(data, std::min(size, block.size()), block.begin());
    iop.LoadCapSwapBigToHost(block.data());
    if (size >= block.size())
        iop.ApplyWhole(block.data());
    return 0;
}
