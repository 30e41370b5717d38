// The image object of previews, thumbnails and saved previews: the raw scanner lines, the
// settings that decide how they are shown, the 32-bit offscreen picture the windows draw, and
// the flattened record a preview is saved as.
//
// Storage. Raw rows live in memory, or, purged, only in the image's own cache file
// "~FVI_nnnn.tmp" in the cache folder; every reader of pixels loads them back on demand. The
// four kinds of gamma tables (first, second, automatic-tone, histogram) are held by one shared
// block per kind for all images: the owner's tables are in the block, the others' in their
// cache files, and a block changes hands through Use1stGamma and its siblings.
//
// Failures never cost pixels: a purge that cannot write keeps the rows in memory, a reload
// that cannot read the whole region leaves the image purged and reports the error, and a gamma
// block whose owner's changes cannot be written stays with that owner (the taking call throws).
#pragma once

#include "classlib/TArray.h"
#include "core/runtime/CRefCount.h"
#include "core/types/EColorMode.h"
#include "core/types/GammaTable.h"
#include "core/types/SPoly.h"
#include "core/types/TPoint.h"
#include "core/types/TRect.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/image/CImageCacheFile.h"
#include "pipeline/imageops/SImageParam.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class LGWorld;
struct SScanFlow;
struct SImageParam;
struct tagSTAD_IMAGE_INFO;
struct SCMMProfInfo;
struct OpaqueCMWorldRef;
using CMWorldRef = OpaqueCMWorldRef*;

enum EImageClass : uint32_t {
    kImageClassFlatbed = 0,
    kImageClassFilm = 1,
    kImageClassFilmZoom = 2, // a film image of the final-zoom preview
};

// Fading-correction mode; 0 off.
enum EGercC : uint32_t { kGercCOff = 0 };

enum EColorSetting : uint32_t {
    kColorSettingRecommended = 0, // automatic tone or the base gamma
    kColorSettingColorSync = 1,   // colour matching with the two profiles
    kColorSettingUserCurves = 2,  // no adjustment but the user's curves
};

class CImage;
// Rebuilds an image from a flattened record whose fixed part is already in host order;
// `size` is the record's length. Null, with the reason in *error, when the record is refused.
using ImageCreatorProc = CImage* (*)(const unsigned char* record, unsigned long size, OSErr* error);

struct SImageCreator {
    uint32_t kind;
    ImageCreatorProc creator;
};

// Where the parts of a flattened record lie, from its checked header.
struct SFlattenLayout {
    Rect bounds;
    uint32_t bitsPerSample;
    uint32_t samplesPerPixel;
    int32_t resolution;
    uint32_t rotation;
    EImageClass imageClass;
    bool rawPresent;
    bool picturePresent;
    uint32_t toneSize;    // T: 0 or the tone record's size
    uint64_t rawOffset;   // start of the raw rows
    uint64_t rawSize;     // row bytes × height when present, else 0
    uint64_t pictureSize; // width × height × 3 of the picture when present and read, else 0
    uint64_t end;         // end of what the base record uses
};

class CImage {
public:
    enum EImageDataType : uint32_t {
        kDataSecondGamma = 0,
        kDataSTADGamma = 1,
        kDataFirstGamma = 2,
        kDataHistGamma = 3,
        kDataRaw = 4,
    };

    // Gamma tables: three tables (R, G, B) of 65536 16-bit entries; gray images use G.
    static constexpr long kGammaSetBytes = 0x60000;
    static constexpr long kRawDataOffset = 0x180000;

    // The flattened record.
    static constexpr uint32_t kFlattenKind = 0x496D6765; // 'Imge'
    static constexpr uint32_t kFlattenVersion = 0x800006;
    static constexpr unsigned long kFlattenFixedSize = 0xC00A4; // 786596
    static constexpr unsigned long kToneInfoSize = 448;
    static constexpr unsigned long kGercCRecordSize = 3356;
    static constexpr unsigned long kGercCSlotSize = 3360;
    static constexpr unsigned long kGercCInfoSize = 2 * kGercCRecordSize;

    static constexpr const char* kCacheFilePrefix = "~FVI_";

    CImage(const Rect& bounds, long resolution, long bitsPerSample, long samplesPerPixel,
           long rotation, EImageClass imageClass, long mirror);
    virtual ~CImage();
    CImage(const CImage&) = delete;
    CImage& operator=(const CImage&) = delete;

    // --- Virtual operations ---------------------------------------------------------------
    // With a base image, the base's pixel at this image's top-left; else the own raw rows
    // (null while purged or before any data).
    virtual unsigned char* GetRawImage();
    // Shows or hides the image; turning shown does the work put off while hidden and returns
    // the re-render's result.
    virtual short SetVisible(unsigned char visible);
    // With a null buffer: the bytes to provide. With a buffer of `capacity` bytes (at least
    // that many): writes the big-endian record and returns 0, or a negative error code.
    virtual long Flatten(unsigned char* buffer, unsigned long capacity);
    // Renders raw lines first .. last - 1 into the offscreen.
    virtual short ImageProcessing(long first, long last, unsigned char fullRender,
                                  unsigned char drawBands);
    // Makes this image the owner of the first-gamma block, marked changed, with `tables`
    // (three tables one after the other) copied in when given.
    virtual void SetFirstGamma(unsigned short* tables);
    virtual void GetFirstGamma(unsigned short** red, unsigned short** green, unsigned short** blue);
    // Fills a freshly made image from a record of `size` bytes whose fixed part is in host
    // order; noErr, or the reason it was refused (the image is then to be thrown away).
    virtual OSErr CreateImageSelf(const unsigned char* record, unsigned long size);
    virtual bool IsNegativeFilm() { return false; }

    // --- Creators and flattened records -----------------------------------------------------
    // The creator of 'Imge' records.
    static CImage* CreateImage(const unsigned char* record, unsigned long size, OSErr* error);
    // Adds a creator for a kind; the first registration of a kind stays.
    static void Register(uint32_t kind, ImageCreatorProc creator);
    // Rebuilds an image from a big-endian record of `size` bytes (left untouched). Null with
    // the reason in *error for a short (eofErr), damaged or foreign (paramErr) record; then
    // nothing of it is kept.
    static CImage* UnflattenImage(const unsigned char* record, unsigned long size,
                                  OSErr* error = nullptr);
    // Checks the header of a record whose fixed part is in host order against its length and
    // tells where its parts lie; noErr, eofErr or paramErr.
    static OSErr CheckFlattenRecord(const unsigned char* record, unsigned long size,
                                    SFlattenLayout& layout);
    // Byte order of the fixed part (offsets 0 to 0xC00A3), of a tone record (448 bytes) and of
    // a fading-correction slot (3360 bytes), in place. Each conversion is its own inverse.
    static void FlattenSwapHostToBig(unsigned char* record);
    static void FlattenSwapBigToHost(unsigned char* record);
    static void GetToneInfoSwapHostToBig(unsigned char* info);
    static void SetToneInfoSwapBigToHost(unsigned char* info);
    static void GercCInfoSwapHostToBig(unsigned char* slot);
    static void GercCInfoSwapBigToHost(unsigned char* slot);

    // --- The image cache ------------------------------------------------------------------
    // Opens the cache in a folder: deletes what an earlier run left there, restarts the file
    // numbers and makes the four shared gamma blocks, each holding linear tables. Throws the
    // memory error when a block cannot be made.
    static void InitializeImageCache(short vRefNum, long dirID);
    // Frees the shared blocks and, with a cache folder, deletes every file of ours in it.
    static void ReleaseImageCache();
    static void GetDataOffsetAndSize(EImageDataType type, long& offset, long& size);
    static const std::string& GetCacheFolder() { return sCacheFolder; }

    // Writes `size` bytes into a region of this image's cache file (made on first use).
    OSErr SetImageData(EImageDataType type, const void* data, long size);
    // Reads a gamma region (0x60000 bytes) or the raw region (row bytes × height) whole into
    // `buffer`; size returns the bytes read. Without a file nothing is read: noErr for a gamma
    // region, size the region's, the buffer untouched; fnfErr for the raw region.
    OSErr GetImageData(EImageDataType type, void* buffer, long& size);
    const std::string& GetCacheFilePath() const { return mCacheFile.Path(); }

    // --- Raw data -------------------------------------------------------------------------
    // Copies rows first .. last - 1 of `data` (addressed as a whole image) into the raw rows,
    // which start white on first use. memFullErr when they cannot be allocated, paramErr for
    // rows outside the image.
    long SetRawData(long first, long last, const unsigned char* data);
    long GetRowBytes() const;
    unsigned long GetRawDataSize(unsigned long width, unsigned long height) const;
    // Copies width × height pixels from (x, y), packed, into dest (0 means the whole width or
    // height). noErr, paramErr outside the image, or the reload's error.
    OSErr GetRawData(unsigned char* dest, unsigned long x, unsigned long y, unsigned long width,
                     unsigned long height);
    // Moves the raw rows to the cache file and frees them. When they cannot be written they
    // stay in memory and the error is returned.
    OSErr Purge();
    // Brings purged rows back (the base's first). memFullErr or the read's error leave the image
    // purged, without rows in memory.
    OSErr LoadRawImage();
    bool IsPurged() const { return mPurged; }
    // Raw data in memory, purged to the file, or seen through a base image.
    bool HasRawData() const;
    void AttachBaseImage(CImage* base) { mBaseImage = base; }
    CImage* DetachBaseImage();

    // --- Shared gamma blocks ----------------------------------------------------------------
    // Makes this image the owner of the block of that kind, writing the previous owner's
    // changed tables to its file first (throws, the owner unchanged, when that fails); with
    // `load`, this image's tables are read into the block.
    void Use1stGamma(unsigned char load);
    void Use2ndGamma(unsigned char load);
    void UseSTADGamma(unsigned char load);
    void UseHistGamma(unsigned char load);
    // The block of a kind (three tables), null while no cache is open.
    static uint16_t* GetSharedGamma(EImageDataType type);
    static CImage* GetSharedGammaOwner(EImageDataType type);
    // As SetFirstGamma, for the automatic-tone block.
    void SetSTADGamma(unsigned short* tables);
    // The user's tone curve (second gamma) and the histogram curve: this image takes the
    // block without loading, marks it changed and copies the three tables in; the tone curve
    // re-renders when asked.
    short SetToneCurve(const unsigned short* red, const unsigned short* green,
                       const unsigned short* blue, bool refresh);
    void GetToneCurve(unsigned short** red, unsigned short** green, unsigned short** blue);
    void SetHistCurve(const unsigned short* red, const unsigned short* green,
                      const unsigned short* blue);

    // --- Settings kept for the display ------------------------------------------------------
    // Keeps a copy of the tone record; the copy is made with the first size and never grows.
    void SetToneInfo(const void* data, long size);
    const void* GetToneInfo() const { return mToneInfo.get(); }
    long GetToneInfoSize() const { return mToneInfoSize; }
    // A given row is kept; null chooses the row of this image's class, colour setting and
    // colour mode (none when the table has no such row).
    void SetScanFlow(SScanFlow* row);
    SScanFlow* GetScanFlow() const { return mScanFlow; }
    // The automatic-tone gamma for a rectangle; while hidden (unless forced) the rectangle is
    // kept for SetVisible or Realize.
    short AdaptiveGammaGenerate(const Rect& rect, unsigned char force, unsigned char unused);

    // Stores the fading-correction mode; a change marks the picture dirty, and with refresh
    // the whole image is rendered again (band by band when drawBands is set).
    short SetGERCC(EGercC mode, bool refresh, unsigned char drawBands);

    // --- Settings and display processing ----------------------------------------------------
    // Progress of a render: lines done, total lines and the two user pointers.
    using ProcessingCallback = void (*)(long done, long total, void* user1, void* user2);
    // The class-wide progress callback of renders and its line interval (blocks of that many
    // lines; an interval below 1 is taken as 1).
    static void SetProcessingCallback(ProcessingCallback callback, void* user1, void* user2,
                                      long lines);
    // The product name handed to the automatic tone and the corrections (at most 255 chars).
    static void SetDeviceName(const char* name);
    static const char* GetDeviceName() { return sDeviceName; }

    // Setters: each stores its value, marks the image dirty when the table of rules in the
    // source says so, and with refresh renders the whole image again.
    short ConvertColor(EColorMode mode, bool refresh);
    short SetThreshold(unsigned long threshold, bool refresh);
    short SetColorSetting(EColorSetting setting, bool refresh, const SCMMProfInfo* source,
                          const SCMMProfInfo* destination);
    short SetUnsharp(bool on, bool refresh);
    short SetLuFexImage(EBackLight level, bool refresh, unsigned char drawBands);
    short NegaPosiImage(bool on, bool refresh);
    // With rotation given, rotations 1 and 3 exchange and the new rotation is returned there.
    short MirrorImage(bool on, bool refresh, long* rotation);
    short RotateImage(long rotation, unsigned char refresh);
    // Automatic tone on or off; off brings the base second-gamma tables back.
    short ApplySTADGamma(unsigned char on, unsigned char refresh);

    // The automatic-tone tables (generated first when pending), or with it off and all three
    // asked for, the base tables; any pointer may be null.
    void GetSTADGamma(unsigned short** red, unsigned short** green, unsigned short** blue);
    // Gives another image this image's automatic-tone tables.
    void CopyStadGamma(CImage* other);
    // The base second-gamma tables of the parameter-block store (owned by it, valid only
    // until the store switches files); three nulls when the store has none.
    virtual void Get2ndBaseGamma(unsigned short** red, unsigned short** green,
                                 unsigned short** blue);

    // The fixed steps of one block: degamma, first gamma of film, soft masking, to gray,
    // soft gamma. The block describes the processed pixels afterwards.
    virtual short ImageProcessingSelf(SImageParam* block, void* workBuffer,
                                      unsigned long workRowBytes, unsigned char fullRender);
    virtual short DoDegamma(SImageParam* block, void* buffer, unsigned long bufferRowBytes);
    virtual short DoSoftMasking(SImageParam* block);
    virtual short DoSoftGamma(SImageParam* block);
    // Draws processed lines (8-bit gray or 24-bit) into the offscreen in display orientation.
    void Rotate(SImageParam* block, unsigned long firstLine, unsigned long lines);
    // Draws a band of 24-bit lines already in display orientation.
    void UpdateImage(SImageParam* block, unsigned long first, unsigned long count);
    // Matches a 48-bit block in place (0 when 48-bit matching is not available).
    long DoColorSync(CMWorldRef world, SImageParam* block);
    // Matches offscreen rows in place; -1 without a world or when matching fails.
    long DoColorSync(CMWorldRef world, long firstLine, long lines);

    // Histograms (256 counters each) and processed pixels, as the display shows them but
    // without the tone curve.
    void MakeHistogram(const SImageParam& block, uint32_t* master, uint32_t* red,
                       uint32_t* green, uint32_t* blue);
    void GetHistogram(const Rect& raw, uint32_t* master, uint32_t* red, uint32_t* green,
                      uint32_t* blue);
    void GetOffscreenHist(const Rect& raw, uint32_t* master, uint32_t* red, uint32_t* green,
                          uint32_t* blue);
    // 0x00RRGGBB in memory order 0, R, G, B of the processed pixel or the block's average.
    unsigned long GetPixel(unsigned long x, unsigned long y, unsigned long w, unsigned long h);
    unsigned long NextPixel();
    // Reduces a block to 75 dpi (the result owns new memory unless it is the source).
    short DoScale75DPI(unsigned long resolution, const SImageParam& source,
                       unsigned long* outResolution, SImageParam* result);

    // The whole-image corrections of a render, in place on the rendered block (the fading
    // analysis only fills the fading-correction record): 0 or an error code.
    virtual short DoGERCC(SImageParam* block);
    virtual short DoLuFex(SImageParam* block);
    virtual short DoAdvUSM(SImageParam* block, bool filmSharpening);

    // Whole-image renders that started from the kept result of the fixed steps.
    unsigned long GetRenderReuseCount() const { return mRenderReused; }
    // Frees the kept result (the next whole-image render runs every step).
    void ReleaseRenderCache() { mRenderCache = SRenderCache{}; }
    // --- Automatic tone, corrections and searches -------------------------------------------
    // The automatic-tone gamma of an area (an empty one: the whole image, written back) into
    // the automatic-tone block. While hidden, unless evenIfHidden, the area is kept for
    // SetVisible or Realize. On failure the base curves are put in the block, the library's
    // code (0 when the failure was not the library's) is kept for GetStadError, and the
    // answer is false.
    bool AdaptiveGammaGenerate(TRect<double>* area, unsigned char evenIfHidden,
                               unsigned char polygon);
    // The area's raw pixels as the automatic-tone library reads them, with `info` filled:
    // straightened for a crop polygon, widened, first gamma and masking applied, gray when
    // the row asks, at least 50 x 50 pixels, rows a multiple of 4 bytes. The caller frees the
    // buffer with kDisposePtr; null on failure, with the reason in *error when given.
    unsigned char* MakeStadImageInfo(short resolution, TRect<double>* area,
                                     tagSTAD_IMAGE_INFO& info, unsigned char polygon,
                                     SScanFlow* row, OSErr* error = nullptr);
    // The document type of an area (empty: the whole image), 0xF000 on any failure.
    uint16_t GetDocumentType(short resolution, const Rect& area, SScanFlow* row);
    // The pictures on the raw image. A failed search leaves one polygon of the whole image
    // and answers its code.
    short DoSearchOnImage(TArray<SPoly>* polygons, unsigned long* count);
    // The picture blocks found on a 75-dpi copy of the raw image, in raw pixels.
    short DoBlockSelection(TArray<SPoly>* polygons);
    // The backlight-correction level (1 to 3; 0 off).
    void SetLuFex(EBackLight level) { mBackLight = level; }

    // --- Visibility ---------------------------------------------------------------------
    void Realize();
    bool IsVisible() const { return mVisible; }

    // --- Offscreen picture ------------------------------------------------------------------
    LGWorld* GetImage() const { return mOffscreen.get(); }
    // Packed RGB of the offscreen into dest (when given); the byte count, 0 without offscreen.
    unsigned long GetOffscreenImage(unsigned char* dest) const;
    bool RawToOffscreenPoint(unsigned long x, unsigned long y, unsigned long& ox,
                             unsigned long& oy) const;
    bool RawToOffscreenRect(const Rect& raw, Rect& off) const;
    unsigned long GetOffscreenPixel(unsigned long x, unsigned long y) const;

    // --- Accessors --------------------------------------------------------------------------
    EImageClass GetImageClass() const { return mImageClass; }
    // Image state bits: backlight correction held off for this image (its crop, its colour
    // setting); the backlight library found the picture not backlit, so its scan goes
    // without the correction; the image is to be rendered again.
    static constexpr uint32_t kStateNoBacklight = 0x1;
    static constexpr uint32_t kStateNotBacklit = 0x2;
    static constexpr uint32_t kStateRenderAgain = 0x80000000u;
    uint32_t GetImageState() const { return mImageState; }
    void SetImageState(uint32_t clear, uint32_t set) { mImageState = (mImageState & ~clear) | set; }
    long GetWidth() const;
    long GetHeight() const;
    const Rect& GetBounds() const { return mBounds; }
    long GetResolution() const { return mResolution; }
    unsigned long GetInputResolution() const { return mInputResolution; }
    void SetInputResolution(unsigned long resolution) { mInputResolution = uint32_t(resolution); }
    unsigned long GetRawBPP() const { return mBitsPerSample; }
    unsigned long GetRawSPP() const { return mSamplesPerPixel; }
    unsigned long GetRotate() const { return mRotation; }
    unsigned long GetDefaultRotate() const { return mDefaultRotation; }
    bool GetMirror() const { return mMirror; }
    bool GetNegaPosi() const { return mNegaPosi; }
    bool IsNegaPosiImage() const { return mNegaPosi; }
    EColorMode GetColorMode() const { return mColorMode; }
    EColorSetting GetColorSetting() const { return mColorSetting; }
    unsigned long GetThreshold() const { return mThreshold; }
    bool GetUnsharp() const { return mUnsharp; }
    EGercC GetGERCC() const { return mGercC; }
    EBackLight GetLuFex() const { return mBackLight; }
    uint16_t GetDocumentType() const { return mDocumentType; }
    void SetColorSyncProfiles(const SCMMProfInfo* source, const SCMMProfInfo* destination) {
        mSourceProfile = source;
        mDestinationProfile = destination;
    }
    bool IsStadMode() const { return mStadOn; }
    bool IsStadStale() const { return mStadStale; }
    const Rect& GetLastStadRect() const { return mLastStadRect; }
    void ResetLastStadRect() { mLastStadRect = Rect{-1, -1, -1, -1}; }
    short GetStadError() const { return mStadError; }
    void ResetStadError() { mStadError = 0; }
    // The fading-correction records (two of kGercCRecordSize bytes), null when none; Make
    // allocates them zeroed when missing (null when memory runs out).
    unsigned char* GetGERCCInfo() const { return mGercCInfo.get(); }
    unsigned char* MakeGERCCInfo();
    unsigned long GetImageHeight() const;
    void SetImageHeight(unsigned long lines) { mReceivedLines = uint32_t(lines); }
    unsigned long GetScale() const { return mScaleIndex == 2 ? mScale[1] : mScale[0]; }
    void SetScale(unsigned long scale) { mScale[mScaleIndex == 2 ? 1 : 0] = uint32_t(scale); }
    void ScaleChange() { mScaleIndex = mScaleIndex == 1 ? 2 : 1; }
    void ResetScale() { mScale[0] = mScale[1] = 100; }
    unsigned long GetScaleIndex() const { return mScaleIndex; }
    const TRect<double>& GetSelectInfo() const { return mSelection; }
    void SetSelectInfo(const TRect<double>& selection) { mSelection = selection; }
    void DisableRefresh() { mRefreshDisable.AddRef(); }
    void EnableRefresh() {
        if (mRefreshDisable.Release() < 1)
            mRefreshDisable.Clear();
    }
    CRefCount* GetRefreshDisableCount() { return &mRefreshDisable; }
    CRefCount* GetStadDisableCount() { return &mStadDisable; }
    bool IsDirty() {
        const bool dirty = mDirty;
        mDirty = false;
        return dirty;
    }
    void SwapOutputItemWH() { mOutputSwapped = !mOutputSwapped; }
    void ResetOutputItemWH() { mOutputSwapped = false; }
    bool GetOutputSwapMode() const { return mOutputSwapped; }
    bool GetSkipAdjustImageFlag() const { return mSkipAdjust; }
    void SetSkipAdjustImageFlag(bool skip) { mSkipAdjust = skip; }
    void SetPurItemID(unsigned long id) { mPurposeItem = uint32_t(id); }
    unsigned long GetPurItemID() const { return mPurposeItem; }
    void SetUnits(unsigned long units) { mUnits = uint32_t(units); }
    unsigned long GetUnits() const { return mUnits; }
    void SetOutItemID(unsigned long id, bool markDirty) {
        mOutputItem = uint32_t(id);
        if (markDirty)
            mDirty = true;
    }
    unsigned long GetOutItemID() const { return mOutputItem; }
    uint32_t GetPendingWork() const { return mPendingWork; }

protected:
    // Pending work bits.
    static constexpr uint32_t kPendingRender = 0x1;
    static constexpr uint32_t kPendingStad = 0x2;
    // Pending work bit of subclasses whose own work waits while the image is hidden.
    static constexpr uint32_t kPendingSubclassWork = 0x80000000u;

    void SetPendingWork(uint32_t clear, uint32_t set) { mPendingWork = (mPendingWork & ~clear) | set; }
    void MarkChanged() { mDirty = true; }
    // Fetches the base second-gamma tables (Get2ndBaseGamma) into the image's own copy.
    void FetchBase2ndGamma();

    // Makes or resizes the offscreen to the raw bounds in display orientation (width and
    // height exchanged for rotations 1 and 3), at (0, 0); memFullErr when it cannot be made.
    OSErr UpdateOffscreen();
    // The picture rectangle of the raw bounds in display orientation.
    Rect DisplayRect() const;

private:
    enum EGammaKind { kGammaFirst = 0, kGammaSecond, kGammaSTAD, kGammaHist, kGammaKinds };
    struct SGammaSet {
        uint16_t* tables = nullptr;
        CImage* owner = nullptr;
        // The block still holds the zeros it came with and reads as the identity once used.
        bool identityPending = false;
    };
    // The tables of `kind` (null when the cache holds none), the identity written into them
    // when they are first used: a program that never renders an image never writes them.
    static uint16_t* Tables(EGammaKind kind);
    struct RawDeleter {
        void operator()(unsigned char* p) const;
    };
    using RawPtr = std::unique_ptr<unsigned char, RawDeleter>;

    static EImageDataType RegionOf(EGammaKind kind);
    static EGammaKind KindOf(EImageDataType type);
    void UseGamma(EGammaKind kind, bool load);
    void SetGammaSet(EGammaKind kind, const unsigned short* tables);
    // This image's tables of a kind, loaded into the block.
    void GetGammaTables(EGammaKind kind, unsigned short** red, unsigned short** green,
                        unsigned short** blue);
    void CopyIntoGammaSet(EGammaKind kind, const unsigned short* red, const unsigned short* green,
                          const unsigned short* blue);
    uint64_t OwnRawSize() const;
    bool HasPicture() const;
    uint64_t FlattenSize() const;
    OSErr WriteRecord(unsigned char* buffer, unsigned long capacity);

    EImageClass mImageClass;
    SScanFlow* mScanFlow = nullptr;
    int32_t mResolution;
    EColorMode mColorMode = kColor8Mode;
    uint32_t mThreshold = 128;
    uint32_t mDefaultRotation;
    uint32_t mRotation;
    uint32_t mScaleIndex = 1;
    uint32_t mScale[2] = {100, 100};
    EColorSetting mColorSetting = kColorSettingRecommended;
    bool mUnsharp = false;
    bool mNegaPosi = false;
    bool mMirror;
    uint16_t mDocumentType = 0;
    EGercC mGercC = kGercCOff;
    EBackLight mBackLight = kBackLightOff;
    uint32_t mImageState = 0;
    bool mStadOn = false;
    bool mStadStale = false;
    Rect mLastStadRect{};
    Rect mPendingStadRect{};
    short mStadError = 0;
    Rect mFurtherRect1{};
    Rect mFurtherRect2{};
    std::unique_ptr<unsigned char[]> mToneInfo;
    long mToneInfoSize = 0;
    TRect<double> mSelection{};
    uint32_t mReceivedLines = 0;
    const SCMMProfInfo* mSourceProfile = nullptr;
    const SCMMProfInfo* mDestinationProfile = nullptr;
    CRefCount mRefreshDisable;
    CRefCount mStadDisable;
    bool mVisible = true;
    uint32_t mPendingWork = 0;
    bool mPurged = false;
    bool mDirty = false;
    RawPtr mRawData;
    Rect mBounds;
    uint32_t mRowBytes;
    uint32_t mBitsPerSample;
    uint32_t mSamplesPerPixel;
    std::unique_ptr<LGWorld> mOffscreen;
    TPoint<unsigned long> mLastPixel{};
    CImage* mBaseImage = nullptr;
    bool mSkipAdjust = false;
    // The base second-gamma tables, null until fetched or when the store has none. They point
    // into the image's own copy: the store frees a file when it moves to another one (a film
    // image after a flatbed one), so no pointer into it is kept. The copy is made once and
    // refilled by every fetch, so tables handed out stay readable while the image lives.
    uint16_t* mBase2ndGamma[3] = {};
    std::unique_ptr<uint16_t[]> mBase2ndGammaCopy;
    std::unique_ptr<unsigned char[]> mGercCInfo;
    CImageCacheFile mCacheFile;
    bool mGammaDirty[kGammaKinds] = {};
    // Whether the image's file holds tables of that kind (a region never written reads as
    // zeros).
    bool mGammaStored[kGammaKinds] = {};
    uint32_t mInputResolution = 0;
    uint32_t mUnits = 5;
    uint32_t mPurposeItem = 0;
    uint32_t mOutputItem = 0;
    bool mOutputSwapped = false;

    // --- Display processing state ----------------------------------------------------------
    struct ColorWorldCloser {
        void operator()(OpaqueCMWorldRef* world) const;
    };
    // What the fixed steps of a whole-image render depend on; equal keys give equal results.
    struct SRenderKey {
        uint64_t inputHash = 0;
        const SScanFlow* row = nullptr;
        uint32_t widening = 0, softMasking = 0, toGray = 0;
        EColorMode colorMode = kBlackWhiteMode;
        uint32_t bits = 0, width = 0, height = 0;
        bool operator==(const SRenderKey&) const = default;
    };
    // The blocks of the last whole-image render after the steps before the soft gamma, so a
    // change of curves redoes only what follows them.
    struct SRenderCache {
        std::vector<unsigned char> pixels;
        SImageParam layout{};
        SRenderKey key{};
        bool valid = false;
    };
    SRenderKey RenderKey(const SImageParam& raw, bool fullRender);
    short RenderBlock(SImageParam* block, unsigned char* work, unsigned long workRowBytes,
                      unsigned char fullRender, long blockFirst, bool reuse);
    // The fixed steps before the soft gamma, and the soft gamma; errors become the result.
    short RunFixedSteps(SImageParam* block, void* workBuffer, unsigned long workRowBytes,
                        unsigned char fullRender);
    short RunSoftGamma(SImageParam* block);
    // A block processed as the display would but with the soft-gamma selector given (the
    // row's own restored afterwards), colour matched when the display matches.
    void ProcessForReading(SImageParam* block, void* area, unsigned long areaRowBytes,
                           uint32_t softGamma);
    void FillOffscreenRows(const SImageParam& block, unsigned long firstLine, unsigned long lines);

    std::unique_ptr<OpaqueCMWorldRef, ColorWorldCloser> mColorWorld;
    SRenderCache mRenderCache;
    SRenderKey mRenderKey;
    unsigned long mRenderReused = 0; // whole-image renders that skipped the fixed steps
    static ProcessingCallback sCallback;
    static void* sCallbackUser1;
    static void* sCallbackUser2;
    static long sCallbackLines;
    static char sDeviceName[256];
    // Automatic tone, corrections and searches.
    // Puts the base curves into the automatic-tone block as this image's tables.
    void UseBaseCurvesForStad();
    bool HasBase2ndGamma() const {
        return mBase2ndGamma[0] && mBase2ndGamma[1] && mBase2ndGamma[2];
    }

    static std::string sCacheFolder;
    static uint32_t sFileNumber;
    static SGammaSet sGammaSets[kGammaKinds];
    static std::vector<SImageCreator> sCleators;
};

// Holds an image's refresh-disable count raised for the scope; a null image does nothing.
class StDisableRefresh : public StDisableOpr {
public:
    explicit StDisableRefresh(CImage* image)
        : StDisableOpr(image ? image->GetRefreshDisableCount() : nullptr) {}
};

// Holds an image's automatic-tone disable count raised for the scope.
class StDisableSTAD : public StDisableOpr {
public:
    explicit StDisableSTAD(CImage* image)
        : StDisableOpr(image ? image->GetStadDisableCount() : nullptr) {}
};
