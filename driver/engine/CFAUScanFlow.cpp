// The film engine's calibration, shading download and scan start. A film scan always starts
// from the stored calibration of its resolution; the dark level is measured anew at the scan's
// class and the exposure follows the data source's exposure record.
#include "driver/engine/CFAUScan.h"

#include <algorithm>

using namespace fv::driver;

namespace {

// Entries of the exposure record: the front end's gain per channel (4096 = 1.0), the exposure
// factor per channel, and one more entry reset with the factors.
constexpr size_t kAgGain = 8;
constexpr size_t kAgExposure = 18;
constexpr size_t kAgReset = 2;
constexpr double kAgUnit = 4096.0;

// The offset search of a full set-up measures at this start line (with the carriage at home,
// where the adapter shows nothing).
constexpr int kOffsetSearchStart = 36;

// The film calibration runs these classes, each with its own file.
constexpr int kCalibrationClasses[] = {2400, 600};

} // namespace

bool CFAUScan::CalibrateClass(int exposure, int cls) {
    SetDefaultExpoTime(exposure);
    // The measuring steps go on when the scanner stops answering; what they measured then is
    // not a calibration, and no file may be written from it.
    return ChannelCalibration(uint16_t(cls)) && DarkShadingCalibration(uint16_t(cls)) &&
           ShadingCalibration(uint16_t(cls)) && ConnectionCheck();
}

// Every call calibrates both film classes, whatever mode and resolution it is given.
uint32_t CFAUScan::DoCalibration(uint8_t, uint8_t, uint16_t) {
    m_pChip->SwitchCCDPower(0);
    if (!FullSetUp()) {
        m_AtCalPosition = 0;
        return 1;
    }
    if (m_AtCalPosition == 0)
        GoTOCalPos();
    const StShadingWork keep(*this);
    bool calibrated = true;
    for (int cls : kCalibrationClasses) {
        // A failed step leaves its status; its file would hold stale or empty planes.
        if (!CalibrateClass(cls, cls)) {
            calibrated = false;
            break;
        }
        SaveCalibrationData(cls);
        m_WhiteHoldsDark = 1;
    }
    WaitGoHome();
    m_pChip->SwitchCCDPower(1);
    if (!ConnectionCheck())
        return 0;
    m_AtCalPosition = 0;
    return calibrated ? 1 : 0;
}

uint32_t CFAUScan::SetShadingData(int resolution) {
    if (!FullSetUp())
        return 1;
    // Without a calibration (measured or loaded) the chip keeps its default shading: empty
    // planes would make every gain 0.
    if (!m_WhiteShading.m_Calibrated)
        return 1;
    // The stored white planes hold the dark level of their calibration; it is taken out once
    // (a store kept from an earlier scan no longer holds it).
    if (m_WhiteHoldsDark) {
        m_WhiteShading.Sub2400ShadingData(m_DarkShading, resolution);
        m_WhiteHoldsDark = 0;
    }
    DarkShadingCalibration(uint16_t(resolution));
    m_WhiteShading.MakeDownloadData(resolution);
    m_WhiteShading.AddDarkShadingData(m_DarkShading, resolution);
    m_pChip->DownLoadShadingData(0, uint16_t(m_DarkShading.m_DownloadCount),
                                 m_DarkShading.m_pPlanes.get());
    m_pChip->DownLoadShadingData(1, uint16_t(m_WhiteShading.m_DownloadCount),
                                 m_WhiteShading.m_pDownload.get());
    return 1;
}

uint32_t CFAUScan::StartScan() {
    const ScanParameterFields f = ReadScanParameter(m_ScanParameter);
    if (f.quietMode == 1) {
        SetSlientFastMotorTable();
        SetSlientGoHomeMotorTable();
    } else {
        SetFastMotorTable();
        SetGoHomeMotorTable();
    }
    m_pChip->SwitchCCDPower(0);
    if (LoadCalibrationData())
        m_WhiteHoldsDark = 1;
    const int cls = ResolutionClass(m_ScanParam.wXRes);
    if (m_pChip->GetLampStatus(m_LampNumber) == 0) {
        m_pChip->SwitchLampPower(m_LampNumber, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
    }
    SetDefaultExpoTime(f.xResolution);

    const uint8_t kind = ReadTPUParameter(m_TPUParam).filmKind;
    if (f.filmFlag == 0 && (BlackLevelFilm(kind) || KeptBlackLevelFilm(kind))) {
        m_AgData[kAgReset] = uint16_t(kAgUnit);
        for (int c = 0; c < 3; ++c) {
            m_AgData[kAgExposure + c] = uint16_t(kAgUnit);
            double level = 0;
            GetGainLevel(m_AfeGain[c], level);
            m_AgData[kAgGain + c] = uint16_t(kAgUnit * level);
        }
        m_AgLastUsed = m_AgData;
        m_pChip->SetAspGainCode(m_AfeGain);
    }
    if (f.filmFlag == 1) {
        double* times = m_ScanParam.dChannelTime;
        for (int c = 0; c < 3; ++c)
            times[c] *= m_AgData[kAgExposure + c] / kAgUnit;
        m_ScanParam.dLineTime = *std::max_element(times, times + 3);
        if (times[0] != times[1] || times[1] != times[2])
            AdjustTG(f.xResolution, m_ScanParam);
        if (BlackLevelFilm(kind)) {
            for (int c = 0; c < 3; ++c)
                GetGainCode(m_AgData[kAgGain + c] / kAgUnit, m_AfeGain[c]);
        }
        m_pChip->SetAspGainCode(m_AfeGain);
    }

    if (f.keepCarriage == 1 && m_ModeJustSet == 1)
        m_HoldCarriage = 1;
    const bool full = FullSetUp();
    if (full) {
        WaitGoHome();
        AFEOffsetCalibration(kOffsetSearchStart, cls, m_AfeOffset, m_AfeGain);
        m_pChip->SetAspOffset(m_AfeOffset);
    }
    SetShadingData(cls);
    m_pChip->DownLoadGammaTable(m_pGamma8.get());
    if (full)
        WaitGoHome();
    m_ScanParam.bDummyLines = uint8_t(CalculateDummyLine(m_ScanParam, 1));
    m_FirstRead = 1;
    return ConnectionCheck();
}
