/*
 * Builds the acceleration ramp of a carriage move and loads it into the chip as the fast slope
 * table. A slope row names a motor curve and gives the step unit, vref and limit; RampEntries
 * turns the curve into timer values, and LoadFastTable evens, cuts and sends them. The step unit
 * has to be set before the ramp is computed, because FastUnit depends on m_Table2Steps.
 */
#include "driver/asic/FastMoveTables.h"

#include "driver/asic/ChipRegisterAccess.h"
#include "driver/asic/GenericDriver.h"
#include "driver/asic/MotorTableMath.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/SettingParsers.h"

#include <algorithm>
#include <cmath>

using namespace fv::driver;

namespace {

// The curve of a slope row, or null when the row names none.
const SlopeCurveRec* CurveOf(const SlopeRec& row) {
    // Rows number curves from 1, so 0 or an out-of-range number means no curve and no table is
    // made.
    if (row.curve < 1 || row.curve > int32_t(kSlopeCurveSlots))
        return nullptr;
    const SlopeCurveRec& curve = api_SlopeCurve[row.curve - 1];
    return curve.curve ? &curve : nullptr;
}

bool WriteFastVref(const SlopeRec& row) {
    // Times 16 puts vref into the upper four bits: 3 becomes 0x30.
    return WriteRegisterField(ScanObj, kRegMotorVref, kFastVrefMask, uint8_t(row.vref * 16));
}

double FastUnit() {
    return ScanObj.m_StepFactor * ScanObj.m_PeriodMultiplier * ScanObj.m_Table2Steps;
}

int LoadFastTable(std::vector<uint16_t>& table, int longCurve) {
    MakeEvenAndLimit(table);
    if (!ScanObj.SetFastSlopeTable(table.data(), int32_t(table.size()), longCurve))
        return 0;
    return int(table.size());
}

// The slope row of a fast-move direction or resolution, or null.
SlopeRec* SlopeRow(int index) {
    if (index < 0 || index >= int(kSlopeRecSlots))
        return nullptr;
    return &api_slopeRec[index];
}

} // namespace

std::vector<uint16_t> fv::driver::RampEntries(const double* curve, size_t limit, double speed,
                                              double unit) {
    std::vector<uint16_t> entries;
    // Stops at the first point not below the speed: points 200, 400, 800 with speed 500 give two
    // entries.
    for (size_t i = 0; i < limit && speed > curve[i]; ++i)
        entries.push_back(TableEntry(TimerValue(curve[i], unit)));
    return entries;
}

void fv::driver::MakeEvenAndLimit(std::vector<uint16_t>& table) {
    // Padding comes before the cut; an empty table counts as even, so back() is never called on
    // it.
    if (table.size() % 2)
        table.push_back(table.back());
    if (table.size() > kMaxTableEntries)
        table.resize(kMaxTableEntries);
}

int SetShortFastTable(int forward) {
    const SlopeRec& row = forward ? api_SD_F_Rec : api_SD_B_Rec;
    const SlopeCurveRec* curve = CurveOf(row);
    if (!curve)
        return 0;
    if (!WriteFastVref(row) || !ScanObj.SetTable2Steps(row.unit))
        return 0;
    std::vector<uint16_t> table =
        RampEntries(curve->curve, size_t(std::max(curve->count, 0)), row.pps, FastUnit());
    return LoadFastTable(table, 0);
}

int SetFastTable(double period, int longCurve) {
    // The two fast-move rows sit at the end of the counted rows: forward is the last of them,
    // backward the one after.
    SlopeRec* row = SlopeRow(period >= 0 ? api_iResolutionCnt - 1 : api_iResolutionCnt);
    const SlopeCurveRec* curve = row ? CurveOf(*row) : nullptr;
    if (!curve)
        return 0;
    const int32_t limit = std::min(row->stepLimit, curve->count);
    if (!ScanObj.SetTable2Steps(row->unit) || !WriteFastVref(*row))
        return 0;
    // A period in milliseconds becomes pulses per second: 0.01 gives 100000, 0.5 gives 2000.
    const double speed = 1000.0 / std::fabs(period);
    std::vector<uint16_t> table =
        RampEntries(curve->curve, size_t(std::max(limit, 0)), speed, FastUnit());
    return LoadFastTable(table, longCurve);
}

void SetSlopeData(int resolution, int curve, int vref, int unit, int step) {
    int index = 0;
    if (resolution == 1)
        index = api_iResolutionCnt - 1;
    else if (resolution == -1)
        index = api_iResolutionCnt;
    else if (GetResID(resolution) < kResolutionSlots)
        index = int(GetResID(resolution));
    else
        return;
    SlopeRec* row = SlopeRow(index);
    if (!row)
        return;
    row->curve = curve;
    row->vref = vref;
    row->unit = unit;
    row->stepLimit = step;
}
