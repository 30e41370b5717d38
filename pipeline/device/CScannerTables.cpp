/*
 * Turns a requested resolution into the one the scanner is driven at, and answers small look-ups
 * for default resolutions, crop sizes and device features. The resolution methods all go through
 * GetScanResolution, a first-match search over rows of four longs; GetRealScanRes runs it on up to
 * three tables and merges the results. DPI and crop look-ups search constant tables by mode, while
 * GetDeviceType reads a resource afresh on each call. The current tables are reached through
 * replaceable global pointers, each paired with a row count that must fit it.
 */
#include "pipeline/device/CScannerTables.h"

#include "core/support/StBundleRes.h"
#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <algorithm>

// Limits must ascend with the -1 row last, because the search stops at the first row that fits. A
// request for 200 skips 75 and 150 and gets 300 x 300; one for 3000 falls to the last row and gets
// 2400 x 4800, so x and y can differ.
long sScanResolutions[][4] = {
    {3, 75, 75, 75},       {3, 150, 150, 150},    {3, 300, 300, 300},  {3, 600, 600, 600},
    {3, 1200, 1200, 1200}, {3, 2400, 2400, 2400}, {3, -1, 2400, 4800},
};
long sDescreenResolutions[][4] = {
    {1, 150, 600, 600},    {1, 600, 600, 600},  {1, 1200, 1200, 1200},
    {1, 2400, 2400, 2400}, {1, -1, 2400, 2400}, {2, -1, 0, 0},
};
// The flatbed stops at its own -1 row at the latest, so only film requests reach the final row,
// and they get 0 x 0.
long sDescreenOutputResolutions[][4] = {
    {1, 75, 75, 75},       {1, 150, 150, 150},  {1, 200, 200, 200},
    {1, 300, 300, 300},    {1, 600, 600, 600},  {1, 1200, 1200, 1200},
    {1, 2400, 2400, 2400}, {1, -1, 2400, 2400}, {3, -1, 0, 0},
};
// The 300 row serves the flatbed only: a film request for 200 passes over it and gets 600 x 600.
long sDeraResolutions[][4] = {
    {1, 300, 300, 300},    {3, 600, 600, 600},  {3, 1200, 1200, 1200},
    {3, 2400, 2400, 2400}, {3, -1, 2400, 2400},
};
long sDeraIrResolutions[][4] = {
    {3, 600, 600, 600},
    {3, -1, 1200, 1200},
};

// Taking the array by reference lets the compiler deduce the row count, so adding a row updates
// it; a pointer would not compile here.
template <size_t N>
constexpr long RowsOf(long (&)[N][4]) {
    return long(N);
}

const long sNumOfScanResolutions = RowsOf(sScanResolutions);
const long sNumOfDescreenResolutions = RowsOf(sDescreenResolutions);
const long sNumOfDescreenOutputResolutions = RowsOf(sDescreenOutputResolutions);
const long sNumOfDeraResolutions = RowsOf(sDeraResolutions);
const long sNumOfDeraIrResolutions = RowsOf(sDeraIrResolutions);

// Each pointer and its count below must be replaced together, or a search would run past the end
// of a shorter table.
long (*sTargetScanResolutions)[4] = sScanResolutions;
long (*sTargetDescreenResolutions)[4] = sDescreenResolutions;
long (*sTargetDeraResolutions)[4] = sDeraResolutions;
const SDDParamRow* sTargetDDP = sDDParam;
long sNumOfTargetScanResolutions = sNumOfScanResolutions;
long sNumOfTargetDescreenResolutions = sNumOfDescreenResolutions;
long sNumOfTargetDeraResolutions = sNumOfDeraResolutions;
long sNumOfTargetDDP = long(sNumOfDDP);

// Rows are found by their mode, not their position. The second number must match the values
// listed, since GetDPI uses it as its bound and the unused slots hold 0.
const SDefaultDPI sDefaultDPI[] = {
    {0, 1, {75}},
    {1, 1, {300}},
    {2, 1, {300}},
    {3, 1, {300}},
    {4, 1, {300}},
    {5, 1, {600}},
    {6, 1, {200}},
    {7, 1, {2400}},
    {8, 1, {2400}},
    {9, 1, {2400}},
    {10, 1, {2400}},
    {11, 1, {1200}},
    {12, 1, {75}},
    {13, 1, {150}},
    {14, 1, {300}},
    {15, 1, {150}},
    {16, 1, {300}},
    {17, 1, {1200}},
    {18, 5, {25, 2400, 4800, 7200, 9600}},
    {19, 1, {1200}},
    {20, 1, {300}},
    {21, 1, {2400}},
    {22, 1, {12}},
};
// Computed here because the header declares the array without a bound, so sizeof would not work
// elsewhere.
const uint32_t sDefaultDPICount = sizeof(sDefaultDPI) / sizeof(sDefaultDPI[0]);

const SCropSize sCropSizeTable[] = {
    {kCropMinimum, 300, 48, 48},
    {kCropLargestForRatio, 300, 2552, 3508},
    {kCropMinimumOutput, 300, 12, 12},
    {kCropMaximumOutput, 300, 10000, 10000},
};
const uint32_t sCropSizeTableCount = sizeof(sCropSizeTable) / sizeof(sCropSizeTable[0]);

namespace {

const SDefaultDPI* DPIRow(EDefaultResMode mode) {
    for (uint32_t i = 0; i < sDefaultDPICount; ++i) {
        if (sDefaultDPI[i].mode == mode)
            return &sDefaultDPI[i];
    }
    return nullptr;
}

// Releases the resource, unlocked, at the end of the scope.
class StDeviceTypeResource {
public:
    explicit StDeviceTypeResource(Handle h) : mHandle(h) {
        if (mHandle)
            HLockHi(mHandle);
    }
    ~StDeviceTypeResource() {
        if (!mHandle)
            return;
        HUnlock(mHandle);
        ReleaseResource(mHandle);
    }
    // A copy would unlock and release the same handle a second time.
    StDeviceTypeResource(const StDeviceTypeResource&) = delete;
    StDeviceTypeResource& operator=(const StDeviceTypeResource&) = delete;
    Handle get() const { return mHandle; }

private:
    Handle mHandle;
};

} // namespace

void CScannerTables::GetScanResolution(long (*table)[4], long count, unsigned char film,
                                       long requested, long& x, long& y) {
    x = 0;
    y = 0;
    if (!table)
        return;
    const long light = film ? 2 : 1;
    for (long i = 0; i < count; ++i) {
        const long* row = table[i];
        if ((row[0] & light) && (row[1] == -1 || row[1] >= requested)) {
            x = row[2];
            y = row[3];
            return;
        }
    }
}

void CScannerTables::GetInputDescreenResolution(unsigned char film, long requested, long& x,
                                                long& y) {
    GetScanResolution(sDescreenResolutions, sNumOfDescreenResolutions, film, requested, x, y);
}

void CScannerTables::GetOutputDescreenResolution(unsigned char film, long requested, long& x,
                                                 long& y) {
    GetScanResolution(sDescreenOutputResolutions, sNumOfDescreenOutputResolutions, film, requested,
                      x, y);
}

void CScannerTables::GetRealScanRes(unsigned char film, bool plain, unsigned long requested,
                                    bool descreen, bool dera, unsigned long& x, unsigned long& y) {
    // Clamped before the conversion: where long has 32 bits, a larger request would turn negative
    // and match the first row.
    const long asked = long(std::min<unsigned long>(requested, 0x7FFFFFFF));
    long x1 = 0, y1 = 0, x2 = 0, y2 = 0, x3 = 0, y3 = 0;
    GetScanResolution(sTargetScanResolutions, sNumOfTargetScanResolutions, film, asked, x1, y1);
    if (plain) {
        x = (unsigned long)x1;
        y = (unsigned long)y1;
        return;
    }
    if (descreen)
        GetScanResolution(sDescreenResolutions, sNumOfDescreenResolutions, film, asked, x2, y2);
    if (dera)
        GetScanResolution(sTargetDeraResolutions, sNumOfTargetDeraResolutions, film, asked, x3, y3);
    // A table that was not consulted, or that answered 0, cannot win. On the flatbed, a descreened
    // request for 100 finds 150 and 600, so it scans at 600.
    long rx = std::max({x1, x2, x3});
    long ry = std::max({y1, y2, y3});
    // The last row is the ceiling on each axis. With dust removal, a request for 3000 has 2400 x
    // 4800 from the plain table and is cut to 2400 x 2400.
    if (dera && sNumOfTargetDeraResolutions > 0) {
        const long* last = sTargetDeraResolutions[sNumOfTargetDeraResolutions - 1];
        rx = std::min(rx, last[2]);
        ry = std::min(ry, last[3]);
    }
    // The descreen table's last row is the film row; the one before it caps the flatbed.
    if (descreen && sNumOfTargetDescreenResolutions > 1) {
        const long* cap = sTargetDescreenResolutions[sNumOfTargetDescreenResolutions - 2];
        rx = std::min(rx, cap[2]);
        ry = std::min(ry, cap[3]);
    }
    x = (unsigned long)rx;
    y = (unsigned long)ry;
}

long CScannerTables::GetDPI(EDefaultResMode mode, long index) {
    const SDefaultDPI* row = DPIRow(mode);
    if (!row || index < 0 || index >= long(row->count))
        return -1;
    return long(row->values[index]);
}

// The pointer leads into the constant table, so the caller must not free it.
const uint32_t* CScannerTables::GetDPIList(EDefaultResMode mode, long& count) {
    const SDefaultDPI* row = DPIRow(mode);
    count = row ? long(row->count) : 0;
    return row ? row->values : nullptr;
}

SCropSize CScannerTables::GetCropSize(ECropMode mode) {
    for (uint32_t i = 0; i < sCropSizeTableCount; ++i) {
        if (sCropSizeTable[i].mode == mode)
            return sCropSizeTable[i];
    }
    return SCropSize{};
}

unsigned long CScannerTables::GetDeviceType(EDeviceType which) {
    if (which > kDeviceTypeFilmSizeMenu)
        return 0;
    // Declared before the resource so that it is destroyed after it, keeping the release inside
    // this object's lifetime.
    StCurResAndSetFVResFile frameworkResources;
    StDeviceTypeResource resource(GetResource(kDeviceTypeResType, kDeviceTypeResID));
    if (!resource.get() || !*resource.get())
        return 0;
    const Size size = GetHandleSize(resource.get());
    const auto* bytes = reinterpret_cast<const uint8_t*>(*resource.get());
    if (which == kDeviceTypeWord) {
        if (size < 4)
            return 0;
        // Assembled byte by byte, high byte first, so the result does not depend on the machine's
        // byte order.
        return uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 |
               bytes[3];
    }
    // Feature bytes follow the word at every second byte: selector 1 reads offset 4, selector 8
    // offset 18. A shorter resource gives 0 for the features beyond its end.
    const Size offset = 4 + 2 * (Size(which) - 1);
    return offset < size ? bytes[offset] : 0;
}
