/*
 * Keeps the current scan request and answers the calls that set it up or report on the scanner.
 * SetScanParameter turns the caller's record into start position, pixel and line counts, exposure
 * and dummy lines in m_ScanParam, from which GetDataStatus later takes its sizes. A refused call
 * goes through Fail, which stores the reason in m_Status for GetScannerStatus to hand out. Queries
 * that ask the chip finish with ConnectionCheck, so a lost link turns their result into a failure.
 */
#include "driver/engine/CBookScan.h"

#include "driver/asic/GL841Operations.h"
#include "driver/engine/CGenesys841.h"
#include "driver/usb/USBIF.h"
#include "toolbox/Timer.h"

#include <cstring>

using namespace fv::driver;

// SetScanParameter adds these offsets to the left and top of each request.
uint16_t CBookScan::m_ViewLeft = 666;
uint16_t CBookScan::m_ViewTop = 1383;
int32_t CBookScan::b_IsFindScanner = 0;

namespace {

// The engine's start request: 300 dpi, 8 bits, line correction and gamma on.
sUniScanParam StartRequest() {
    sUniScanParam p;
    p.wXStart = 200;
    p.wPixels = 1000;
    p.wYStart = 500;
    p.wLines = 1000;
    p.wXRes = 300;
    p.wYRes = 300;
    p.bBitsPerSample = 8;
    p.fLineCorrection = 1;
    p.fGamma = 1;
    return p;
}

// Line exposure times (milliseconds) and sensor speed codes by resolution class.
struct ExposureClass {
    double time;
    uint8_t speed;
};

// Resolutions without a case of their own, 2400 dpi among them, get the longest time and speed
// code 1.
ExposureClass ExposureFor(int resolution) {
    switch (resolution) {
    case 75:
        return {double(4.6f), 4};
    case 150:
    case 300:
    case 600:
        // The value is a float widened to double and differs slightly from a plain 3.563.
        // GerCurrectExpoTime compares times with ==, so a changed literal type here would make
        // equal-looking times differ.
        return {double(3.563f), 4};
    case 1200:
        return {7.125, 2};
    default:
        return {8.25, 1};
    }
}

constexpr uint32_t kTerminateWaitTicks = 60; // one second

} // namespace

CBookScan::CBookScan()
    : m_pChip(std::make_unique<CGenesys841>()), m_ScanParam(StartRequest()),
      m_AgData(StartAgValues()), m_AgLastUsed(StartAgValues()),
      // ResetGamma writes every entry: the tables are not cleared before it.
      m_pGamma8(std::make_unique_for_overwrite<uint8_t[]>(3 * kGammaEntries)),
      m_pGamma16(std::make_unique_for_overwrite<uint16_t[]>(3 * kGammaEntries)) {
    ResetGamma();
}

CBookScan::~CBookScan() = default;

// Drops the link already held before it looks for the scanner again. The in-use question is asked
// only after the check has failed, to tell a scanner that is busy from one that is absent.
uint32_t CBookScan::FindScannerEx(const char* path) {
    m_pChip->CloseScannerLinked();
    if (!m_pChip->CheckScannerLinked(path))
        return Fail(USBIF_ScannerInUse() ? kDriverStatusInUse : kDriverStatusNotFound);
    return 1;
}

uint32_t CBookScan::InitializeDriver() {
    return 1;
}

uint32_t CBookScan::TerminateDriver() {
    m_pChip->ClearOffAsic();
    Delay(kTerminateWaitTicks, nullptr);
    return 1;
}

uint32_t CBookScan::GetADFMode(tagADFParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    // Only the first byte is written; the others keep what the caller had in them.
    mode->bytes[0] = 0;
    return 1;
}

// The record is filled before the chip is asked, so it is complete even when the lost link makes
// the call return 0.
uint32_t CBookScan::GetScannerAbilityEx(SCANNERABILITYEX* ability) {
    if (!ability)
        return Fail(kDriverStatusBadParameter);
    WriteScannerAbility(StandardScannerAbility(m_UsbType == 2), *ability);
    // The chip is asked for its properties (the link type among them); the answer is not used,
    // but a scanner that does not answer has been lost.
    uint8_t length = uint8_t(kAsicPropertyBytes);
    uint8_t property[kAsicPropertyBytes] = {};
    m_pChip->GetAsicProperty(&length, property);
    return ConnectionCheck();
}

// Refreshes byte 0 of the stored adapter record and copies the whole record out. The copy is made
// before the link check, so the adapter bit counts only when the call returns 1.
uint32_t CBookScan::GetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    // The adapter pulls its line low when it is connected.
    m_TPUParam.bytes[0] = m_pChip->GetDeviceStatus(1) == 0 ? 1 : 0;
    *mode = m_TPUParam;
    return ConnectionCheck();
}

// Selects the whole flatbed at 2400 dpi; the argument is ignored. Speed and line time become 0 and
// stay so until SetDefaultExpoTime fills them, as SetScanParameter has it do.
uint32_t CBookScan::ResetScannerParameter(SCANPARAMETER* parameter) {
    (void)parameter;
    sUniScanParam& p = m_ScanParam;
    p.wXStart = 0;
    p.wYStart = 0;
    p.wPixels = kFlatbedWidth;
    p.wLines = kFlatbedHeight;
    p.wXRes = 2400;
    p.wYRes = 2400;
    p.bBitsPerSample = 8;
    p.bSpeed = 0;
    p.bDummyLines = 0;
    p.dLineTime = 0.0;
    p.bOneChannel = 0;
    p.fLineCorrection = 1;
    p.fAutoGoHome = 1;
    p.fShading = 1;
    p.fGamma = 1;
    p.fStationary = 0;
    for (int c = 0; c < 3; ++c) {
        m_AfeOffset[c] = 128;
        m_AfeGain[c] = 128;
    }
    return 1;
}

uint32_t CBookScan::SetScanParameter(SCANPARAMETER* parameter) {
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    // The record is kept before it is checked: a rejected one is still the stored one (the
    // controller then lets no scan start from it).
    m_ScanParameter = *parameter;
    ScanParameterFields f = ReadScanParameter(m_ScanParameter);

    sUniScanParam& p = m_ScanParam;
    p.wXRes = f.xResolution;
    p.wYRes = f.yResolution;
    // The offsets are added without scaling by the resolution: with the initial m_ViewLeft, a left
    // of 100 gives 766 at 300 and at 1200 dpi alike.
    p.wXStart = uint16_t(f.left + m_ViewLeft);
    p.wYStart = uint16_t(f.top + m_ViewTop);
    // The product is formed in 32 bits, as two 16-bit factors can exceed 65535, and the division
    // drops fractions. A width of kAreaUnitsPerInch at 300 dpi gives 300 pixels.
    p.wPixels = uint16_t(uint32_t(f.width) * f.xResolution / kAreaUnitsPerInch);
    p.wLines = uint16_t(uint32_t(f.height) * f.yResolution / kAreaUnitsPerInch);
    p.bBitsPerSample = BytesPerSample(f.bitsPerPixel) == 2 ? 16 : 8;
    // The check needs the derived counts, so it runs after they are stored. A refused request has
    // therefore already replaced the resolution, position, size and sample depth, while the flags,
    // exposure and dummy lines below keep their earlier values.
    if (!IsAcceptableScanRequest(f.xResolution, f.yResolution, f.left, f.top, f.width, f.height,
                                 p.wPixels, p.wLines, p.bBitsPerSample / 8))
        return Fail(kDriverStatusBadParameter);

    p.fLineCorrection = 1;
    p.fAutoGoHome = 0;
    p.fShading = 1;
    // The chip's gamma tables are 8-bit; 16-bit samples go through the engine's own 16-bit tables
    // instead.
    p.fGamma = p.bBitsPerSample == 8;
    p.fStationary = 0;
    p.fKeepSetup = 0;
    if (f.colorMode == 2) {
        p.bOneChannel = 1;
        p.bChannel = 3;
    } else {
        p.bOneChannel = 0;
    }
    // This call and the next are virtual, so a derived engine brings in its own exposure and dummy
    // lines here without replacing the whole method.
    SetDefaultExpoTime(f.xResolution);
    p.bDummyLines = uint8_t(CalculateDummyLine(p, 1));

    uint8_t filmKind = m_TPUParam.bytes[8];
    // With lamp 1 the offset depends on the film flag and film kind; a combination that none of
    // the branches matches leaves m_BlackOffset as an earlier call set it. Lamp 2 takes 0, and
    // other lamp numbers take -256.
    switch (m_LampNumber) {
    case 1:
        if (f.filmFlag == 0)
            m_BlackOffset = 0;
        else if (f.filmFlag == 1 && (filmKind == 0 || filmKind == 4))
            m_BlackOffset = -256;
        else if (f.filmFlag == 1 && (filmKind == 1 || filmKind == 5))
            m_BlackOffset = 0;
        break;
    case 2:
        m_BlackOffset = 0;
        break;
    default:
        m_BlackOffset = -256;
        break;
    }
    return 1;
}

// Checks only the resolution pair and stores nothing of the request. The black offset is reset
// first, so even a refused call changes it.
uint32_t CBookScan::SetLocalParameter(SCANPARAMETER* parameter) {
    m_BlackOffset = -256;
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    ScanParameterFields f = ReadScanParameter(*parameter);
    if (!IsSupportedResolutionPair(f.xResolution, f.yResolution))
        return Fail(kDriverStatusBadParameter);
    return 1;
}

// Gives the line and each colour channel the same time; 1200 dpi, for example, sets 7.125 ms
// throughout and speed code 2.
uint32_t CBookScan::SetDefaultExpoTime(int resolution) {
    ExposureClass e = ExposureFor(resolution);
    m_ScanParam.dLineTime = e.time;
    for (double& t : m_ScanParam.dChannelTime)
        t = e.time;
    m_ScanParam.bSpeed = e.speed;
    return 1;
}

uint32_t CBookScan::GetScanParameter(SCANPARAMETER* parameter) {
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    return 1;
}

uint32_t CBookScan::GetScannerStatus(uint8_t* status) {
    if (!status)
        return Fail(kDriverStatusBadParameter);
    *status = m_Status;
    return 1;
}

uint32_t CBookScan::GetDataStatus(tagDataStatus* status) {
    if (!status)
        return Fail(kDriverStatusBadParameter);
    // The depth comes from the caller's stored record but the counts come from m_ScanParam, so the
    // two describe the same scan only once SetScanParameter has run.
    uint8_t bitsPerPixel = m_ScanParameter.bytes[18];
    WriteDataStatus(ComputeDataStatus(bitsPerPixel, m_ScanParam.wPixels, m_ScanParam.wLines),
                    *status);
    return 1;
}

uint32_t CBookScan::SetShadingCalGoHomeMotorTable() {
    return 1;
}

uint32_t CBookScan::GerCurrectExpoTime(int resolution, int mode, double& line, double& a, double& b,
                                       double& c) {
    const double time = ExposureFor(resolution).time;
    line = time;
    if (resolution == 75) {
        a = b = c = time;
    } else {
        a = b = (c == time) ? 1.0 : 0.0;
    }
    // Mode 1 doubles the channel times but lengthens the line by a fixed step for its resolution
    // class. At 75 dpi the channels go from 4.6 to 9.2 ms and the line from 4.6 to 6.7 ms.
    if (mode == 1) {
        a *= 2;
        b *= 2;
        c *= 2;
        const bool low =
            resolution == 75 || resolution == 150 || resolution == 300 || resolution == 600;
        line += low ? 2.1 : resolution == 1200 ? 4.2 : 8.4;
    }
    return 1;
}

uint32_t CBookScan::SetAGData(tagsAgParameter* data) {
    if (!data)
        return Fail(kDriverStatusBadParameter);
    m_AgData = ReadAgParameter(*data);
    return 1;
}

// Answers with m_AgLastUsed, which SetAGData does not touch, so values just set are not echoed
// back here.
uint32_t CBookScan::GetAGData(tagsAgParameter* data) {
    if (!data)
        return Fail(kDriverStatusBadParameter);
    WriteAgParameter(m_AgLastUsed, *data);
    return 1;
}

uint32_t CBookScan::InitialButton(BUTTONINFO* info) {
    if (!info)
        return Fail(kDriverStatusBadParameter);
    WriteButtonInfo(*info);
    return 1;
}

uint32_t CBookScan::GetCarriagePosition(tagDirectionControl* position) {
    if (!position)
        return Fail(kDriverStatusBadParameter);
    std::memset(position->bytes, 0, sizeof position->bytes);
    return 1;
}

uint32_t CBookScan::SetScannerHandle(uint32_t handle) {
    uint8_t record[kDevicePropertyBytes] = {};
    // The handle takes the first four bytes in the host's byte order and the rest of the record
    // stays zero. The record is logged before the chip is brought up.
    std::memcpy(record, &handle, sizeof handle);
    uint8_t length = 0;
    m_pChip->LogDeviceProperty(&length, record);
    m_pChip->InitiateAsic();
    return 1;
}
