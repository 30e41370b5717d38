// Fuzz target: a file of the user's own output sizes, damaged or foreign. Any input must be
// refused whole or give sizes whose names fit their field and whose numbers are sound, and
// every size must become an item that writes back the record it came from.
//
// Input: the file's contents.
#include "ui/simple/custom/CustomSizeFiles.h"
#include "ui/simple/items/COutputSizeItem.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {
void Check(bool condition) {
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<SAdvItemDesc> records;
    if (ParseCustomSizeFile(data, size, records) != noErr) {
        Check(records.empty());
        return 0;
    }
    Check(records.size() <= kMaxCustomSizes);
    for (const SAdvItemDesc& r : records) {
        Check(r.desc.id != 0 && r.desc.name[0] <= 63);
        Check(std::isfinite(r.desc.value1.AsDouble()) && r.desc.value1.AsDouble() > 0.0);
        COutputSizeItem item(r.desc);
        item.SetPourType(r.pourType);
        SAdvItemDesc back;
        item.Flatten(&back);
        Check(back.desc.id == r.desc.id && back.pourType == r.pourType);
        Check(std::memcmp(back.desc.name, r.desc.name, size_t(r.desc.name[0]) + 1) == 0);
    }
    CSimItem::Release();
    return 0;
}
