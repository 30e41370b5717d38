// The film adapter scan engine: the flatbed engine with the adapter's transparency lamp. It
// warms the lamp up and calibrates at the film calibration position (a clear opening of the
// adapter beyond the scan area's top edge), keeps its calibration in its own files, adjusts the
// exposure of film scans from the data source's exposure record, and can keep the carriage in
// place between the frames of a multi-frame run.
//
// Its work is spread over two files: the object, the request rules, the moves and the mode
// switch (CFAUScan.cpp), and the calibration, the shading and the scan start (CFAUScanFlow.cpp).
#pragma once

#include "driver/engine/CBookScan.h"

class CFAUScan : public CBookScan {
public:
    CFAUScan();
    ~CFAUScan() override;

    uint32_t GoTOCalPos() override;
    int32_t CalculateDummyLine(sUniScanParam& request, int mode) override;
    uint32_t SetDefaultExpoTime(int resolution) override;
    uint32_t SilentDunnyLine(uint16_t resolution, int& lines) override;
    uint32_t GoFrontPos(int distance) override;
    uint32_t SetShadingCalGoHomeMotorTable() override;
    uint32_t LoadCalibrationData() override;
    uint32_t SaveCalibrationData(int resolution) override;
    uint32_t SetShadingData(int resolution) override;
    uint32_t SetTPUMode(tagTPUParameter* mode) override;
    uint32_t SetLocalParameter(SCANPARAMETER* parameter) override;
    uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) override;
    uint32_t StartScan() override;

    // Lengthens the line time of `request` when the channels' exposures differ.
    uint32_t AdjustTG(int resolution, sUniScanParam& request);

    // The shading class a resolution is corrected with: 600, 1200 or 2400.
    static int ResolutionClass(int resolution);

    // 1 while the white planes still hold the dark level of their calibration (after a
    // calibration or a file load), which the shading download takes out once.
    int32_t m_WhiteHoldsDark = 0;

protected:
    // Film kind codes of the adapter mode: kinds 0 and 4 have their black level taken out and
    // take their gains from the exposure record; kinds 1 and 5 keep the black level.
    static bool BlackLevelFilm(uint8_t kind) { return kind == 0 || kind == 4; }
    static bool KeptBlackLevelFilm(uint8_t kind) { return kind == 1 || kind == 5; }
    // Whether this scan sets the scanner up in full (carriage, offsets, shading), or continues a
    // multi-frame run with the set-up the chip still holds.
    bool FullSetUp() const;
    // A mode switch is refused while the adapter is missing; a lost scanner reads as missing
    // adapter, so it is told apart first. Success when the adapter answers.
    uint32_t CheckAdapter();
    // Runs the calibration steps of one shading class at the current position with the
    // exposure of `exposure` dpi; stops at the first step that fails, whose status stays, and
    // fails when the scanner was lost on the way.
    bool CalibrateClass(int exposure, int cls);
};
