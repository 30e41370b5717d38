/*
 * Brings the driver up by copying the Rg_ setting tables into the api_ records and into the shared
 * ScanObj, through which the USB and chip traffic runs. GInitializeDriver has to succeed before
 * the resolution lookups have rows to answer from, and GTerminateDriver releases the sensor and
 * slope settings again. Bit 0 of api_wDrvStatus records which of the two ran last, so a repeated
 * call of either does nothing and answers 1. Stopping and reading are tied together by bestop:
 * GStopScan raises it and GReadScan refuses while it is set.
 */
#include "driver/asic/GenericDriver.h"

#include "driver/asic/GL841Registers.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/asic/SettingParsers.h"
#include "driver/asic/SettingTables.h"

#include <algorithm>
#include <cstring>
#include <iterator>

using namespace fv::driver;

extern "C" {

uint16_t api_wDrvStatus = 0;
int32_t bestop = 0;
int32_t clkusb = 0;
int32_t clkasic = 0;
int32_t api_iExtCrystal = 0;
uint16_t api_ScanParameter_XRes = 0;
int32_t api_iLineDiff = 0;
int32_t api_iStgCCD = 0;
int32_t api_iStgDiff = 0;

} // extern "C"

namespace {

constexpr int32_t kExternalCrystal = 0x100;
constexpr uint8_t kBulkSelector = 0x82;
constexpr uint32_t kRawBufferBytes = 6291456;

// The base register image from the {register, value, flag} triples.
void FillRegisterTable() {
    for (size_t i = 0; i < kNormalRegisterTriples; ++i) {
        const uint8_t* triple = &Rg_Normal_Register_Setting[3 * i];
        // Registers without a triple keep the zero stored by GInitializeDriver, a later triple for
        // the same register replaces an earlier one, and a register number beyond the table is
        // skipped instead of being written past its end.
        if (triple[0] < kRegisterTableSize)
            api_RegTable[triple[0]] = {triple[1], triple[2]};
    }
}

} // namespace

int GInit_BindDevice() {
    return 1;
}

int GFindScannerEx(const char* path) {
    return ScanObj.OpenDevice(path) ? 1 : 0;
}

// A failure on the way answers 0 with the initialised bit still clear, so the next call runs the
// whole sequence again from the clearing steps.
int GInitializeDriver() {
    if (api_wDrvStatus & kDriverInitialised)
        return 1;
    // What an earlier failed attempt copied is released before the records start again.
    ClearSlopeData();
    ClearSensorSetting();
    std::memset(api_RegTable, 0, sizeof api_RegTable);
    // The zeros that remain behind the copied resolutions end the list, and GetResID(0) finds the
    // first of them.
    std::fill(std::begin(api_iResolutions), std::end(api_iResolutions), 0);
    std::memset(api_SlopeCurve, 0, sizeof api_SlopeCurve);

    api_iLineDiff = Rg_Line_Difference;
    api_iStgCCD = Rg_Stagger_CCD;
    api_iStgDiff = Rg_Stagger_Difference;
    clkusb = Rg_Clock_USB;
    clkasic = Rg_Clock_ASIC;
    // The factor scales the motor timer values in IMotor::TimerValue; a clock of 30 gives 0.5.
    // With a clock of 0 the division is skipped and the factor stays as it was.
    if (clkasic != 0)
        ScanObj.m_StepFactor = 15.0 / clkasic;
    if (clkusb != 0 && clkasic != 0) {
        api_iExtCrystal = 0;
        clkusb |= kExternalCrystal;
        ScanObj.SetScannerClock(uint32_t(clkusb), uint32_t(clkasic));
    }

    ScanObj.m_BulkSetupTime = Rg_Bulk_setup_ome_time;
    ScanObj.m_ShadingEnable = Rg_Shading_Enable;
    ScanObj.m_GammaEnable = Rg_Gamma_Enable;
    ScanObj.m_AverageLimit = Rg_Stagger_Average_Limit;
    ScanObj.m_StaggerOrder = Rg_Stagger_Difference_First;
    if (!ScanObj.WriteUsbRegister(kUsbRegInterfaceReady, 1))
        return 0;

    ScanObj.m_BulkSelector = kBulkSelector;
    ScanObj.m_LampPWM = uint16_t(Rg_PWM_Lamp[0]);
    ScanObj.m_MaxResolution = uint16_t(Rg_Y_Gear);
    // The table counts in units of 1024, so 64 becomes 65536.
    ScanObj.m_ScanBufferThreshold = uint32_t(Rg_Scan_Buffer_Threshold) * 1024;
    // The table's buffer size and thread priority are replaced by the ones actually used.
    ScanObj.m_RawBufferSize = kRawBufferBytes;
    ScanObj.m_ThreadPriority = -1;
    ScanObj.m_StopFlag = 0;

    std::copy(std::begin(Rg_Available_Resolutions), std::end(Rg_Available_Resolutions),
              api_iResolutions);
    // One more than the listed resolutions, so that GetSlopeSetting also gets the zero entry,
    // which is the fast-move row.
    api_iResolutionCnt = int32_t(std::size(Rg_Available_Resolutions)) + 1;

    if (!GetSensorSetting())
        return 0;
    be_multi_FLE = int32_t(GetFLEitem());

    ScanObj.SetBGRLineSequence(Rg_BGR_Line_Sequence != 0 ? 1 : 0);
    ScanObj.SetLineDifference(uint8_t(api_iLineDiff));
    ScanObj.SetStgCCDParam(api_iStgCCD, uint32_t(api_iStgDiff));

    FillRegisterTable();
    ScanObj.SetConfig(api_RegTable, kRegisterTableSize);

    // IAFE keeps this pointer, not a copy, and reads the records each time a mode is set, so they
    // must stay in place.
    ScanObj.SetAFEScanConfig(api_AFEConfig[0], 2);
    ScanObj.SetScanConfig(api_CCDConfig[0], 2);

    if (!GetSlopeSetting(api_iResolutions, api_iResolutionCnt))
        return 0;
    api_wDrvStatus |= kDriverInitialised;
    return 1;
}

int GTerminateDriver() {
    if (!(api_wDrvStatus & kDriverInitialised))
        return 1;
    ClearSlopeData();
    ClearSensorSetting();
    ScanObj.Terminate();
    api_wDrvStatus &= uint16_t(~kDriverInitialised);
    return 1;
}

int GInitializeScanner() {
    return ScanObj.Initiate() ? 1 : 0;
}

int GetConnectionType(unsigned char* type) {
    return ScanObj.GetConnectionType(type) ? 1 : 0;
}

int GReadScan(unsigned char* ignored, unsigned char* buffer, unsigned long bytes) {
    (void)ignored;
    // An unsigned long can be 64 bits wide; a larger request would be cut short by the conversion
    // to 32 bits below.
    if (bestop || !buffer || bytes > UINT32_MAX)
        return 0;
    const uint32_t length = uint32_t(bytes);
    auto* words = reinterpret_cast<uint16_t*>(buffer);
    // The staggered readers are used just for a staggered sensor scanned at its base resolution;
    // other horizontal resolutions take the plain readers.
    if (api_iStgCCD == 1 && ScanObj.m_XBaseResolution == api_ScanParameter_XRes) {
        return (ScanObj.m_16Bit ? ScanObj.GetStgImageDataW(words, length)
                                : ScanObj.GetStgImageDataB(buffer, length))
                   ? 1
                   : 0;
    }
    return (ScanObj.m_16Bit ? ScanObj.GetImageDataW(words, length)
                            : ScanObj.GetImageDataB(buffer, length))
               ? 1
               : 0;
}

int GStopScan() {
    // Raised before the chip is told to stop, so a read that begins after this is refused even
    // when StopScan fails.
    bestop = 1;
    return ScanObj.StopScan() ? 1 : 0;
}

unsigned GetResID(int resolution) {
    return unsigned(
        std::find(std::begin(api_iResolutions), std::end(api_iResolutions), int32_t(resolution)) -
        std::begin(api_iResolutions));
}

int GetRes_Unit(int resolution) {
    const unsigned row = GetResID(resolution);
    // A resolution that is not in the list comes back as 16 and must not be used as an index.
    if (row >= kResolutionSlots || int32_t(row) > api_iResolutionCnt)
        return 0;
    return api_slopeRec[row].unit;
}
