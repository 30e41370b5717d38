#include "core/twain/ScanArea.h"

#include "core/twain/CCapEnum.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "core/types/UGeometry.h"
#include "pipeline/device/CScannerTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <limits>

const SFVPaperSize sFVPaperSizeTable[] = {
    {4252, 2600},   {4205, 6000},   {6000, 4205},   {4725, 6993},   {6993, 4725},
    {4800, 7200},   {7200, 4800},   {6000, 8410},   {8410, 6000},   {6993, 9922},
    {9922, 6993},   {8600, 12142},  {9922, 14032},  {10208, 13200}, {10208, 14032},
    {10205, 16800}, {12142, 17197}, {14032, 19843},
};
const uint32_t sNumOfPaperSizes = std::size(sFVPaperSizeTable);

namespace {

// The row of the whole flatbed in the table as it ships.
constexpr uint32_t kFlatbedRow = 14;
// How far the size list is searched for TWSS_NONE.
constexpr uint32_t kSizeSearchLimit = 20;

double ReadDouble(uint32_t id) {
    double value = 0;
    if (const void* bytes = CCapMgr::GetCapPtr(id))
        std::memcpy(&value, bytes, sizeof value);
    return value;
}

void WriteDouble(uint32_t id, double value) {
    CCapMgr::SetCapPtr(id, &value);
}

// A resolution as the geometry's conversions take it.
short ShortResolution(uint32_t resolution) {
    return short(std::min<uint32_t>(resolution, std::numeric_limits<short>::max()));
}

// The paper-table row of TWSS_NONE among the size list's items: the first 0 among at most the
// first 20, or the list's length when there is none. A list the host has made longer than the
// table without a TWSS_NONE gives the whole flatbed rather than a row the table lacks.
uint32_t NoSizeRow() {
    const auto* sizes = dynamic_cast<const CCapEnum*>(CCapMgr::GetCapability(ICAP_SUPPORTEDSIZES, true));
    if (!sizes)
        return kFlatbedRow;
    const uint32_t count = sizes->GetCount();
    uint32_t row = count;
    for (uint32_t i = 0; i < count && i < kSizeSearchLimit; ++i) {
        uint32_t item = 0;
        sizes->FetchItemAt(ArrayIndexT(i + 1), &item);
        if (uint16_t(item) == TWSS_NONE) {
            row = i;
            break;
        }
    }
    return row < sNumOfPaperSizes ? row : kFlatbedRow;
}

} // namespace

void GetMaxScanArea(TRect<double>& area) {
    const uint32_t xRes = CCapMgr::GetCapValue(ICAP_XRESOLUTION, TWTY_UINT32);
    const uint32_t yRes = CCapMgr::GetCapValue(ICAP_YRESOLUTION, TWTY_UINT32);
    if (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE &&
        tpm::IsPermitted(eAsk_Toolbox, nullptr)) {
        uint32_t frame[4] = {};
        if (const void* bytes = CCapMgr::GetCapPtr(kCapFilmScanArea))
            std::memcpy(frame, bytes, sizeof frame);
        const TRect<double> film(frame[0], frame[1], frame[2], frame[3]);
        const short filmRes = short(CScannerTables::GetDPI(kDefaultResMaxArea, 0));
        TRect<double> converted;
        GetContrastBounds(filmRes, filmRes, film, ShortResolution(xRes), ShortResolution(yRes),
                          converted);
        area.SetRect(0, 0, converted.right - converted.left, converted.bottom - converted.top);
        return;
    }
    const SFVPaperSize& paper = sFVPaperSizeTable[NoSizeRow()];
    const auto paperRes = uint32_t(CScannerTables::GetDPI(kDefaultResOutputSize, 0));
    const uint32_t width = ConvertRes_<uint32_t>(paper.width, paperRes, xRes);
    const uint32_t height = ConvertRes_<uint32_t>(paper.height, paperRes, yRes);
    area.SetRect(0, 0, width, height);
}

void SetDefaultScanArea() {
    TRect<double> area;
    GetMaxScanArea(area);
    SetOutputArea(area);
}

void GetOutputArea(TRect<double>& area) {
    area.top = ReadDouble(kCapOutputTop);
    area.left = ReadDouble(kCapOutputLeft);
    area.bottom = ReadDouble(kCapOutputBottom);
    area.right = ReadDouble(kCapOutputRight);
}

void SetOutputArea(const TRect<double>& area) {
    WriteDouble(kCapOutputTop, area.top);
    WriteDouble(kCapOutputLeft, area.left);
    WriteDouble(kCapOutputBottom, area.bottom);
    WriteDouble(kCapOutputRight, area.right);
}
