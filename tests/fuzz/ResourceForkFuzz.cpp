// Classic resource forks as files and sidecars bring them: whatever the reader accepts must
// write back and read again with as many resources.
#include "toolbox/MacErrors.h"
#include "toolbox/ResourceMap.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::resources;
    ResourceMap map;
    if (ReadResourceFork(std::span<const uint8_t>(data, size), map) != noErr)
        return 0;
    std::vector<uint8_t> fork;
    if (WriteResourceFork(map, fork) != noErr)
        return 0;
    ResourceMap again;
    if (ReadResourceFork(fork, again) != noErr || again.entries.size() != map.entries.size())
        __builtin_trap();
    return 0;
}
