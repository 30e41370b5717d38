// AppleDouble sidecar headers: every entry the reader accepts lies inside the file, and the
// header it describes serialises and reads back.
#include "toolbox/AppleDouble.h"
#include "toolbox/MacErrors.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace fv::files;
    AppleDoubleLayout layout;
    const std::span<const uint8_t> bytes(data, size);
    if (ParseAppleDouble(bytes, size, layout) != noErr)
        return 0;
    for (const AppleDoubleEntry& entry : layout.entries) {
        if (uint64_t(entry.offset) + entry.length > size)
            __builtin_trap();
    }
    if (const AppleDoubleEntry* info = layout.Find(kEntryFinderInfo);
        info && info->length >= kFinderInfoSize) {
        FInfo finder{};
        FXInfo extended{};
        DecodeFileFinderInfo(data + info->offset, finder, extended);
    }
    const std::vector<uint8_t> header = SerializeAppleDoubleHeader(layout);
    AppleDoubleLayout again;
    if (header.size() != layout.HeaderSize() || ParseAppleDouble(header, size, again) != noErr)
        __builtin_trap();
    return 0;
}
