// The flatbed scan engine: turns the driver calls the controller forwards into work on the
// scanner, and keeps what a scan needs between calls: the current request, the front end's
// offset and gain codes, the white and dark shading stores, the gamma tables, the lamp warm-up
// state and the status byte that says why the last failing call failed.
//
// The film and infrared engines derive from it and replace its virtual operations.
//
// The engine reaches the scanner only through its chip object. Its work is spread over five
// files: the object and the scan request (CBookScan.cpp), the lamp warm-up and service tests
// (CBookScanWarmUp.cpp), motor tables, carriage moves and the calibration mark
// (CBookScanMotion.cpp), the scan flow, gamma tables and buttons (CBookScanFlow.cpp), and the
// calibration with its files (CBookScanCalibration.cpp).
//
// Every wait reads the driver's clock and ends at its limit; a scanner that stops answering
// makes the guarded chip operations return at once, and the operation reports the lost link.
#pragma once

#include "core/types/GammaTable.h"
#include "driver/engine/CChip.h"
#include "driver/engine/CShadingData.h"
#include "driver/engine/ShadingWork.h"
#include "driver/engine/sUniScanParam.h"
#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>
#include <memory>

class CBookScan {
public:
    // Lamp warm-up states.
    enum WarmState : int32_t {
        kWarmIdle = 1001,      // no warm-up under way
        kWarmWaitMotor = 1000, // waiting for the carriage to stop
        kWarmLampOn = 0,       // the next step switches the lamp on
        kWarmToCalPos = 1,     // the next step moves to the calibration position
        kWarmMeasure = 6,      // the next step measures the lamp
    };
    // Bytes of the calibration-mark image: 250 x 375 pixels of three 8-bit samples.
    static constexpr uint16_t kMarkPixels = 250;
    static constexpr uint16_t kMarkLines = 375;

    CBookScan();
    virtual ~CBookScan();
    CBookScan(const CBookScan&) = delete;
    CBookScan& operator=(const CBookScan&) = delete;

    // Operations the film and infrared engines replace.
    virtual uint32_t GoTOCalPos();
    virtual uint32_t SimpleScan(void* buffer, uint16_t x, uint16_t y, uint16_t pixels,
                                uint16_t lines, uint16_t xres, uint16_t yres, uint8_t bits,
                                uint8_t oneChannel, uint8_t ignored1, uint8_t ignored2,
                                int32_t lineCorrection, int32_t autoGoHome, int32_t shading,
                                int32_t reserved, int32_t stationary, int32_t gamma,
                                int32_t keepSetup);
    virtual uint32_t Scan(sUniScanParam& request);
    virtual int32_t CalculateDummyLine(sUniScanParam& request, int mode);
    virtual uint32_t SetDefaultExpoTime(int resolution);
    virtual uint32_t CalculateAndSetMotorTable(sUniScanParam& request);
    virtual uint32_t SilentDunnyLine(uint16_t resolution, int& lines);
    virtual uint32_t GoFrontPos(int distance);
    virtual uint32_t SetShadingCalGoHomeMotorTable();
    virtual uint32_t LoadCalibrationData();
    virtual uint32_t SaveCalibrationData(int resolution);
    virtual uint32_t SetShadingData(int resolution);
    virtual uint32_t GerCurrectExpoTime(int resolution, int mode, double& line, double& a,
                                        double& b, double& c);
    virtual uint32_t SetTPUMode(tagTPUParameter* mode);
    virtual uint32_t SetScanParameter(SCANPARAMETER* parameter);
    virtual uint32_t SetLocalParameter(SCANPARAMETER* parameter);
    virtual uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution);
    virtual uint32_t StartScan();
    virtual uint32_t ReadScan(uint8_t* result, uint8_t* buffer, uint32_t length);
    virtual uint32_t StopScan();

    uint32_t FindScannerEx(const char* path);
    uint32_t InitializeDriver();
    uint32_t TerminateDriver();
    uint32_t InitializeScanner();
    // The steps of InitializeScanner: chip bring-up, motor tables, the carriage lock and the
    // calibration mark.
    uint32_t BringUpScanner();
    uint32_t GetADFMode(tagADFParameter* mode);
    uint32_t GetScannerAbilityEx(SCANNERABILITYEX* ability);
    uint32_t GetTPUMode(tagTPUParameter* mode);
    uint32_t ResetScannerParameter(SCANPARAMETER* parameter);
    uint32_t GetScanParameter(SCANPARAMETER* parameter);
    uint32_t GetScannerStatus(uint8_t* status);
    uint32_t GetDataStatus(tagDataStatus* status);
    uint32_t GetCalibrationStatus(uint8_t* state);
    uint32_t SetAGData(tagsAgParameter* data);
    uint32_t GetAGData(tagsAgParameter* data);
    uint32_t InitialButton(BUTTONINFO* info);
    uint32_t ReadPushButton(READBUTTONINDEX* index);
    uint32_t ResetGamma();
    uint32_t SetSecondGamma(uint16_t* table, uint8_t channel, uint32_t size);
    uint32_t TransGamma16(uint16_t pixels, uint32_t lines, uint16_t* samples);
    uint32_t GetCarriagePosition(tagDirectionControl* position);
    // Records the device handle with the chip layer and brings the chip up; always 1.
    uint32_t SetScannerHandle(uint32_t handle);

    // Lamp warm-up and service tests.
    uint32_t WarmUp();
    uint32_t WarmUp_0();
    uint32_t WarmUp_1();
    uint32_t WarmUp_6();
    // Earlier warm-up steps that no path calls, kept with their behaviour.
    uint32_t WarmUp_2();
    uint32_t WarmUp_3();
    uint32_t WarmUp_4();
    uint32_t WarmUp_5();
    uint32_t WarmUp_7();
    uint32_t WarmUp_LL();
    uint32_t TestScanner(uint8_t kind, uint8_t a, uint8_t b, uint8_t c);
    uint32_t TestLampPowerSwitch(uint8_t which);
    uint32_t AutoLampOffTimeSetting(uint8_t mode, uint8_t minutes);

    // Motor tables, carriage moves and the calibration mark.
    uint32_t InitializeMotorTable();
    uint32_t SetFastMotorTable();
    uint32_t SetGoHomeMotorTable();
    uint32_t SetSlientFastMotorTable();
    uint32_t SetSlientGoHomeMotorTable();
    uint32_t GoPos(int distance);
    uint32_t GoBackPos(int distance);
    uint32_t WaitGoHome();
    uint32_t CheckCarriageLock();
    uint32_t MarkDetect();

    // Calibration: the front end's offset and gain searches, the dark and white shading, and
    // the calibration files. The film and infrared engines build their own calibration from
    // these steps; the shading window, the lamp and the calibration position come from
    // m_ShadingFirstPixel, m_ShadingEndPixel, m_LampNumber and GoTOCalPos.
    uint32_t ChannelCalibration(uint16_t resolution);
    uint32_t AFEOffsetCalibration(int start, int resolution, int16_t* offsets, uint8_t* gains);
    uint32_t AFEGainCalibration(int start, int resolution, int16_t* offsets, uint8_t* gains);
    uint32_t ShadingCalibration(uint16_t resolution);
    uint32_t DarkShadingCalibration(uint16_t resolution);
    uint32_t SmoothBlack(double* value, double raw);
    uint32_t GetGainLevel(int code, double& level);
    uint32_t GetGainCode(double level, uint8_t& code);
    uint32_t RemoveAllTempFile();

    // The column of the engines' per-resolution tables: 0 to 5 for 75, 150, 300, 600 and
    // 1200 dpi and any other resolution.
    static constexpr int kResolutionColumns = 6;
    static int ResolutionColumn(int resolution);

    // Records the reason of a failure and answers the failure result.
    uint32_t Fail(uint8_t status) {
        m_Status = status;
        return 0;
    }

    std::unique_ptr<CChip> m_pChip;
    sUniScanParam m_ScanParam;
    SCANPARAMETER m_ScanParameter{};
    CShadingData m_WhiteShading;
    CShadingData m_DarkShading;
    int16_t m_AfeOffset[3] = {128, 128, 128};
    uint8_t m_AfeGain[3] = {78, 78, 78};
    uint8_t m_Status = kDriverStatusNone;
    int32_t m_WarmState = kWarmIdle;
    int32_t m_WarmSeconds = 18;
    int32_t m_LampReady = 0;
    int32_t m_UsbType = 1;
    int32_t m_WhiteTail[3] = {264, 258, 250};
    int32_t m_GainTarget = 220;
    int32_t m_OffsetTarget = 8;
    uint8_t m_LampLuminance = 254;
    uint32_t m_WarmStamp = 0;
    uint8_t m_LampNumber = 0;
    tagTPUParameter m_TPUParam{};
    fv::driver::AgValues m_AgData;
    fv::driver::AgValues m_AgLastUsed;
    // Three 8-bit tables (R, G, B) sent to the chip, and three 16-bit tables the engine applies
    // to 16-bit scans.
    std::unique_ptr<uint8_t[]> m_pGamma8;
    std::unique_ptr<uint16_t[]> m_pGamma16;
    int32_t m_AtCalPosition = 0;
    int32_t m_FirstRead = 1;
    int32_t m_WarmMinLevel[3] = {45, 47, 39};
    int32_t m_WarmGoodLevel[3] = {76, 76, 64};
    uint8_t m_OlderPeak[3] = {};
    uint8_t m_PrevPeak[3] = {};
    int32_t m_ModeJustSet = 0;
    int32_t m_HoldCarriage = 0;
    int32_t m_ShadingFirstPixel = 320;
    int32_t m_ShadingEndPixel = 21336;
    int32_t m_WarmTries = 0;
    int32_t m_BlackOffset = -256;
    // Lines of the programmed scan not yet delivered: ReadScan never asks the chip for more.
    uint32_t m_LinesLeft = 0;
    // The shading scans' buffers while a calibration holds them (StShadingWork).
    std::unique_ptr<ShadingWork> m_pShadingWork;
    bool m_ShadingWorkKept = false;
    // A scan started and neither read to its end nor stopped: no new set-up may change it.
    int32_t m_ScanRunning = 0;
    // The last set-up was refused: the engine holds none a scan could start from.
    int32_t m_SetupRefused = 0;

    // Shared by every engine object for the life of the process.
    static uint16_t m_ViewLeft;
    static uint16_t m_ViewTop;
    static int32_t b_IsFindScanner;

protected:
    // Writes the calibration file of `letter` from the engine's codes and stores; false when
    // it could not be written whole.
    bool SaveCalibrationFile(char letter);
    // Loads the file of `letter` into the codes and stores, setting both counts to the letter's
    // pixel count; false, with the engine unchanged, when the file is missing or refused.
    bool LoadCalibrationFile(char letter);

    // Measures one stationary line over the white strip with the warm-up's front-end codes
    // (and, with `setExposure`, the 2400-dpi exposure): the largest sample of each channel.
    // False when no line buffer could be had (status 152).
    bool MeasureLampLine(bool setExposure, uint8_t peak[3]);

    // Success, or the lost-link status when the chip object has lost the scanner.
    uint32_t ConnectionCheck() {
        return m_pChip->GetConnectStatus() ? 1 : Fail(m_pChip->GetFaultStatus());
    }
};
