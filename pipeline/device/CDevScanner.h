// The scanner device that drives the real scanner through the driver plug-in: finding and
// opening it, the short queries that open the driver for their own length, the geometry from
// the driver's ability record, the records built for the driver, and the scanning side:
// preparing a basic scan with its step callback, calibration on a worker thread, the user's
// calibration, the lamp, reading bands through the optional band filter, and the quick basic
// image and flatbed check.
#pragma once

#include "core/messages/MessageCodes.h"
#include "core/types/ExposureRecord.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/DriverBridge.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <pthread.h>
#include <string>

class CFilter;
class LStr255;

class CDevScanner;

// The calibration handed to the worker thread.
struct SExeCalibParam {
    CDevScanner* device = nullptr;
    pthread_mutex_t* lock = nullptr;
    uint16_t target = 0; // 0 flatbed, 1 film, 2 the infrared pass
    uint16_t kind = 0;   // 2 every resolution class, 3 the class of the resolution
    uint16_t value = 0;
};

// Codes and limits of the device classes.
constexpr uint8_t kWarmingUp = 164;
// The lamp is asked again every 30 ticks while it warms up, for at most ten minutes.
constexpr UInt32 kWarmUpPollTicks = 30;
// A cancel ends the pause between two warm-up polls within this many ticks.
constexpr UInt32 kCancelSliceTicks = 5;
constexpr UInt32 kWarmUpLimitTicks = 36000;

// The dialog the user aborts a warm-up or the flatbed check from, and its button.
constexpr short kAbortDialog = 208;
constexpr long kAbortPane = 'lpCl';

constexpr uint32_t kMaskingEntries = 27;

class CDevScanner : public CScanner {
public:
    CDevScanner();
    ~CDevScanner() override;

    bool Find(bool second) override;
    short FindFailure() const override { return mFindFailure; }
    short Initialize() override;
    short ContinueScan(long lines, unsigned char* dst) override;
    void FinishScan() override;
    void GetBasicResolution(short& x, short& y) override;
    void GetPreScanDPI(unsigned long& resolution, signed char thumbnail,
                       unsigned char capped) override;
    long GetBandPixel(bool preview) override;
    short DoTestScanner() override;
    short SetLampOffCount(long minutes) override;
    short DoCalibration() override;
    void CloseDriver() override;
    void GetScanInfo(SScanInfo* info) override;
    void GetUploadAGData(void* data) override;
    void GetDownloadAGData(void* data) override;
    void SetDownloadAGData(void* data) override;
    short ChangeTheLamp(bool film, unsigned long filmType, unsigned char checkOnly) override;
    short WarmUpTheLamp() override;
    void GetBookScanArea(unsigned long* resolution, TRect<uint32_t>* area) override;
    void GetFilmScanArea(unsigned long* resolution, TRect<uint32_t>* area) override;
    void SetFilmScanArea(TRect<uint32_t>& area) override { mFilmArea = area; }
    long AutoDetectImage() override;
    short GetBasicImage(unsigned char* dst, const TRect<uint32_t>& area, long resolution,
                        unsigned char calibrate, EColorMode mode) override;
    short GetInterfaceMode(EInterfaceMode& mode) override;
    short DoForcedCalibration() override;
    uint64_t GetStartTrest() override { return mStartTicks; }
    void GetActualResolution(const SScanParam& request, unsigned long& x, unsigned long& y,
                             bool preview) override;
    short ResetImageInfo(unsigned long rowBytes, unsigned long lines) override;

    virtual void ResetStartTrest() { mStartTicks = 0; }
    virtual void MakeTPUParam(tagTPUParameter& mode);
    virtual void MakeMaskParam(unsigned short* table);
    virtual void MakeScanParam(SCANPARAMETER& parameters);
    virtual void GetDoCalibPram(ECalibMode mode, unsigned short* target, unsigned short* kind,
                                unsigned short* third, long value);
    virtual short BasicScan(unsigned char calibrate);
    virtual short ReadScan(long lines, unsigned char* dst);

    bool ExecuteFindScanner(const unsigned char* unused, const char* name);
    short DoCalibrationForScanFlow(SExeCalibParam& record);
    static void* ExecuteCalibration(void* record);
    short DoFilterOpen();
    short DoFilterApply(long lines, unsigned char* dst, long wanted);
    void DoFilterClose();

    static short GetLLDVerName(LStr255* name);
    static bool FAUConnectedMode();
    static void AutoDetectAbortCheck(short step, void* dialog, unsigned char* cancel);

    // The name the driver finds the scanner by (item 4 of the driver's file names).
    static std::string DeviceName();

protected:
    // Calls the step callback; a cancel there raises -128.
    void ReportStep(short step);
    // Switches lamp and light path to `mode`, waiting while the lamp warms up; the last
    // status must pass.
    void WarmUpLamp(tagTPUParameter& mode, bool reportSteps);

    uint32_t mBasicXResolution = 0;
    uint32_t mBasicYResolution = 0;
    uint32_t mFlatbedWidth = 0;
    uint32_t mFlatbedHeight = 0;
    TRect<uint32_t> mFilmArea;
    short mFindFailure = 1;
    uint32_t mUploadAGData[kAGDataWords] = {};
    uint32_t mDownloadAGData[kAGDataWords] = {};
    uint64_t mStartTicks = 0;
    CFilter* mFilter = nullptr;
};

// A driver step must pass: 0 and 162 do, anything else is raised.
void MustPass(uint8_t status);
// The size of the data a started scan will deliver, as the driver reports it: bytes per line
// and lines. A size no scan of the glass can have is a device fault (155), raised.
void ReadDataStatus(const tagDataStatus& status, uint32_t& bytesPerLine, uint32_t& lines);
// Opens the driver: load, find, initialise driver and scanner; each must pass.
void OpenDriver();
