// The film engine's object, its request rules (exposure, idle lines, the local parameter check),
// its moves to the film calibration position, its calibration files and its mode switch.
#include "driver/engine/CFAUScan.h"

#include "driver/engine/CalibrationFile.h"

using namespace fv::driver;

namespace {

// The film calibration position lies this far beyond the scan area's top edge.
constexpr int kCalibrationBeyondTop = 1050;

// The film engine's tables by resolution column (75, 150, 300, 600, 1200 dpi, any other):
// line exposure (milliseconds) and sensor speed code, the line time added when the channels'
// exposures differ, and the idle line periods between delivered lines on USB 1.1 and USB 2.0.
struct FilmExposure {
    double time;
    uint8_t speed;
};
constexpr int kColumns = CBookScan::kResolutionColumns;
constexpr FilmExposure kFilmExposure[kColumns] = {{4.125, 4}, {4.125, 4}, {4.125, 4},
                                                  {4.125, 4}, {8.25, 2},  {8.25, 1}};
constexpr double kExposureAdjustment[kColumns] = {2.1, 2.1, 2.1, 2.1, 4.2, 8.4};
constexpr uint8_t kNormalDummyLine[2][kColumns] = {{0, 0, 1, 0, 0, 1}, {0, 0, 1, 0, 0, 0}};
constexpr int32_t kMostDummyLines = 15;

// Square pairs pass from 300 to 2400 dpi, and 2400 x 4800 is the one unequal pair taken. 150 x 150
// and 1200 x 2400 are both refused.
bool FilmResolutionPair(uint16_t x, uint16_t y) {
    return (x == y && (x == 300 || x == 600 || x == 1200 || x == 2400)) || (x == 2400 && y == 4800);
}

} // namespace

CFAUScan::CFAUScan() {
    // The inherited warm-up switches and queries the lamp through this number, so it acts on lamp
    // 1 here.
    m_LampNumber = 1;
    for (int32_t& tail : m_WhiteTail)
        tail = 225;
    m_GainTarget = 210;
    m_ShadingFirstPixel = 9200;
    m_ShadingEndPixel = 12400;
}

CFAUScan::~CFAUScan() = default;

// Rounds up to the next class and caps at the top one: 300 gives 600, 601 gives 1200, 4800 gives
// 2400.
int CFAUScan::ResolutionClass(int resolution) {
    if (resolution > 1200)
        return 2400;
    if (resolution > 600)
        return 1200;
    return 600;
}

// A freshly set mode forces the full set-up. Otherwise both the request's keep flag and the
// engine's own hold must be clear.
bool CFAUScan::FullSetUp() const {
    return m_ModeJustSet == 1 ||
           (ReadScanParameter(m_ScanParameter).keepCarriage == 0 && m_HoldCarriage == 0);
}

uint32_t CFAUScan::CheckAdapter() {
    if (m_pChip->GetDeviceStatus(1) == 0)
        return 1;
    // A lost link can also give a nonzero status, so it is ruled out before the adapter is
    // reported missing.
    if (!ConnectionCheck())
        return 0;
    return Fail(kDriverStatusNoFilmAdapter);
}

uint32_t CFAUScan::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return Fail(kDriverStatusBadParameter);
    // Checked first, so that without an adapter the inherited steps touch neither lamp nor motor.
    if (!CheckAdapter())
        return 0;
    return CBookScan::SetTPUMode(mode);
}

uint32_t CFAUScan::GoTOCalPos() {
    const int position = m_pChip->GetMotorPosition();
    // The move is relative: with m_ViewTop at 1500 and the carriage at 500 it runs 2050 steps, and
    // at 2550 it runs none. GoPos narrows the distance to 16 bits.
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

// Leaves the caller's line count as it came.
uint32_t CFAUScan::SilentDunnyLine(uint16_t, int&) {
    return 1;
}

uint32_t CFAUScan::SetDefaultExpoTime(int resolution) {
    const FilmExposure& e = kFilmExposure[ResolutionColumn(resolution)];
    m_ScanParam.dLineTime = e.time;
    for (double& t : m_ScanParam.dChannelTime)
        t = e.time;
    m_ScanParam.bSpeed = e.speed;
    return 1;
}

uint32_t CFAUScan::AdjustTG(int resolution, sUniScanParam& request) {
    // Adds to the time already in the request, so each further call lengthens the line again; 8.25
    // ms at 1200 dpi becomes 12.45.
    request.dLineTime += kExposureAdjustment[ResolutionColumn(resolution)];
    return 1;
}

int32_t CFAUScan::CalculateDummyLine(sUniScanParam& request, int mode) {
    if (mode == 0)
        return CBookScan::CalculateDummyLine(request, 0);
    // On this path fStartStop keeps the caller's value unless the count reaches the limit, whereas
    // mode 0 always rewrites it.
    int32_t lines = kNormalDummyLine[m_UsbType == 2 ? 1 : 0][ResolutionColumn(request.wXRes)];
    if (lines > kMostDummyLines - 1) {
        lines = kMostDummyLines;
        request.fStartStop = 1;
    }
    return lines;
}

uint32_t CFAUScan::SaveCalibrationData(int resolution) {
    return SaveCalibrationFile(CalibrationLetter(CalibrationEngine::kFilm, resolution)) ? 1 : 0;
}

uint32_t CFAUScan::LoadCalibrationData() {
    const int resolution = ReadScanParameter(m_ScanParameter).xResolution;
    // The letter must come out the same as the one used when saving, so it is built from the same
    // engine and a resolution.
    return LoadCalibrationFile(CalibrationLetter(CalibrationEngine::kFilm, resolution)) ? 1 : 0;
}

uint32_t CFAUScan::SetLocalParameter(SCANPARAMETER* parameter) {
    if (!parameter)
        return Fail(kDriverStatusBadParameter);
    const ScanParameterFields f = ReadScanParameter(*parameter);
    const bool film = f.filmFlag != 0;
    // The film kind comes from the last mode set, not from this request, so SetTPUMode has to come
    // first.
    const uint8_t kind = ReadTPUParameter(m_TPUParam).filmKind;
    if (!film)
        m_BlackOffset = 0;
    else if (BlackLevelFilm(kind))
        m_BlackOffset = -256;
    else if (KeptBlackLevelFilm(kind))
        m_BlackOffset = 0;
    // The black offset is already updated here, even when the pair is then refused. Without film,
    // only 300 dpi across with a nonzero vertical resolution passes.
    const bool accepted = film ? FilmResolutionPair(f.xResolution, f.yResolution)
                               : f.xResolution == 300 && f.yResolution != 0;
    return accepted ? 1 : Fail(kDriverStatusBadParameter);
}
