// Fuzz target: the main window's settings record ('uInf' 0) as the settings file may hold it,
// damaged or of another version. Any input must be refused or read; a record that was read
// must write back to bytes that read back to the same record.
//
// Input: the resource's bytes.
#include "fuzz/support/ImageCacheFolder.h"
#include "ui/main/settings/SUiInfo.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

using fv::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SUiInfo info;
    if (!SetUIInfoSwapBigToHost(data, size, info))
        return 0;
    uint8_t first[SUiInfo::kStoredSize];
    GetUIInfoSwapHostToBig(info, first);
    SUiInfo again;
    Check(SetUIInfoSwapBigToHost(first, sizeof first, again));
    uint8_t second[SUiInfo::kStoredSize];
    GetUIInfoSwapHostToBig(again, second);
    Check(std::memcmp(first, second, sizeof first) == 0);
    return 0;
}
