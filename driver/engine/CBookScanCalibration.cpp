// The flatbed engine's calibration: the front end's offset and gain codes found by halving
// searches on single stationary lines (the offset over the dark mark, the gain over the white
// strip), the dark shading with the lamp off and the white shading over the strip, each the
// trimmed mean of 30 lines per pixel; the shading download; and the calibration files that let a
// later session skip all of it.
#include "driver/engine/CBookScan.h"

#include "driver/asic/DriverMemory.h"
#include "driver/engine/CalibrationFile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <memory>
#include <vector>

using namespace fv::driver;

namespace {

// A resolution class of the shading scans: its resolution, the factor from 2400 dpi, the start
// lines of the white (moving) and dark (stationary) scans, and the dark smoothing window.
struct ShadingClass {
    uint16_t resolution;
    int factor;
    uint16_t whiteStart;
    uint16_t darkStart;
    int window;
};
constexpr ShadingClass kShadingClasses[] = {
    {600, 4, 135, 116, 25},
    {1200, 2, 37, 37, 50},
    {2400, 1, 22, 22, 100},
};

// The class of a resolution: 600 for 75 to 600 dpi, 1200 for 1200, 2400 for any other.
const ShadingClass& ClassOf(int resolution) {
    switch (resolution) {
    case 75:
    case 150:
    case 300:
    case 600:
        return kShadingClasses[0];
    case 1200:
        return kShadingClasses[1];
    default:
        return kShadingClasses[2];
    }
}

// A request's own class, by range rather than by the listed resolutions.
uint16_t ClassByRange(int resolution) {
    if (resolution > 1200)
        return 2400;
    if (resolution > 600)
        return 1200;
    return 600;
}

// Shading scans: 30 lines, of which each pixel keeps the mean of the middle 20, for at most
// 21400 pixels of the class resolution; the regrouped planes fill the working buffers exactly.
constexpr int kShadingLines = 30;
constexpr int kTrimFirst = 5;
constexpr int kTrimCount = 20;
constexpr int kPlanePixels = 21400;
constexpr size_t kShadingSamples = size_t(3) * kPlanePixels * kShadingLines;
constexpr uint16_t kShadingYResolution = 600;

// The front-end searches: eight halvings from the middle code, on one stationary line 36 units
// from the carriage; the gain line over the middle of the white strip.
constexpr int kSearchStart = 36;
constexpr int kSearchPasses = 8;
constexpr uint8_t kSearchMiddle = 128;
constexpr uint16_t kGainLeft = 10100;
constexpr uint16_t kSearchYResolution = 600;

// Carriage moves around the white scan.
constexpr int kBackBeforeWhite = -188;
constexpr int kFrontAfterWhite = 200;

// The gain law of the front end: level = 208 / (283 - code), codes 0 to 255, levels used from
// 0.75 to 7.1. Exposure data hold levels in units of 1/4096.
constexpr double kGainNumerator = 208.0;
constexpr double kGainBase = 283.0;
constexpr double kLowestLevel = 0.75;
constexpr double kHighestLevel = 7.1;
constexpr double kLevelUnit = 4096.0;
constexpr size_t kAgGainEntry = 8;

// Dark values further than this from their pixel's own mean are not smoothed.
constexpr int kDarkOutlier = 20;

// The order in which a full calibration goes through the classes (75 dpi has the 600 class's
// scans but its own exposure and file).
constexpr uint16_t kAllClasses[] = {2400, 1200, 600, 75};

// The lamp of the engine on, unless it already is.
void LightLamp(CBookScan& engine) {
    if (engine.m_pChip->GetLampStatus(engine.m_LampNumber) == 0) {
        engine.m_pChip->SwitchLampPower(engine.m_LampNumber, 1);
        engine.m_pChip->SetLampLuminance(engine.m_LampLuminance);
    }
}

// One halving step of a search: toward higher codes when `up`.
uint8_t Halve(uint8_t value, uint8_t step, bool up) {
    return up ? uint8_t(value + step / 2) : uint8_t(value - step + step / 2);
}

// The per-channel average of 8-bit samples of pixels [from, to) of a three-channel line.
void Averages(const std::vector<uint8_t>& line, int from, int to, int average[3]) {
    for (int c = 0; c < 3; ++c) {
        long sum = 0;
        for (int p = from; p < to; ++p)
            sum += line[size_t(p) * 3 + size_t(c)];
        average[c] = to > from ? int(sum / (to - from)) : 0;
    }
}

// The window of the shading scans at a class: the first pixel (of the class resolution) and
// the pixels scanned, kept inside the planes.
struct ShadingWindow {
    int first;
    int pixels;
};

ShadingWindow WindowOf(const CBookScan& engine, const ShadingClass& k) {
    const int first = std::clamp(engine.m_ShadingFirstPixel / k.factor, 0, kPlanePixels);
    const int end = std::clamp(engine.m_ShadingEndPixel / k.factor, first, kPlanePixels);
    return {first, end - first};
}

// Sorts the 30 samples of every pixel and channel of the scan (R, G, B samples of each pixel,
// line after line) into `planes`, three planes of kPlanePixels x 30 samples in which pixel p
// counts from the sensor's left end; pixels not scanned keep no samples (zeros).
void Regroup(const uint16_t* scan, ShadingWindow w, uint16_t* planes) {
    for (int line = 0; line < kShadingLines; ++line) {
        const uint16_t* row = scan + size_t(line) * size_t(w.pixels) * 3;
        for (int k = 0; k < w.pixels; ++k) {
            const size_t p = size_t(w.first + k);
            for (int c = 0; c < 3; ++c)
                planes[(size_t(c) * kPlanePixels + p) * kShadingLines + size_t(line)] =
                    row[size_t(k) * 3 + size_t(c)];
        }
    }
}

// The engine's shading work, made when the first shading scan needs it, with what Regroup
// reads of the scan cleared, as in a block fresh from the memory pair; null when no memory can
// be had. The planes hold only the window's pixels (a pixel outside it reads as zero, see
// PixelSum), so that a narrow window (film) neither clears nor touches the megabytes it never
// uses.
ShadingWork* PrepareShadingWork(CBookScan& engine, ShadingWindow w) {
    if (!engine.m_pShadingWork)
        engine.m_pShadingWork = ShadingWork::Make(kShadingSamples, kPlanePixels);
    if (!engine.m_pShadingWork)
        return nullptr;
    std::fill_n(engine.m_pShadingWork->scan.get(), size_t(w.pixels) * 3 * kShadingLines,
                uint16_t(0));
    return engine.m_pShadingWork.get();
}

// The sum of the middle twenty of one pixel's thirty samples (sorted in place).
long TrimmedSum(uint16_t* samples) {
    std::sort(samples, samples + kShadingLines);
    long sum = 0;
    for (int i = kTrimFirst; i < kTrimFirst + kTrimCount; ++i)
        sum += samples[i];
    return sum;
}

// The trimmed sum of plane pixel `p` of channel `c`; a pixel outside the scanned window has
// thirty zero samples.
long PixelSum(uint16_t* planes, ShadingWindow w, int c, int p) {
    if (p < w.first || p >= w.first + w.pixels)
        return 0;
    return TrimmedSum(planes + (size_t(c) * kPlanePixels + size_t(p)) * kShadingLines);
}

// Moving average of `raw` over `window` values centred on each pixel, into `work`; pixels too
// near the ends keep their raw values. Partial sums are kept as integers.
void SmoothRun(const double* raw, double* work, size_t stride, int count, int window) {
    const double half = window / 2.0;
    for (int p = int(half); p < count - half; ++p) {
        const int from = int(p - half);
        const int to = int(p + half);
        long sum = 0;
        for (int i = from; i < to; ++i)
            sum = long(double(sum) + raw[size_t(i) * stride]);
        work[size_t(p) * stride] = double(sum) / window;
    }
}

} // namespace

uint32_t CBookScan::DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) {
    (void)unused;
    m_pChip->SwitchCCDPower(0);
    if (b_IsFindScanner == 0 && MarkDetect())
        b_IsFindScanner = 1;
    if (m_AtCalPosition == 0)
        GoTOCalPos();
    const StShadingWork keep(*this);

    // One class; false at the first step that fails (its status kept) or once the scanner is
    // lost. The file is written only from a complete calibration.
    auto calibrate = [&](uint16_t exposure, uint16_t scanClass, int fileResolution) {
        SetDefaultExpoTime(exposure);
        if (!ChannelCalibration(scanClass) || !DarkShadingCalibration(scanClass))
            return false;
        GoBackPos(kBackBeforeWhite);
        if (!ShadingCalibration(scanClass))
            return false;
        if (!ConnectionCheck())
            return false;
        SaveCalibrationData(fileResolution);
        return true;
    };

    bool done = true;
    if (mode == 2) {
        for (uint16_t r : kAllClasses) {
            done = calibrate(r, r, r);
            if (!done)
                break;
        }
    } else {
        const uint16_t r = mode == 3 ? m_ScanParam.wXRes : resolution;
        done = calibrate(r, ClassByRange(r), m_ScanParam.wXRes);
    }
    m_pChip->SwitchCCDPower(1);
    if (!done)
        return 0;
    return ConnectionCheck();
}

uint32_t CBookScan::ChannelCalibration(uint16_t resolution) {
    const int scanClass = ClassOf(resolution).resolution;
    LightLamp(*this);
    int16_t offsets[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    uint8_t gains[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    AFEOffsetCalibration(kSearchStart, scanClass, offsets, gains);
    AFEGainCalibration(kSearchStart, scanClass, offsets, gains);
    AFEOffsetCalibration(kSearchStart, scanClass, offsets, gains);
    for (int c = 0; c < 3; ++c) {
        m_AfeGain[c] = gains[c];
        m_AfeOffset[c] = offsets[c];
        double level = 0;
        GetGainLevel(m_AfeGain[c], level);
        m_AgData[kAgGainEntry + size_t(c)] = uint16_t(int32_t(kLevelUnit * level));
    }
    m_pChip->SetAspOffset(m_AfeOffset);
    m_pChip->SetAspGainCode(m_AfeGain);
    return 1;
}

uint32_t CBookScan::AFEOffsetCalibration(int start, int resolution, int16_t* offsets,
                                         uint8_t* gains) {
    m_pChip->SetAspGainCode(gains);
    const int pixels = resolution / 6;
    std::vector<uint8_t> line(size_t(pixels) * 3);
    uint8_t value[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    uint8_t step[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        int16_t codes[3] = {value[0], value[1], value[2]};
        m_pChip->SetAspOffset(codes);
        SimpleScan(line.data(), 0, uint16_t(start), uint16_t(pixels), 1, uint16_t(resolution),
                   kSearchYResolution, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0, pass > 0);
        int average[3];
        Averages(line, resolution / 120, resolution / 40, average);
        for (int c = 0; c < 3; ++c) {
            // A higher offset code lowers the output.
            value[c] = Halve(value[c], step[c], average[c] > m_OffsetTarget);
            step[c] = uint8_t(step[c] / 2);
        }
    }
    for (int c = 0; c < 3; ++c)
        offsets[c] = value[c];
    return 1;
}

uint32_t CBookScan::AFEGainCalibration(int start, int resolution, int16_t* offsets,
                                       uint8_t* gains) {
    m_pChip->SetAspOffset(offsets);
    const int pixels = resolution / 8;
    std::vector<uint8_t> line(size_t(pixels) * 3);
    uint8_t value[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    uint8_t step[3] = {kSearchMiddle, kSearchMiddle, kSearchMiddle};
    for (int pass = 0; pass < kSearchPasses; ++pass) {
        m_pChip->SetAspGainCode(value);
        SimpleScan(line.data(), kGainLeft, uint16_t(start), uint16_t(pixels), 1,
                   uint16_t(resolution), kSearchYResolution, 8, 0, 0, 0, 0, 0, 0, 0, 1, 0,
                   pass > 0);
        int average[3];
        Averages(line, 0, pixels, average);
        for (int c = 0; c < 3; ++c) {
            value[c] = Halve(value[c], step[c], average[c] <= m_GainTarget);
            step[c] = uint8_t(step[c] / 2);
        }
    }
    for (int c = 0; c < 3; ++c)
        gains[c] = value[c];
    return 1;
}

uint32_t CBookScan::ShadingCalibration(uint16_t resolution) {
    const ShadingClass& k = ClassOf(resolution);
    const ShadingWindow w = WindowOf(*this, k);
    m_WhiteShading.m_Valid = 1;
    const StShadingWork keep(*this);
    ShadingWork* const work = PrepareShadingWork(*this, w);
    if (!work)
        return Fail(kDriverStatusNoMemory);
    uint16_t* const scan = work->scan.get();
    uint16_t* const planes = work->planes.get();

    m_pChip->SetAspOffset(m_AfeOffset);
    m_pChip->SetAspGainCode(m_AfeGain);
    LightLamp(*this);
    SetFastMotorTable();
    SetGoHomeMotorTable();
    SimpleScan(scan, uint16_t(m_ShadingFirstPixel), k.whiteStart, uint16_t(w.pixels),
               kShadingLines, k.resolution, kShadingYResolution, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0);
    GoFrontPos(kFrontAfterWhite);
    GoTOCalPos();

    Regroup(scan, w, planes);
    m_WhiteShading.ClearShadingData();
    for (int c = 0; c < 3; ++c) {
        uint16_t* plane = m_WhiteShading.Plane(c);
        for (int p = 0; p < kPlanePixels; ++p) {
            plane[p] = uint16_t(double(PixelSum(planes, w, c, p)) / kTrimCount);
        }
        plane[CShadingData::kTargetEntry] = uint16_t(m_WhiteTail[c]);
    }
    m_WhiteShading.m_Count = kPlanePixels / k.factor;
    m_WhiteShading.m_Resolution = k.resolution;
    m_WhiteShading.m_Calibrated = 1;
    return 1;
}

uint32_t CBookScan::DarkShadingCalibration(uint16_t resolution) {
    const ShadingClass& k = ClassOf(resolution);
    const ShadingWindow w = WindowOf(*this, k);
    const StShadingWork keep(*this);
    ShadingWork* const work = PrepareShadingWork(*this, w);
    if (!work)
        return Fail(kDriverStatusNoMemory);
    uint16_t* const scan = work->scan.get();
    uint16_t* const planes = work->planes.get();

    m_pChip->SetAspOffset(m_AfeOffset);
    m_pChip->SetAspGainCode(m_AfeGain);
    m_pChip->SwitchLampPower(m_LampNumber, 0);
    SimpleScan(scan, uint16_t(m_ShadingFirstPixel), k.darkStart, uint16_t(w.pixels),
               kShadingLines, k.resolution, kShadingYResolution, 16, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0);
    m_pChip->SwitchLampPower(m_LampNumber, 1);
    m_pChip->SetLampLuminance(m_LampLuminance);

    Regroup(scan, w, planes);
    double* const raw = work->levels.get();
    double* const smoothed = work->smoothed.get();
    for (int c = 0; c < 3; ++c) {
        for (int p = 0; p < kPlanePixels; ++p) {
            raw[p] = double(PixelSum(planes, w, c, p)) / kTrimCount;
        }
        std::copy_n(raw, kPlanePixels, smoothed);
        if (k.resolution == 2400) {
            // The sensor's even and odd pixels are read out apart: each has its own dark level.
            SmoothRun(raw, smoothed, 2, kPlanePixels / 2, k.window);
            SmoothRun(raw + 1, smoothed + 1, 2, kPlanePixels / 2, k.window);
        } else {
            SmoothRun(raw, smoothed, 1, kPlanePixels, k.window);
        }
        uint16_t* plane = m_DarkShading.Plane(c);
        for (int p = 0; p < kPlanePixels; ++p) {
            double value = smoothed[p];
            SmoothBlack(&value, raw[p]);
            plane[p] = uint16_t(value);
        }
    }
    m_DarkShading.m_DownloadCount = kPlanePixels / k.factor;
    return 1;
}

uint32_t CBookScan::SmoothBlack(double* value, double raw) {
    uint16_t v = uint16_t(int32_t(*value));
    if (std::abs(std::trunc(double(v) - raw)) > kDarkOutlier)
        v = uint16_t(int32_t(raw));
    *value = double(uint16_t(int32_t(v) + m_BlackOffset));
    return 1;
}

uint32_t CBookScan::GetGainLevel(int code, double& level) {
    code = std::clamp(code, 0, 255);
    level = kGainNumerator / (kGainBase - code);
    return 1;
}

uint32_t CBookScan::GetGainCode(double level, uint8_t& code) {
    level = std::clamp(level, kLowestLevel, kHighestLevel);
    code = uint8_t(int32_t(kGainBase - kGainNumerator / level));
    return 1;
}

// Until a calibration or a calibration file has filled the stores, scans keep the chip's
// default shading (no dark level, unit gain): zero planes would make every gain 0.
uint32_t CBookScan::SetShadingData(int resolution) {
    (void)resolution;
    if (m_ScanParameter.bytes[31] != 0)
        LoadCalibrationData();
    if (!m_WhiteShading.m_Calibrated)
        return 1;
    m_pChip->DownLoadShadingData(0, uint16_t(m_DarkShading.m_DownloadCount),
                                 m_DarkShading.m_pPlanes.get());
    m_pChip->DownLoadShadingData(1, uint16_t(m_WhiteShading.m_Count),
                                 m_WhiteShading.m_pPlanes.get());
    return 1;
}

uint32_t CBookScan::SaveCalibrationData(int resolution) {
    return SaveCalibrationFile(CalibrationLetter(CalibrationEngine::kFlatbed, resolution)) ? 1 : 0;
}

uint32_t CBookScan::LoadCalibrationData() {
    const int resolution = ReadScanParameter(m_ScanParameter).xResolution;
    return LoadCalibrationFile(CalibrationLetter(CalibrationEngine::kFlatbed, resolution)) ? 1 : 0;
}

uint32_t CBookScan::GetCalibrationStatus(uint8_t* state) {
    if (!state)
        return Fail(kDriverStatusBadParameter);
    const bool film = m_TPUParam.bytes[3] == 1;
    const bool infrared = m_TPUParam.bytes[5] == 1;
    const int resolution = ReadScanParameter(m_ScanParameter).xResolution;
    char letter = CalibrationLetter(CalibrationEngine::kFlatbed, resolution);
    if (film && !infrared)
        letter = CalibrationLetter(CalibrationEngine::kFilm, 2400);
    else if (film && infrared)
        letter = CalibrationLetter(CalibrationEngine::kInfrared, resolution);
    CalibrationRecord record;
    *state = ReadCalibrationFile(letter, record) ? 0 : 2;
    return 1;
}

uint32_t CBookScan::RemoveAllTempFile() {
    for (char letter : kCalibrationLetters)
        RemoveCalibrationFile(letter);
    return 1;
}

bool CBookScan::SaveCalibrationFile(char letter) {
    const std::vector<uint8_t> bytes = EncodeCalibration(
        m_AfeGain, m_AfeOffset, m_WhiteShading.m_pPlanes.get(), m_DarkShading.m_pPlanes.get());
    return WriteCalibrationFile(letter, bytes);
}

bool CBookScan::LoadCalibrationFile(char letter) {
    CalibrationRecord record;
    if (!ReadCalibrationFile(letter, record))
        return false;
    std::copy(std::begin(record.gain), std::end(record.gain), m_AfeGain);
    std::copy(std::begin(record.offset), std::end(record.offset), m_AfeOffset);
    std::copy(record.white.begin(), record.white.end(), m_WhiteShading.m_pPlanes.get());
    std::copy(record.dark.begin(), record.dark.end(), m_DarkShading.m_pPlanes.get());
    const int32_t count = CalibrationPixelCount(letter);
    m_WhiteShading.m_Count = count;
    m_DarkShading.m_DownloadCount = count;
    // The stores now hold a calibration, which the shading download needs to see.
    m_WhiteShading.m_Calibrated = 1;
    return true;
}
