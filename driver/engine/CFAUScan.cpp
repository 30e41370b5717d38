// The film engine's object, its request rules (exposure, idle lines, the local parameter check),
// its moves to the film calibration position, its calibration files and its mode switch.
#include "driver/engine/CFAUScan.h"

using namespace fv::driver;

namespace {

// The film calibration position lies this far beyond the scan area's top edge.
constexpr int kCalibrationBeyondTop = 1050;

// Line exposure (milliseconds) and sensor speed code by resolution.
struct FilmExposure {
    double time;
    uint8_t speed;
};

FilmExposure FilmExposureFor(int resolution) {
    switch (resolution) {
    case 75:
    case 150:
    case 300:
    case 600:
        return {4.125, 4};
    case 1200:
        return {8.25, 2};
    default:
        return {8.25, 1};
    }
}

// The line time added when the channels' exposures differ.
double ExposureAdjustment(int resolution) {
    switch (resolution) {
    case 75:
    case 150:
    case 300:
    case 600:
        return 2.1;
    case 1200:
        return 4.2;
    default:
        return 8.4;
    }
}

// Idle line periods between delivered lines by horizontal resolution (75, 150, 300, 600, 1200,
// any other), USB 1.1 and USB 2.0.
constexpr uint8_t kNormalDummyLine[2][6] = {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 0}};
constexpr int32_t kMostDummyLines = 15;

int DummyColumn(uint16_t resolution) {
    switch (resolution) {
    case 75:
        return 0;
    case 150:
        return 1;
    case 300:
        return 2;
    case 600:
        return 3;
    case 1200:
        return 4;
    default:
        return 5;
    }
}

// The film's calibration files: one for the 600 class and below, one for the others.
char FilmLetter(int resolution) {
    switch (resolution) {
    case 75:
    case 150:
    case 300:
    case 600:
        return 'N';
    default:
        return 'M';
    }
}

// The film flag of a scan request: a film scan without the infrared channel.
constexpr size_t kFilmFlagByte = 32;
// Film kind codes of the adapter mode whose black level is taken out, and whose is not.
bool DarkBaseFilm(uint8_t kind) {
    return kind == 0 || kind == 4;
}
bool ClearBaseFilm(uint8_t kind) {
    return kind == 1 || kind == 5;
}

bool FilmResolutionPair(uint16_t x, uint16_t y) {
    return (x == y && (x == 300 || x == 600 || x == 1200 || x == 2400)) ||
           (x == 2400 && y == 4800);
}

} // namespace

CFAUScan::CFAUScan() {
    m_LampNumber = 1;
    for (int32_t& tail : m_WhiteTail)
        tail = 225;
    m_GainTarget = 210;
    m_ShadingFirstPixel = 9200;
    m_ShadingEndPixel = 12400;
}

CFAUScan::~CFAUScan() = default;

int CFAUScan::ResolutionClass(int resolution) {
    if (resolution > 1200)
        return 2400;
    if (resolution > 600)
        return 1200;
    return 600;
}

bool CFAUScan::FullSetUp() const {
    return m_ModeJustSet == 1 || (m_ScanParameter.bytes[33] == 0 && m_HoldCarriage == 0);
}

uint32_t CFAUScan::CheckAdapter() {
    if (m_pChip->GetDeviceStatus(1) == 0)
        return 1;
    if (!ConnectionCheck())
        return 0;
    return Fail(kDriverStatusNoFilmAdapter);
}

uint32_t CFAUScan::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    if (!CheckAdapter())
        return 0;
    return CBookScan::SetTPUMode(mode);
}

uint32_t CFAUScan::GoTOCalPos() {
    const int position = m_pChip->GetMotorPosition();
    GoPos(int(m_ViewTop) - position + kCalibrationBeyondTop);
    m_AtCalPosition = 1;
    return 1;
}

uint32_t CFAUScan::GoFrontPos(int) {
    return 1;
}

uint32_t CFAUScan::SetShadingCalGoHomeMotorTable() {
    return 1;
}

uint32_t CFAUScan::SilentDunnyLine(uint16_t, int&) {
    return 1;
}

uint32_t CFAUScan::SetDefaultExpoTime(int resolution) {
    const FilmExposure e = FilmExposureFor(resolution);
    m_ScanParam.dLineTime = e.time;
    for (double& t : m_ScanParam.dChannelTime)
        t = e.time;
    m_ScanParam.bSpeed = e.speed;
    return 1;
}

uint32_t CFAUScan::AdjustTG(int resolution, sUniScanParam& request) {
    request.dLineTime += ExposureAdjustment(resolution);
    return 1;
}

int32_t CFAUScan::CalculateDummyLine(sUniScanParam& request, int mode) {
    if (mode == 0)
        return CBookScan::CalculateDummyLine(request, 0);
    int32_t lines = kNormalDummyLine[m_UsbType == 2 ? 1 : 0][DummyColumn(request.wXRes)];
    if (lines > kMostDummyLines - 1) {
        lines = kMostDummyLines;
        request.fStartStop = 1;
    }
    return lines;
}

uint32_t CFAUScan::SaveCalibrationData(int resolution) {
    return SaveCalibrationFile(FilmLetter(resolution));
}

uint32_t CFAUScan::LoadCalibrationData() {
    return LoadCalibrationFile(FilmLetter(ReadScanParameter(m_ScanParameter).xResolution));
}

uint32_t CFAUScan::SetLocalParameter(SCANPARAMETER* parameter) {
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    const ScanParameterFields f = ReadScanParameter(*parameter);
    const bool film = parameter->bytes[kFilmFlagByte] != 0;
    const uint8_t kind = m_TPUParam.bytes[8];
    if (!film)
        m_BlackOffset = 0;
    else if (DarkBaseFilm(kind))
        m_BlackOffset = -256;
    else if (ClearBaseFilm(kind))
        m_BlackOffset = 0;
    const bool accepted = film ? FilmResolutionPair(f.xResolution, f.yResolution)
                               : f.xResolution == 300 && f.yResolution != 0;
    return accepted ? 1 : Fail(kDriverStatusBadParameter);
}
