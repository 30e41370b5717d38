// The flatbed engine's motor values, carriage moves, carriage-lock test and the search of the
// calibration mark that fixes the origin of the scan area.
#include "driver/engine/CBookScan.h"

#include "driver/asic/DriverMemory.h"

#include <algorithm>
#include <cmath>
#include <iterator>

using namespace fv::driver;

namespace {

// The slope values of one motor row as the chip layer takes them.
struct SlopeRow {
    int row;
    int curve;
    int vref;
    int unit;
    int step;
};

// Rows 1 (fast forward) and -1 (return home) are the moves; the others the scan speeds by
// vertical resolution.
constexpr SlopeRow kFastRow{1, 8, 1, 2, 510};
constexpr SlopeRow kGoHomeRow{-1, 7, 1, 2, 510};
constexpr SlopeRow kQuietFastRow{1, 2, 1, 2, 110};
constexpr SlopeRow kQuietGoHomeRow{-1, 2, 1, 2, 110};
constexpr SlopeRow kScanRows[] = {
    {75, 1, 1, 2, 508},  {150, 2, 1, 2, 436}, {300, 2, 1, 2, 116}, {600, 3, 2, 4, 135},
    {1200, 3, 2, 4, 37}, {2400, 4, 3, 4, 22}, {4800, 5, 3, 4, 9},
};

// Scan speed bands (1/2400 inch per second, lower bound included): the slope values of the
// scan row and the shortest start the band allows. A Vref of 0 takes the shading-dependent
// value.
struct SpeedBand {
    double lowest;
    int curve;
    int vref;
    int unit;
    int step;
    uint16_t shortestStart;
};
constexpr SpeedBand kSpeedBands[] = {
    {4540, 1, 1, 2, 508, 508}, {2096, 2, 1, 2, 436, 436}, {800, 3, 1, 4, 37, 37},
    {580, 4, 0, 4, 22, 37},    {200, 3, 0, 4, 37, 37},    {100, 4, 0, 4, 22, 22},
    {53, 5, 0, 4, 9, 9},       {0, 6, 0, 4, 4, 4},
};

// Idle line periods by horizontal resolution (75, 150, 300, 600, 1200, other), normal and
// quiet motor values, USB 1.1 and USB 2.0.
constexpr uint8_t kNormalDummyLine[2][6] = {{0, 2, 3, 5, 5, 9}, {0, 1, 1, 2, 1, 1}};
constexpr uint8_t kSlientDummyLine[2][6] = {{2, 2, 3, 5, 5, 9}, {2, 1, 1, 2, 1, 1}};
constexpr double kUsb11BytesPerSecond = 512000;
constexpr double kUsb20BytesPerSecond = 5242880;
constexpr int32_t kMostDummyLines = 15;

// Carriage moves: the speed the chip layer is given, and the test positions of the lock test.
constexpr double kMoveSpeed = 0.01;
constexpr int kLockTestOut = 1000;
constexpr int kLockTestBack = -300;

// The mark search: front-end codes, where the area starts, and how a found edge maps to the
// origin (a 600-dpi pixel is 4 units).
constexpr uint8_t kMarkGain = 214;
constexpr int16_t kMarkOffset = 128;
constexpr uint16_t kMarkStart = 36;
constexpr uint16_t kMarkResolution = 600;
constexpr int kMarkStillSeconds = 40;
constexpr int kMarkEdgeSamples = 4;
constexpr uint16_t kMarkLeftBase = 190;
constexpr uint16_t kMarkTopBase = 1081;

// The position of the largest rise between neighbouring samples; ties keep the first, no rise
// gives 0.
template <class At>
int LargestRise(int count, At at) {
    int best = 0;
    int where = 0;
    for (int i = 0; i < count; ++i) {
        const int rise = int(at(i + 1)) - int(at(i));
        if (rise > best) {
            best = rise;
            where = i;
        }
    }
    return where;
}

void SetRow(CChip& chip, const SlopeRow& r) {
    chip.SetSlopeData(r.row, r.curve, r.vref, r.unit, r.step);
}

} // namespace

int CBookScan::ResolutionColumn(int resolution) {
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

uint32_t CBookScan::InitializeMotorTable() {
    SetFastMotorTable();
    SetGoHomeMotorTable();
    for (const SlopeRow& r : kScanRows)
        SetRow(*m_pChip, r);
    return 1;
}

uint32_t CBookScan::SetFastMotorTable() {
    SetRow(*m_pChip, kFastRow);
    return 1;
}

uint32_t CBookScan::SetGoHomeMotorTable() {
    SetRow(*m_pChip, kGoHomeRow);
    return 1;
}

uint32_t CBookScan::SetSlientFastMotorTable() {
    SetRow(*m_pChip, kQuietFastRow);
    return 1;
}

uint32_t CBookScan::SetSlientGoHomeMotorTable() {
    SetRow(*m_pChip, kQuietGoHomeRow);
    return 1;
}

int32_t CBookScan::CalculateDummyLine(sUniScanParam& request, int mode) {
    int32_t lines = 0;
    if (mode == 0) {
        double bytes = std::trunc(request.wPixels * request.bBitsPerSample / 8.0);
        if (request.bOneChannel == 0 || request.bChannel == 3)
            bytes *= 3;
        const double rate = m_UsbType == 2 ? kUsb20BytesPerSecond : kUsb11BytesPerSecond;
        const double perLine = rate * request.dLineTime / 1000.0;
        // Without a line time the link's need cannot be measured: the most idle lines.
        lines = perLine > 0 ? int32_t(std::min(bytes / perLine, double(kMostDummyLines)))
                            : kMostDummyLines;
    } else {
        const bool quiet = m_ScanParameter.bytes[34] == 1;
        const int row = m_UsbType == 2 ? 1 : 0;
        const int column = ResolutionColumn(request.wXRes);
        lines = quiet ? kSlientDummyLine[row][column] : kNormalDummyLine[row][column];
    }
    request.fStartStop = request.wXRes == 2400 ? 1 : 0;
    if (lines > kMostDummyLines - 1) {
        lines = kMostDummyLines;
        request.fStartStop = 1;
    }
    return lines;
}

uint32_t CBookScan::CalculateAndSetMotorTable(sUniScanParam& request) {
    double speed = 0;
    if (request.dLineTime > 0 && request.wYRes > 0)
        speed = (1000.0 / request.dLineTime) * (2400.0 / request.wYRes) / (request.bDummyLines + 1);
    const int q = request.fShading ? 1 : 3;
    const SpeedBand* band = &kSpeedBands[std::size(kSpeedBands) - 1];
    for (const SpeedBand& b : kSpeedBands) {
        if (speed >= b.lowest) {
            band = &b;
            break;
        }
    }
    m_pChip->SetSlopeData(request.wYRes, band->curve, band->vref ? band->vref : q, band->unit,
                          band->step);
    request.wYStart = std::max(request.wYStart, band->shortestStart);
    return 1;
}

uint32_t CBookScan::GoPos(int distance) {
    m_pChip->AutoRunMotor(kMoveSpeed, int16_t(distance));
    return 1;
}

uint32_t CBookScan::GoFrontPos(int distance) {
    return GoPos(distance);
}

uint32_t CBookScan::GoBackPos(int distance) {
    m_pChip->AutoRunMotor(-kMoveSpeed, int16_t(distance));
    return 1;
}

uint32_t CBookScan::WaitGoHome() {
    m_pChip->CheckCanAutoGoHome();
    m_pChip->StartAutoGoHome(kMoveSpeed);
    m_pChip->CheckCanAutoGoHome();
    m_AtCalPosition = 0;
    return 1;
}

uint32_t CBookScan::GoTOCalPos() {
    WaitGoHome();
    m_AtCalPosition = 1;
    return 1;
}

uint32_t CBookScan::SilentDunnyLine(uint16_t resolution, int& lines) {
    if (resolution == 75)
        lines = 2;
    else if (resolution == 150)
        lines = 1;
    return 1;
}

uint32_t CBookScan::CheckCarriageLock() {
    WaitGoHome();
    GoPos(kLockTestOut);
    GoPos(kLockTestBack);
    const bool stillHome = m_pChip->GetHomeSensorStatus() == 1;
    m_pChip->CheckCanAutoGoHome();
    m_pChip->StartAutoGoHome(kMoveSpeed);
    WaitGoHome();
    return stillHome ? 0 : 1;
}

uint32_t CBookScan::MarkDetect() {
    const int16_t offsets[3] = {kMarkOffset, kMarkOffset, kMarkOffset};
    const uint8_t gains[3] = {kMarkGain, kMarkGain, kMarkGain};
    WaitGoHome();
    m_pChip->WaitForMotorStill(kMarkStillSeconds);
    m_pChip->SwitchCCDPower(0);
    m_pChip->SetAspOffset(offsets);
    m_pChip->SetAspGainCode(gains);

    constexpr size_t kLineBytes = size_t(kMarkPixels) * 3;
    KBlock<uint8_t> image(kLineBytes * kMarkLines);
    if (!image)
        return Fail(kDriverStatusNoMemory);
    SetDefaultExpoTime(kMarkResolution);
    SimpleScan(image.get(), 0, kMarkStart, kMarkPixels, kMarkLines, kMarkResolution,
               kMarkResolution, 8, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0);
    m_pChip->SwitchCCDPower(1);
    m_pChip->CheckCanAutoGoHome();
    m_pChip->StartAutoGoHome(kMoveSpeed);

    auto green = [&](int line, int pixel) {
        return image[size_t(line) * kLineBytes + size_t(pixel) * 3 + 1];
    };
    uint16_t sumX = 0;
    for (int line = 0; line < kMarkEdgeSamples; ++line)
        sumX = uint16_t(sumX + LargestRise(kMarkPixels - 1, [&](int p) { return green(line, p); }));
    const int x = sumX / kMarkEdgeSamples;
    if (x < 2)
        return 0;
    int sumY = 0;
    for (int k = 0; k < kMarkEdgeSamples; ++k) {
        // Near the sensor's end the columns left of the edge would lie before the image.
        const int column = std::max(x * 5 / 6 - k, 0);
        sumY += LargestRise(kMarkLines - 1, [&](int r) { return green(r, column); });
    }
    const int y = sumY / kMarkEdgeSamples;
    if (y < 2)
        return 0;
    m_ViewLeft = uint16_t(x * 4 + kMarkLeftBase);
    m_ViewTop = uint16_t(y * 4 + kMarkTopBase);
    return 1;
}
