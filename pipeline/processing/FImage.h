// The final-image processor: holds one band of a final scan and carries out the steps the scan
// thread's correction chain asks for: pixel steps over the whole band, the band filters (dust
// and moire removal), the line filters (grain, fading, unsharp mask) chained so that every line
// passes through all of them in turn, and the backlight correction of a whole image file.
//
// While an FImage exists it keeps the image-processing parameter file loaded; every filter
// reads its product's rows from it. One final scan at a time: the open state of the line
// filters is class-wide.
#pragma once

#include "colorsync/ColorSync.h"
#include "core/runtime/CRefCount.h"
#include "imaging/filters/Ausm.h"
#include "imaging/filters/GercG.h"
#include "makerlibs/FDMEND7731.h"
#include "makerlibs/Lufex7731.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/imageops/SImageParam.h"
#include "pipeline/imageops/SMasking.h"
#include "toolbox/Files.h"

#include <cstdint>
#include <vector>

class COrvikParam;
class FImage;

// The fading-correction record the device keeps for a final scan.
inline constexpr uint32_t kFadingRecordSize = 6712;

// One stage of the line chain: the member that runs it and where the stage before it must put
// the line it hands on. The last stage has no member; its line pointer is the write position
// in the band.
struct SLPRec {
    int32_t (FImage::*func)() = nullptr;
    unsigned char** buffer = nullptr;
};

// The stages in calling order and the level of the stage running now (1 is the first; 0 while
// no stage runs).
struct SLineFunc {
    std::vector<SLPRec> list;
    int32_t level = 0;
};

// Raises the chain's level for the scope, so that the stage at the new level is current.
class StCurFunc {
public:
    explicit StCurFunc(SLineFunc& chain) : mChain(chain) { ++mChain.level; }
    ~StCurFunc() { --mChain.level; }
    StCurFunc(const StCurFunc&) = delete;
    StCurFunc& operator=(const StCurFunc&) = delete;

    int32_t (FImage::*GetFunc() const)() {
        const SLPRec* rec = Current();
        return rec ? rec->func : nullptr;
    }
    unsigned char* GetBuff() const {
        const SLPRec* rec = Current();
        return rec && rec->buffer ? *rec->buffer : nullptr;
    }
    void IncBuff(uint32_t bytes) {
        const SLPRec* rec = Current();
        if (rec && rec->buffer && *rec->buffer)
            *rec->buffer += bytes;
    }

private:
    const SLPRec* Current() const {
        const size_t index = size_t(mChain.level);
        return index >= 1 && index <= mChain.list.size() ? &mChain.list[index - 1] : nullptr;
    }

    SLineFunc& mChain;
};

// The grain and backlight strengths of the device settings (EGercG, EBackLight) are the
// device's own enumerations.

// Histograms of the grain filter's line functions: 256 bins of one channel, and three channel
// records of 256 bins and one further word each (1028 bytes apart).
struct tagGRAY_HISTOGRAM {
    uint32_t bins[256];
};
struct tagCOLOR_HISTOGRAM {
    struct Channel {
        uint32_t bins[256];
        uint32_t word;
    } channel[3];
};
static_assert(sizeof(tagGRAY_HISTOGRAM) == 1024 && sizeof(tagCOLOR_HISTOGRAM) == 3 * 1028);

// Zero the bins; the word after each channel's bins is left as it is.
void ClearGrayHistogram(tagGRAY_HISTOGRAM* histogram);
void ClearColorHistogram(tagCOLOR_HISTOGRAM* histogram);

class FImage {
public:
    // Throws -108 (after the memory alert) when the parameter file cannot be had.
    FImage();
    ~FImage();
    FImage(const FImage&) = delete;
    FImage& operator=(const FImage&) = delete;

    unsigned char* GetImage() const { return mImage; }
    uint32_t GetImageype() const { return mBits; }
    uint32_t GetWidth() const { return mWidth; }
    uint32_t GetHeight() const { return mHeight; }
    uint32_t GetRowBytes() const { return mRowBytes; }
    uint32_t GetXResolution() const { return mXResolution; }
    uint32_t GetYResolution() const { return mYResolution; }
    void SetWidth(uint32_t width) { mWidth = width; }
    void SetHeight(uint32_t height) { mHeight = height; }
    void SetRowBytes(uint32_t rowBytes) { mRowBytes = rowBytes; }
    void SetXResolution(uint32_t resolution) { mXResolution = resolution; }
    void SetYResolution(uint32_t resolution) { mYResolution = resolution; }

    // Replaces the pixels with a copy of `size` bytes of `data`; -108 (after the memory alert)
    // when they cannot be held, the image then being empty. An empty copy holds no block.
    short SetImage(const unsigned char* data, unsigned long size);
    // Geometry, bits and bytes per pixel, then a copy of rowBytes × height bytes of `data`.
    short SetFImage(uint32_t width, uint32_t height, uint32_t rowBytes, uint32_t bits,
                    const unsigned char* data, uint32_t xResolution, uint32_t yResolution);

    // The pixel-operation record of the band.
    void MakeImageParam(SImageParam& param) const;

    // Pixel steps over the whole band. The conversions into a new buffer replace the band;
    // when no buffer can be had they show the memory alert and answer -108, the band unchanged.
    short DoNegaPosi();
    short DoMirror();
    short DoColorSync(CMWorldRef world);
    short DoMaskingImage(const SMasking* masking);
    short DoApply16bitUserGamma(const uint16_t* r, const uint16_t* g, const uint16_t* b);
    short DoApply16bitUserGamma(const uint16_t* r2, const uint16_t* g2, const uint16_t* b2,
                                const uint16_t* r1, const uint16_t* g1, const uint16_t* b1);
    short DoApplyGammaAnd8bitTo16bit(const uint16_t* r, const uint16_t* g, const uint16_t* b);
    short Do8bitTo16bit();
    short Do16bitTo8bit();
    // -108 without an alert when the gray band cannot be allocated.
    short DoColorToGray(bool greenOnly);
    short DoGray2BW(uint32_t threshold, uint32_t kind);

    // Band filters. Both show the alert for their own errors.
    short DoDera2(const char* deviceName, uint32_t bandCount, uint32_t bandIndex, uint16_t mode,
                  uint16_t documentType);
    short DoMoire(const char* deviceName, uint32_t bandCount, uint32_t bandIndex,
                  uint16_t xReduction, uint16_t yReduction);

    // Line processing of one pass: BeginImageProcessing, the wanted Init calls, then
    // ImageProcessing for every band (band 0 first), then EndImageProcessing.
    void BeginImageProcessing(const char* deviceName, uint8_t filmMode, uint8_t filmParameter,
                              uint16_t documentType, uint32_t totalLines);
    int32_t InitGercG(uint16_t level);
    int32_t InitGercC(const unsigned char* record);
    int32_t InitAdvUSM(bool rmsFlag);
    int32_t ImageProcessing(uint32_t bandCount, uint32_t bandIndex);
    void EndImageProcessing();
    // Lines that have left the end of the chain since BeginImageProcessing.
    uint32_t GetOutputLineCount() const { return mOutputLines; }

    // Corrects a whole image file into another (rows of the image's row bytes, top to bottom);
    // 0 or the library's code.
    static int32_t DoLuFex(const char* deviceName, uint32_t bits, uint32_t width, uint32_t height,
                           uint8_t filmMode, uint8_t filmParameter, uint16_t level,
                           const FSSpec& source, const FSSpec& destination, uint32_t hint,
                           LUFEX_PROGPROC callback, void* callbackRef);

private:
    // The resolution the line filters (grain and unsharp mask) are set up for, on both axes:
    // they work on square pixels only. An image scanned at two resolutions is filtered as if
    // both were the lower one, so that neither axis is sharpened or smoothed beyond what its
    // pixels carry.
    uint32_t LineFilterResolution() const;
    int32_t NextCall_();
    int32_t ExecGERCGLine();
    int32_t ExecGERCCLine();
    int32_t ExecAdvUSMLine();
    unsigned char* NextStageLine() const;
    void ClearLineState();
    void FreeImage();
    // Takes `block` (of at least `capacity` bytes) as the band's pixels.
    void AdoptImage(unsigned char* block, uint64_t capacity);
    // Takes a converted buffer of packed rows in place of the band.
    short TakeConverted(unsigned char* buffer, uint32_t bits);
    // The format change of a conversion on a band without rows.
    short ConvertEmpty(uint32_t bits);

    unsigned char* mImage = nullptr;
    uint64_t mCapacity = 0; // bytes of the block at mImage
    // A block an earlier band left, kept for the next one.
    unsigned char* mSpare = nullptr;
    uint64_t mSpareCapacity = 0;
    uint32_t mBits = 0;
    uint32_t mWidth = 0;
    uint32_t mHeight = 0;
    uint32_t mRowBytes = 0;
    uint32_t mBytesPerPixel = 0;
    uint32_t mXResolution = 0;
    uint32_t mYResolution = 0;
    const char* mParamData = nullptr;
    uint32_t mParamSize = 0;
    COrvikParam* mParamHolder = nullptr;

    // Line state.
    char mDeviceName[256] = {};
    uint8_t mFilmMode = 0;
    uint8_t mFilmParameter = 0;
    uint16_t mDocumentType = 0;
    uint32_t mTotalLines = 0;
    tagGERCG_LINE_INFO mGercGLine{};
    uint32_t mGercGLinesLeft = 0;
    tagGERCC_LINE_INFO mGercCLine{};
    unsigned char* mGercCInput = nullptr;
    std::vector<unsigned char> mGercCParams;
    uint32_t mGercCLinesLeft = 0;
    tagAUSM_IMAGE_INFO mAusmImage{};
    unsigned char* mAusmInput = nullptr;
    uint32_t mAusmInputLinesLeft = 0;
    uint32_t mAusmOutputLinesLeft = 0;
    uint32_t mOutputLines = 0;
    unsigned char* mWritePosition = nullptr;
    SLineFunc mLineFunc;

    static CRefCount sReference;
    static bool sGercGInitialized;
    static bool sGercCInitialized;
    static bool sAdvUSMInitialized;
};
