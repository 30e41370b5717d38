// The TWAIN entry as a host drives it: capability triplets with containers of every kind,
// through tpm::Dispatch, on a source opened with the whole descriptor table. The host's
// containers are blocks of the C allocator of exactly the size the input gives, as hosts on
// Linux hand them over.
//
// Input: records of [message selector][capability id, 2 bytes][container type][length][bytes].
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/tpm.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

constexpr TW_UINT16 kMessages[] = {MSG_GET, MSG_GETCURRENT, MSG_GETDEFAULT, MSG_RESET, MSG_SET};

TW_IDENTITY gHost{};

void Release(TW_CAPABILITY& cap) {
    std::free(cap.hContainer);
    cap.hContainer = nullptr;
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    TW_IDENTITY source{};
    source.Id = 42;
    std::strcpy(source.ProductName, "Quelmora 7100K");
    tpm::Open(source);
    return 0;
}

// libFuzzer keeps the coverage counters of every module it saw loaded; a module the source
// unloads (its driver plug-in and transport, when a capability asks the scanner) would leave
// counters behind in memory that is gone. In this program nothing is unloaded: the source's
// dlclose calls land here.
extern "C" int dlclose(void*) {
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto store = std::make_unique<CCapMgr>();
    store->MakeCapability(sCapDesc, sNumOfCapDesc);
    tpm::SetState(eTwainState_Opened);

    size_t at = 0;
    for (int records = 0; records < 64 && size - at >= 5; ++records) {
        const uint8_t selector = data[at];
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(data[at + 1] | data[at + 2] << 8);
        // Mostly the ids the store holds, so that the containers reach the capabilities.
        if (selector & 0x80)
            cap.Cap = TW_UINT16(sCapDesc[cap.Cap % sNumOfCapDesc].capID);
        cap.ConType = TW_UINT16(3 + data[at + 3] % 4);
        const size_t length = std::min<size_t>(data[at + 4], size - at - 5);
        at += 5;
        const TW_UINT16 msg = kMessages[(selector & 0x7F) % 5];
        if (msg == MSG_SET) {
            cap.hContainer = std::malloc(length ? length : 1);
            std::memcpy(cap.hContainer, data + at, length);
        }
        at += length;
        tpm::Dispatch(&gHost, DG_CONTROL, DAT_CAPABILITY, msg, &cap);
        Release(cap);
        if (selector & 0x40)
            tpm::SetState(eTwainState_Enabled);
        else
            tpm::SetState(eTwainState_Opened);
    }
    TW_STATUS status{};
    tpm::Dispatch(&gHost, DG_CONTROL, DAT_STATUS, MSG_GET, &status);
    return 0;
}
