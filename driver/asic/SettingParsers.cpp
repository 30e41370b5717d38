/*
 * Loads the built-in Rg_ setting tables into the api_ tables and into the curve fields of ScanObj,
 * from which the scan set-up works. GetSensorSetting fills speeds and register rows, GetFLEitem
 * the lamp timings, and GetSlopeSetting the motor curves and slope rows. Register rows and curves
 * are heap copies owned by these tables: their loaders release the old ones first and, if an
 * allocation fails, release what they had copied. GetIntegerList stands apart and parses a list of
 * numbers from text.
 */
#include "driver/asic/SettingParsers.h"

#include "driver/asic/DriverMemory.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/SettingTables.h"
#include "driver/asic/SettingText.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace fv::driver;

extern "C" {

RegRec api_RegTable[kRegisterTableSize];
RegTable api_AFEConfig[kSpeedModeSlots][2];
RegTable api_CCDConfig[kSpeedModeSlots][2];
// Ends at its first 0 for the look-up in the scan set-up, so a real entry cannot be 0.
int32_t api_iResolutions[kResolutionSlots];
int32_t api_iResolutionCnt = 0;
int32_t api_iAcceleratedSpeed[8];
int32_t api_iAcceleratedMode = 0;
int32_t api_iScanAcceleration[kResolutionSlots];
int32_t api_flb_exp_time[8];
FLEItem api_FLE[kFLESlots];
int32_t be_multi_FLE = 0;
// Owns its curve copies. A null pointer marks an empty slot, and slope rows refer to slots
// counting from 1.
SlopeCurveRec api_SlopeCurve[kSlopeCurveSlots];
SlopeRec api_slopeRec[kSlopeRecSlots];
SlopeRec api_SD_F_Rec;
SlopeRec api_SD_B_Rec;
// The value -1 makes the motor set-up use the slope row's own level twice.
int32_t SS_Vref = 0;
double StopTimems = 0.0;
int32_t api_with_one_curve = 0;

} // extern "C"

namespace {

// A private copy of a curve of `capacity` entries up to its first 0.0, or null.
double* CopyCurve(const double* curve, size_t capacity, int32_t& count) {
    // The closing 0.0 is not copied, so the length lives in `count` alone. It is set even when
    // null is returned; callers must test the pointer.
    count = CurveLength(curve, capacity);
    double* copy = NewArray<double>(size_t(count));
    if (copy)
        std::copy(curve, curve + count, copy);
    return copy;
}

// A pair takes two bytes. On failure `entry` is untouched; on success it owns the copy, which
// ClearSensorSetting releases.
bool CopyRow(const uint8_t* row, size_t pairs, RegTable& entry) {
    unsigned char* copy = nullptr;
    if (!GetBinaryRegisteryEntry(reinterpret_cast<const char*>(row), &copy, pairs * 2))
        return false;
    entry = {uint16_t(pairs), copy};
    return true;
}

// Each read moves on through the text, so the order of these lines is the layout of the cell.
// Without `withStep` the row's step limit keeps its old value.
void ReadSlopeRow(const char* cell, bool withStep, SlopeRec& row) {
    SettingTextRow text(cell, kSlopeCellWidth);
    row.curve = text.IntegerAfterKey();
    row.vref = text.IntegerAfterKey();
    row.unit = text.IntegerAfterKey();
    if (withStep)
        row.stepLimit = text.IntegerAfterKey();
}

void ReadShortMoveRow(const char* cell, SlopeRec& row) {
    SettingTextRow text(cell, kSlopeCellWidth);
    row.curve = text.IntegerAfterKey();
    row.vref = text.IntegerAfterKey();
    row.unit = text.IntegerAfterKey();
    row.stepLimit = text.IntegerAfterKey();
    row.pps = text.DecimalAfterKey();
}

FLETiming ReadTiming(const char* cell) {
    SettingTextRow text(cell, kFLECellWidth);
    FLETiming timing{};
    timing.SM = uint16_t(text.IntegerAfterKey());
    timing.DM = uint16_t(text.IntegerAfterKey());
    // The three colour values are stored as distances back from w: with w = 1000 and 300 in the
    // cell, 700 is kept. w must therefore be read before them.
    const int32_t w = text.IntegerAfterKey();
    timing.TGw = uint32_t(w);
    timing.TGr = uint32_t(w - text.IntegerAfterKey());
    timing.TGg = uint32_t(w - text.IntegerAfterKey());
    timing.TGb = uint32_t(w - text.IntegerAfterKey());
    // Cells may end before this value; the multiplier is then 1, which changes nothing.
    timing.Tp = 1;
    if (!text.AtEnd())
        timing.Tp = uint8_t(text.IntegerAfterKey());
    return timing;
}

} // namespace

// Gives `capacity` if no 0.0 occurs, so a completely filled curve is not read past its end.
int32_t fv::driver::CurveLength(const double* curve, size_t capacity) {
    size_t n = 0;
    while (n < capacity && curve[n] != 0.0)
        ++n;
    return int32_t(n);
}

// `row` must hold at least `size` bytes. The caller owns the copy and frees it with DisposeArray;
// on failure `*copy` is not written.
int GetBinaryRegisteryEntry(const char* row, unsigned char** copy, unsigned long size) {
    unsigned char* bytes = NewArray<unsigned char>(size);
    if (!bytes)
        return 0;
    std::memcpy(bytes, row, size);
    *copy = bytes;
    return 1;
}

int GetSensorSetting() {
    std::fill(std::begin(api_flb_exp_time), std::end(api_flb_exp_time), 0);
    std::copy(std::begin(Rg_Available_Exposure_Times), std::end(Rg_Available_Exposure_Times),
              api_flb_exp_time);

    // Cleared first, because a list shorter than the array must be followed by zeros to end the
    // search in it.
    std::fill(std::begin(api_iAcceleratedSpeed), std::end(api_iAcceleratedSpeed), 0);
    std::copy(std::begin(Rg_Available_Speeds), std::end(Rg_Available_Speeds),
              api_iAcceleratedSpeed);
    api_iAcceleratedMode = int32_t(std::size(Rg_Available_Speeds));
    if (api_iAcceleratedMode == 0)
        return 0;

    std::fill(std::begin(api_iScanAcceleration), std::end(api_iScanAcceleration), 0);
    std::copy(std::begin(Rg_Available_Resolutions_Accelated_Speed),
              std::end(Rg_Available_Resolutions_Accelated_Speed), api_iScanAcceleration);
    if (std::size(Rg_Available_Resolutions_Accelated_Speed) == 0)
        return 0;

    // The release has to come before the memset, which would wipe the only pointers to the old
    // rows.
    ClearSensorSetting();
    std::memset(api_AFEConfig, 0, sizeof api_AFEConfig);
    std::memset(api_CCDConfig, 0, sizeof api_CCDConfig);
    // Each speed mode has two rows per device: entry 0 from the colour table, entry 1 from the
    // line-art table. The row index is the mode's position in the speed list.
    for (int32_t m = 0; m < api_iAcceleratedMode; ++m) {
        if (!CopyRow(Rg_AFE_Color_Setting[m], kAfeColorPairs, api_AFEConfig[m][0]) ||
            !CopyRow(Rg_AFE_LineArt_Setting[m], kAfeLineArtPairs, api_AFEConfig[m][1]) ||
            !CopyRow(Rg_CCD_Color_Setting[m], kCcdColorPairs, api_CCDConfig[m][0]) ||
            !CopyRow(Rg_CCD_LineArt_Setting[m], kCcdLineArtPairs, api_CCDConfig[m][1])) {
            // Rows copied before the failure are given back, so no half-filled set stays behind.
            ClearSensorSetting();
            return 0;
        }
    }
    return 1;
}

uint32_t GetFLEitem() {
    // Covers one row fewer than api_iResolutionCnt, which must be set beforehand: a count of 7
    // fills rows 0 to 5, and a count of 0 fills none.
    const int32_t resolutions =
        std::clamp<int32_t>(api_iResolutionCnt - 1, 0, int32_t(kResolutionCount));
    for (int32_t r = 0; r < resolutions; ++r) {
        // The cells lie in groups per resolution: the first holds the sections, the following ones
        // the timings.
        const char(*cells)[kFLECellWidth] = &Rg_FLE[size_t(r) * kFLECellsPerResolution];
        FLEItem& item = api_FLE[r];
        SettingTextRow sections(cells[0], kFLECellWidth);
        const int32_t n = std::clamp<int32_t>(sections.IntegerAfterKey(), 0, FLEItem::kMaxSections);
        item.count = uint8_t(n);
        // n sections have n + 1 boundaries, so the loop includes n: two sections read three
        // values.
        for (int32_t k = 0; k <= n; ++k)
            item.boundary[k] = sections.DecimalAfterKey();
        for (int32_t s = 0; s < n; ++s) {
            for (int t = 0; t < FLEItem::kTimings; ++t)
                item.timing[s][t] = ReadTiming(cells[1 + t]);
        }
    }
    return 1;
}

int GetSlopeSetting(int* resolutions, int count) {
    (void)resolutions;
    // Frees the curves of an earlier load before their pointers are overwritten.
    ClearSlopeData();
    api_with_one_curve = Rg_One_Curve_Enable;
    bool failed = false;

    const int32_t curves =
        std::clamp<int32_t>(Rg_PPS_Curve_Item_Number[0], 0, int32_t(kCurveCount));
    for (int32_t i = 0; i < curves; ++i) {
        int32_t n = 0;
        double* copy = CopyCurve(Rg_PPS_Curve[i], kCurveCapacity, n);
        // A failure is only noted here. The remaining settings are still read, and the clean-up at
        // the end releases all curves together.
        if (!copy) {
            failed = true;
            break;
        }
        api_SlopeCurve[i] = {n, copy};
    }

    int32_t n = 0;
    ScanObj.m_FastCurve = CopyCurve(Rg_PPS_Curve_BHome, kCurveCapacity, n);
    ScanObj.m_FastCurveCount = n;
    failed = failed || !ScanObj.m_FastCurve;

    ScanObj.m_ScanCurveCount = 0;
    // The separate scan curve is optional: with one entry or none, the pointer stays null from the
    // clearing above and the count 0.
    if (CurveLength(Rg_PPS_Curve_Scan_Dec, kCurveCapacity) > 1) {
        ScanObj.m_ScanCurve = CopyCurve(Rg_PPS_Curve_Scan_Dec, kCurveCapacity, n);
        ScanObj.m_ScanCurveCount = n;
        failed = failed || !ScanObj.m_ScanCurve;
    }

    ScanObj.m_StartSpeed = 7.0;
    ScanObj.m_Divisor = 2;
    ScanObj.m_BackHomeOffset = Rg_PPS_Curve_BHome_Offset[0];
    SS_Vref = Rg_Start_Stop_Vref[0];
    StopTimems = Rg_Stop_Time_ms;

    // The loop includes `rows`, and the last row index is capped to the table. A count of 5 reads
    // rows 0 to 5, with a step limit in rows 4 and 5.
    const int rows = std::min<int>(count, int(kSlopeRows) - 1);
    for (int i = 0; i <= rows; ++i)
        ReadSlopeRow(Rg_PPS_CV_Slope[i], i >= count - 1, api_slopeRec[i]);
    ReadShortMoveRow(Rg_Slope_SM_000B, api_SD_B_Rec);
    ReadShortMoveRow(Rg_Slope_SM_000F, api_SD_F_Rec);

    // Only the curves are withdrawn; the slope rows and plain values stay loaded.
    if (failed) {
        ClearSlopeData();
        return 0;
    }
    return 1;
}

// Pointers are nulled after release so that a repeated call does not free the same block twice.
// The pair counts are left alone.
void ClearSensorSetting() {
    for (size_t slot = 0; slot < kSpeedModeSlots; ++slot) {
        for (int entry = 0; entry < 2; ++entry) {
            DisposeArray(api_AFEConfig[slot][entry].pairs);
            api_AFEConfig[slot][entry].pairs = nullptr;
            DisposeArray(api_CCDConfig[slot][entry].pairs);
            api_CCDConfig[slot][entry].pairs = nullptr;
        }
    }
}

// Covers the curves held by ScanObj too. Entry counts keep their old values, so a curve must be
// judged by its pointer.
void ClearSlopeData() {
    for (SlopeCurveRec& curve : api_SlopeCurve) {
        DisposeArray(curve.curve);
        curve.curve = nullptr;
    }
    DisposeArray(ScanObj.m_FastCurve);
    ScanObj.m_FastCurve = nullptr;
    DisposeArray(ScanObj.m_ScanCurve);
    ScanObj.m_ScanCurve = nullptr;
}

int GetIntegerList(char* text, int* values, int bytes) {
    if (!text || !values)
        return 0;
    size_t length = std::strlen(text);
    // Trailing blanks are cut in the caller's buffer itself, so `text` must be writable.
    while (length > 0 && text[length - 1] == ' ')
        text[--length] = '\0';
    if (length == 0)
        return 0;
    static constexpr char kListCharacters[] = "0123456789, ";
    // A text that begins like a list must consist of list characters throughout: "600,abc" gives 0
    // instead of one number.
    if (std::strchr(kListCharacters, text[0]) && std::strspn(text, kListCharacters) != length)
        return 0;

    // `bytes` is the size of the output array, at four bytes a value: 32 allows 8 numbers, and
    // further ones are ignored.
    const int capacity = bytes > 0 ? bytes / 4 : 0;
    int stored = 0;
    size_t i = 0;
    while (stored < capacity) {
        while (i < length && (text[i] == ',' || text[i] == ' '))
            ++i;
        if (i >= length)
            break;
        size_t end = i;
        while (end < length && text[end] != ',' && text[end] != ' ')
            ++end;
        std::string_view token(text + i, end - i);
        int value = ParseInteger(token);
        // A 0 from a token that does not begin with '0' is taken as unreadable and ends the list,
        // while a written 0 is stored: "600, 300,0" returns 3.
        if (value == 0 && token[0] != '0')
            break;
        values[stored++] = value;
        i = end;
    }
    return stored;
}
