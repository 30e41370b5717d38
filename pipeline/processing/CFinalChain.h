// The final scaling and correction chain of a final scan: the per-band members of the scan
// thread that take each band from the device's geometry to the host's size and format, with
// the corrections of the current scan-flow row and of the device settings in a fixed order,
// and the two-pass backlight correction through temporary files.
//
// The scan thread owns one chain per scan and drives it band by band: MakeFinalImage, Scale
// (with the pre-resampler, first passes only), DoFinalImageProcessing (or
// MultiDescreenAndScale when an attachment asks for it), then hands the final image's rows to
// the host. ProcessScan runs that loop for a scan without attachments.
#pragma once

#include "colorsync/ColorSync.h"
#include "pipeline/device/CScanFlow.h"
#include "pipeline/imageops/SMasking.h"
#include "pipeline/processing/CBandFile.h"
#include "pipeline/processing/FImage.h"
#include "pipeline/processing/kImgZoom.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

// The geometry of an image of the scan: seven unsigned 32-bit fields.
struct SImageInfo {
    uint32_t bits = 0; // 1 (line art), 8 or 16 (gray), 24 or 48 (colour)
    uint32_t xResolution = 0;
    uint32_t yResolution = 0;
    uint32_t width = 0;
    uint32_t height = 0;
    uint32_t rowBytes = 0;
    uint32_t bytesPerPixel = 0; // 1, 2, 3 or 6; 0 for line art
};

// Colour classes of SetImageInfo.
enum : uint32_t { kClassLineArt = 0, kClassGray = 1, kClassColor = 2 };

// The dust-removal setting that means off.
inline constexpr uint32_t kDustRemovalOff = 3;

// The device's processing settings of one final scan, as the scan thread reads them from the
// device before the first band.
struct SFinalChainSettings {
    std::string deviceName;    // the product id: the device name followed by seven blanks
    SScanFlow row{};           // the current scan-flow row
    uint32_t colorSetting = 0; // 0 none, 1 colour matching
    uint32_t dustRemoval = kDustRemovalOff; // 0 to 2 on (modes 2, 1, 0), 3 off
    bool descreen = false;
    uint16_t descreenX = 1; // the descreen path's reductions
    uint16_t descreenY = 1;
    bool unsharp = false;
    uint16_t grainLevel = 0;
    const unsigned char* fadingRecord = nullptr; // kFadingRecordSize bytes, or null
    uint16_t backlightLevel = 0;
    uint32_t threshold = 0;
    bool negaPosi = false;
    bool mirror = false;
    double monitorGamma = 1.8;
    const SMasking* softMasking = nullptr;
    const uint16_t* userGamma[3] = {}; // 65536-entry tables R, G, B
    const uint16_t* stadGamma[3] = {};
    bool filmMode = false;
    uint32_t filmParameter = 0;
    uint16_t documentType = 0;
    bool usmRmsFlag = false;
    // The folder for temporary files; empty: the data source's folder for them.
    std::string tempFolder;
};

// What the chain needs of the scan thread and the device.
class CFinalChainHost {
public:
    virtual ~CFinalChainHost() = default;
    // The next `lines` rows of the device's scan (row bytes apart); 0 or the error.
    virtual short GetImageData(unsigned long lines, unsigned char* buffer,
                               unsigned long rowBytes) = 0;
    // Opens the colour world between the scanner's and the output profile; null when none.
    virtual short OpenColorWorld(CMWorldRef* world) {
        *world = nullptr;
        return 0;
    }
    // The scan's own spool file is no longer needed (the backlight file replaces it).
    virtual void DeleteSpool() {}
    // Gives the other threads time during long steps.
    virtual void Yield() {}
    // The device's scan error: non-zero stops the scan.
    virtual short GetScanError() { return 0; }
    virtual void SetScanError(short) {}
};

class CFinalChain {
public:
    // The names of the temporary files in the folder for temporary files.
    static constexpr const char* sFVLuFexSrcFileName = "~FVLuFexSrc.tmp";
    static constexpr const char* sFVLuFexDstFileName = "~FVLuFexDst.tmp";
    static constexpr const char* sFVTempFileName = "~FVTemp.tmp";

    CFinalChain(CFinalChainHost& host, const SFinalChainSettings& settings);
    ~CFinalChain();
    CFinalChain(const CFinalChain&) = delete;
    CFinalChain& operator=(const CFinalChain&) = delete;

    // Bits, row bytes and bytes per pixel of `info` from its width and the class.
    static void SetImageInfo(uint32_t colourClass, uint32_t bits, SImageInfo& info);
    // The band height for rows of `rowBytes`: 24 to 64 lines, about 512 KiB.
    static uint32_t CalcBandPixel(uint32_t rowBytes);

    // The scan's three geometries: the device's (scan info), the host's size at the scan's
    // depth (output info) and the delivered format (final info). Then the working geometry and
    // the resamplers, and the final image; 0 or the error.
    short Prepare(const SImageInfo& scanInfo, const SImageInfo& outputInfo,
                  const SImageInfo& finalInfo);
    short MakeScaleInfo();

    // Whether the backlight correction takes two passes.
    bool TakesTwoPasses() const;

    short MakeFinalImage(const SImageInfo& info, unsigned long& bandLines, unsigned long firstLine);
    short Scale(const SImageInfo& source, const SImageInfo& destination, kZoomInfo* resampler);
    short MultiDescreenAndScale(unsigned long bandCount, unsigned long bandIndex,
                                unsigned char flags);
    short DoFinalImageProcessing(unsigned long bandCount, unsigned long bandIndex,
                                 unsigned long pass);
    short CreateMonitorGamma();

    // Every pass of the scan, band by band, handing each finished band to `deliver` (0 to go
    // on). `bandLines` 0 takes CalcBandPixel. 0 or the error, also stored as the scan error.
    using Deliver = std::function<short(const FImage&)>;
    short ProcessScan(const Deliver& deliver, uint32_t bandLines = 0);

    // The end-of-scan release: temporary files closed and deleted, resamplers and colour world
    // closed, the final image and the monitor-gamma table freed.
    void FreeBufferMemory();

    FImage* GetFinalImage() const { return mFinalImage.get(); }
    kZoomInfo* GetPreResampler() const { return mPreResampler; }
    kZoomInfo* GetOutputResampler() const { return mOutputResampler; }
    const SImageInfo& GetScanInfo() const { return mScanInfo; }
    const SImageInfo& GetOutputInfo() const { return mOutputInfo; }
    const SImageInfo& GetFinalInfo() const { return mFinalInfo; }
    // The device geometry as the scan began (scan info before MakeScaleInfo).
    const SImageInfo& GetDeviceInfo() const { return mDeviceInfo; }

private:
    short GetImageData(unsigned long lines, unsigned char* buffer, unsigned long rowBytes);
    short FirstHalf(unsigned long bandIndex);
    short BetweenHalves(unsigned long bandCount, unsigned long bandIndex);
    short SecondHalf(unsigned long bandCount, unsigned long bandIndex);
    short CorrectBacklight();
    short StartLineProcessing(bool firstPass);
    bool IsFilmDustPath() const;
    static int LuFexCallback(void* ref, LUFEX_PROGHINT* hint);

    CFinalChainHost& mHost;
    SFinalChainSettings mSettings;
    SImageInfo mDeviceInfo;
    SImageInfo mScanInfo;
    SImageInfo mOutputInfo;
    SImageInfo mFinalInfo;
    kZoomInfo* mPreResampler = nullptr;
    kZoomInfo* mOutputResampler = nullptr;
    CMWorldRef mColorWorld = nullptr;
    std::unique_ptr<FImage> mFinalImage;
    const uint16_t* mMonitorGamma = nullptr;
    std::vector<uint16_t> mOwnMonitorGamma;
    const SMasking* mMasking = nullptr;
    bool mSetupLineAPI = false;
    unsigned long mBandCount = 0;
    std::string mTempFolder;
    // The backlight source and destination files, and the corrected file read by pass 2.
    std::unique_ptr<CBandFile> mBacklightSource;
    std::unique_ptr<CBandFile> mBacklightDestination;
    std::unique_ptr<CBandFile> mSpool;
    std::vector<unsigned char> mReadBuffer;
    std::vector<unsigned char> mScaleBuffer;
};
