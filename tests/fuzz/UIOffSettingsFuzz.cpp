// The settings a host negotiates before a scan without the user interface, taken as they come
// (any colour mode, frame, scale, tone values, film mode, with or without the host's set
// flags), through the forced defaults, the large-image check and the user tone curve.
//
// Input: records of 6 bytes: a capability index (into the table below), a flags byte (bit 0:
// the host set it), then the value's 4 bytes little-endian; the frame edges take the value as
// a signed whole number of pixels, fixed-point capabilities as a TW_FIX32 word.
#include "core/controller/CIop.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapDescTable.h"
#include "core/messages/ShowMessage.h"

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

// The host answers no question and accepts the large image.
class FuzzIop : public CIop {
public:
    bool IsUIOffAskMode(int32_t mode) override { return mode == 0 || mode == 2 || mode == 11; }
    long AskUIOffLargeImage() override { return 1; }
};

const uint32_t kCaps[] = {0x8001, ICAP_LIGHTPATH, ICAP_PIXELTYPE, 0x841A, 0x8414, ICAP_XSCALING,
                          ICAP_YSCALING, 0x801C, 0x8417, 0x8418, 0x8012, 0x841D, 0x841E,
                          0x8424, ICAP_THRESHOLD, ICAP_BRIGHTNESS, ICAP_CONTRAST, 0x8013,
                          0x8016, 0x8017, 0x8018, 0x8019, 0x8067, 0x806C};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static StDisableErr silent;
    CCapMgr store;
    store.MakeCapability(sCapDesc, sNumOfCapDesc);
    FuzzIop iop;
    for (size_t at = 0; at + 6 <= size; at += 6) {
        const uint32_t id = kCaps[data[at] % (sizeof kCaps / sizeof kCaps[0])];
        uint32_t value = 0;
        std::memcpy(&value, data + at + 2, sizeof value);
        try {
            if (id >= 0x8016 && id <= 0x8019) {
                const double edge = double(int32_t(value));
                std::memcpy(CCapMgr::GetCapPtr(id), &edge, sizeof edge);
            } else {
                CCapMgr::SetCapValue(id, value, -1);
            }
        } catch (const CTwException&) {
            continue; // a value the store refuses never reaches the scan
        }
        CCapMgr::SetAppSettingFlag(id, data[at + 1] & 1);
    }
    // A refusal of the store is the enable triplet's clear failure; anything else is a fault.
    try {
        iop.SetUIOffCapabilities();
    } catch (const CTwException&) {
    }
    iop.SetUIOffScanGamma();
    return 0;
}
