/*
 * Answers a host's questions about the paper size from a fixed table and the scan areas, compared
 * in pixels. The host's size is not read back from a stored code: Current works it out each time
 * by matching the output area against the table. Get, GetCurrent and Set all start from the list
 * Offered builds, so at unchanged resolutions Set accepts just the codes Get lists. Set then
 * writes the output area and flags the frames capability as set by the host, and Reset takes both
 * back.
 */
#include "core/twain/HostPaperSizes.h"

#include "core/twain/CCapability.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/ScanArea.h"
#include "twain/DSMEntryPoints.h"

#include <cmath>
#include <cstddef>
#include <cstring>
#include <vector>

namespace fv::twain::papersizes {

namespace {

// A standard size, portrait, in millimetres.
struct SPaper {
    TW_UINT16 code;
    double width;
    double height;
};

constexpr double kMillimetresPerInch = 25.4;

// The sizes offered, as the standard gives them. Larger ones (A3, B4, C4, US Legal) do not fit
// the glass and are not offered.
constexpr SPaper kPapers[] = {
    {TWSS_A4, 210, 297},        {TWSS_USLETTER, 215.9, 279.4}, {TWSS_JISB5, 182, 257},
    {TWSS_A5, 148, 210},        {TWSS_ISOB6, 125, 176},        {TWSS_C6, 114, 162},
    {TWSS_A6, 105, 148},        {TWSS_A7, 74, 105},            {TWSS_A9, 37, 52},
    {TWSS_A10, 26, 37},         {TWSS_BUSINESSCARD, 90, 55},
};

// Pixels of a length at a resolution, as a frame of that length in inches would give them.
double Pixels(double millimetres, uint32_t resolution) {
    // The small addition keeps a length that is a whole number of pixels from losing one to
    // floating-point error. 215.9 mm at 300 dpi is exactly 2550 and must not become 2549; 210 mm
    // gives 2480.3 and so 2480.
    return std::floor(millimetres * resolution / kMillimetresPerInch + 1e-6);
}

uint32_t Resolution(uint32_t id) {
    return CCapMgr::GetCapValue(id, TWTY_UINT32);
}

TRect<double> Area(const SPaper& paper) {
    // Worked out anew on each call, since width and height follow two separate resolutions that
    // can change between calls.
    return TRect<double>(0, 0, Pixels(paper.width, Resolution(ICAP_XRESOLUTION)),
                         Pixels(paper.height, Resolution(ICAP_YRESOLUTION)));
}

// The sizes that fit the largest area at the current resolutions, TWSS_NONE first.
std::vector<TW_UINT16> Offered() {
    TRect<double> max;
    GetMaxScanArea(max);
    // With TWSS_NONE always in front the list is never empty, and index 0 is a valid default for
    // Get.
    std::vector<TW_UINT16> codes{TWSS_NONE};
    for (const SPaper& paper : kPapers) {
        const TRect<double> area = Area(paper);
        // Every paper starts at 0, 0, so comparing the far edges is enough; a paper exactly as
        // large as the area still counts.
        if (area.right <= max.right && area.bottom <= max.bottom)
            codes.push_back(paper.code);
    }
    return codes;
}

// The size the output area is; TWSS_NONE when it is none of them.
TW_UINT16 Current(const std::vector<TW_UINT16>& offered) {
    TRect<double> frame;
    GetOutputArea(frame);
    for (const SPaper& paper : kPapers) {
        const TRect<double> area = Area(paper);
        bool listed = false;
        for (TW_UINT16 code : offered)
            listed = listed || code == paper.code;
        // The tolerances absorb rounding in the stored frame. For A4 at 300 dpi the right edge is
        // 2480, so 2480.6 still matches and 2481 does not. The first matching row wins.
        if (listed && std::fabs(frame.left) < 0.5 && std::fabs(frame.top) < 0.5 &&
            std::fabs(frame.right - area.right) < 1 && std::fabs(frame.bottom - area.bottom) < 1)
            return paper.code;
    }
    return TWSS_NONE;
}

void GiveCode(TW_CAPABILITY* cap, TW_UINT16 code) {
    uint32_t slot = 0;
    CCapability::CopyItem(code, slot, TWTY_UINT16);
    CCapability::GiveOneValue(cap, TWTY_UINT16, slot);
}

} // namespace

void Get(TW_CAPABILITY* cap) {
    const std::vector<TW_UINT16> codes = Offered();
    // Current picks from this same list, so the loop below always finds its code.
    const TW_UINT16 current = Current(codes);
    uint32_t currentIndex = 0;
    for (uint32_t i = 0; i < codes.size(); ++i)
        if (codes[i] == current)
            currentIndex = i;
    // The codes lie packed from ItemList on; twelve of them, the most possible, take 24 bytes
    // there.
    const size_t size = offsetof(TW_ENUMERATION, ItemList) + codes.size() * sizeof(TW_UINT16);
    TW_HANDLE handle = DSM_MemAllocate(TW_UINT32(size));
    ThrowIfTwNil_(handle);
    auto* data = static_cast<uint8_t*>(DSM_MemLock(handle));
    // Nothing else holds the handle yet, so it has to be freed before the throw.
    if (!data) {
        DSM_MemFree(handle);
        ThrowIfTwNil_(data);
    }
    const TW_UINT16 type = TWTY_UINT16;
    const auto count = uint32_t(codes.size());
    const uint32_t defaultIndex = 0;
    // Copied bytewise, because the packed TWAIN layout need not align the 32-bit fields.
    std::memcpy(data + offsetof(TW_ENUMERATION, ItemType), &type, sizeof type);
    std::memcpy(data + offsetof(TW_ENUMERATION, NumItems), &count, sizeof count);
    std::memcpy(data + offsetof(TW_ENUMERATION, CurrentIndex), &currentIndex, sizeof currentIndex);
    std::memcpy(data + offsetof(TW_ENUMERATION, DefaultIndex), &defaultIndex, sizeof defaultIndex);
    std::memcpy(data + offsetof(TW_ENUMERATION, ItemList), codes.data(),
                codes.size() * sizeof(TW_UINT16));
    DSM_MemUnlock(handle);
    // The capability gets the handle only once it is filled and unlocked; from then on the host
    // has to free it.
    cap->ConType = TWON_ENUMERATION;
    cap->hContainer = handle;
}

void GetCurrent(TW_CAPABILITY* cap) {
    GiveCode(cap, Current(Offered()));
}

void GetDefault(TW_CAPABILITY* cap) {
    GiveCode(cap, TWSS_NONE);
}

void Set(TW_CAPABILITY* cap) {
    ThrowIfTwNot_(cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_ENUMERATION, TWRC_FAILURE,
                  TWCC_CAPBADOPERATION);
    CCapability::StHostContainer host(cap);
    const TW_UINT16 type = host.ItemType();
    const uint32_t size = CCapability::GetCapSize(type);
    // The item width also serves as the step through an enumeration's list below.
    ThrowIfTwNot_(size == 1 || size == 2 || size == 4, TWRC_FAILURE, TWCC_BADVALUE);
    uint32_t value = 0;
    if (cap->ConType == TWON_ONEVALUE) {
        CCapability::CopyItem(host.Bytes(offsetof(TW_ONEVALUE, Item), sizeof(uint32_t)), value,
                              type, true);
    } else {
        const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
        const uint32_t index = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
        // Checked before the item's address is formed, so an empty list is refused as well.
        ThrowIfTwNot_(index < count, TWRC_FAILURE, TWCC_BADVALUE);
        const uint8_t* items = host.Items(offsetof(TW_ENUMERATION, ItemList), count, size);
        CCapability::CopyItem(items + uint64_t(index) * size, value, type, false);
    }
    // Bits above the item's own width do not count. A four-byte item keeps all of its bits, so
    // 0x10001 is refused below instead of passing as code 1.
    if (size == 1)
        value &= 0xFFu;
    else if (size == 2)
        value &= 0xFFFFu;
    ThrowIfTwNot_(value <= 0xFFFFu, TWRC_FAILURE, TWCC_BADVALUE);
    bool offered = false;
    for (TW_UINT16 code : Offered())
        offered = offered || code == value;
    ThrowIfTwNot_(offered, TWRC_FAILURE, TWCC_BADVALUE);
    // TWSS_NONE has no row in the table, so for it the largest area stays as it is.
    TRect<double> area;
    GetMaxScanArea(area);
    for (const SPaper& paper : kPapers)
        if (paper.code == value)
            area = Area(paper);
    SetOutputArea(area);
    // The code is also kept where the window keeps its paper size, as any setting a host
    // makes; the window's own list has every size offered here.
    if (CCapability* sizes = CCapMgr::GetCapability(ICAP_SUPPORTEDSIZES, false)) {
        // The output area is already set by now, so a refusal from the object does not fail the
        // host's request.
        try {
            sizes->SetCurrentValue(value);
        } catch (const CTwException&) {
        }
    }
    // The frame is now the host's.
    if (CCapability* frames = CCapMgr::GetCapability(ICAP_FRAMES, false))
        frames->SetApplicationSettingFlag(1);
}

void Reset() {
    SetDefaultScanArea();
    if (CCapability* frames = CCapMgr::GetCapability(ICAP_FRAMES, false))
        frames->SetApplicationSettingFlag(0);
}

} // namespace fv::twain::papersizes
