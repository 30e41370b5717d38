// The image of film previews and frame thumbnails: a CImage that knows whether its film is a
// negative, the colour of the negative's unexposed base, the exposure record the driver
// reported after the last film preview and the frame's manual or automatic exposure. Its own
// work is the live preview: the film-exposure library turns the raw preview into the first
// gamma (three curves of 65536 entries) for the area the user looks at.
//
// The exposure record is 44 bytes the driver fills; the flattened record stores it as 21
// big-endian 16-bit words and its last two bytes as they stand in memory. Saved previews of
// earlier versions carry it that way, so the stored form is kept exactly.
#pragma once

#include "pipeline/image/CImage.h"

#include <array>
#include <cstdint>

class CFImage : public CImage {
public:
    static constexpr uint32_t kFlattenKindFilm = 0x46496D67; // 'FImg'
    static constexpr unsigned long kFilmExtensionSize = 88;
    static constexpr uint32_t kFilmExtensionTag = 0x60000;
    static constexpr size_t kAgDataSize = 44;
    using AgData = std::array<uint8_t, kAgDataSize>;

    CFImage(bool negative, const Rect& bounds, long resolution, long bitsPerSample,
            long samplesPerPixel, long rotation, EImageClass imageClass, uint32_t baseRed,
            uint32_t baseGreen, uint32_t baseBlue, long mirror);
    ~CFImage() override;

    // The creator of "FImg" records (fixed part in host order): null, with paramErr, unless the
    // version word is the current one.
    static CImage* CreateImage(const unsigned char* record, unsigned long size, OSErr* error);
    OSErr CreateImageSelf(const unsigned char* record, unsigned long size) override;
    // The base record with kind "FImg" and the film extension after it.
    long Flatten(unsigned char* buffer, unsigned long capacity) override;
    // The 88-byte film extension between host and big-endian order, in place (each its own
    // inverse).
    static void FlattenSwapHostToBig(unsigned char* extension);
    static void FlattenSwapBigToHost(unsigned char* extension);
    // The first 21 16-bit words of a 44-byte exposure record, in place.
    static void GetAGDataSwapHostToBig(unsigned char* data);
    static void SetAGDataSwapBigToHost(unsigned char* data);
    // The 65536 entries of one first-gamma table, or of three.
    static void GetFGSwapHostToBig(unsigned short* table);
    static void SetFGSwapBigToHost(unsigned short* red, unsigned short* green, unsigned short* blue);

    // The scan the exposure record belongs to, and the record itself (when given).
    static void SetFilmScanInfo(uint32_t xResolution, uint32_t yResolution, uint32_t bits,
                                const void* agData);
    static void GetUploadAGData(void* data);
    static uint32_t GetScanResolutionX() { return sScanResolutionX; }
    static uint32_t GetScanResolutionY() { return sScanResolutionY; }
    static uint32_t GetScanBits() { return sScanBits; }
    static void SetHQMode(bool on) { sIsHQMode = on; }
    static long LivingFilmImages() { return sReference.Get(); }

    void GetAGData(void* data) const;
    void SetAGData(const void* data);
    uint32_t GetMERatio() const { return mRatio; }
    void SetMERatio(uint32_t ratio) { mRatio = ratio; }
    bool GetAGMode() const { return mAGMode; }
    void SetAGMode(bool automatic) { mAGMode = automatic; }
    bool IsNegativeFilm() override { return mNegative; }
    // Stores the flag and makes the next live preview compute again; the base second-gamma
    // tables depend on it and are fetched again.
    void SetIsNegativeFilm(bool negative);
    void GetNegaBase(uint32_t& red, uint32_t& green, uint32_t& blue) const;
    void SetNegaBase(uint32_t red, uint32_t green, uint32_t blue);
    const Rect& GetLastPreviewArea() const { return mLastArea; }
    uint32_t GetLastRatio() const { return mLastRatio; }
    // Live previews that called the library (for callers that check the cache).
    unsigned long GetLivePreviewRuns() const { return mLibraryRuns; }
    bool IsLivePreviewPending() const { return (GetPendingWork() & kPendingSubclassWork) != 0; }

    void SetFirstGamma(unsigned short* tables) override;
    void GetFirstGamma(unsigned short** red, unsigned short** green, unsigned short** blue) override;
    short SetVisible(unsigned char visible) override;

    // The first gamma of the area (image pixels from the top left; empty: the whole image)
    // through the exposure library; with `outputCurves` (three tables of 65536 entries) also
    // the library's automatic-exposure curves. 0 or an error code; never throws.
    short LivePreview(const Rect& area, bool redraw, unsigned short* outputCurves, bool force);
    short LivePreview(const Rect& area, unsigned short* outputCurves) {
        return LivePreview(area, false, outputCurves, true);
    }
    // A new film image of the area (empty: the whole image), or null without memory.
    CFImage* CopyImage(const Rect& area);

private:
    short RunLivePreview(const Rect& area, bool redraw, unsigned short* outputCurves);

    AgData mAgData{};
    bool mNegative;
    uint32_t mRatio = 100;
    uint32_t mSecondRatio = 100;
    Rect mLastArea{};
    Rect mPendingArea{};
    uint32_t mLastRatio = 100;
    bool mAGMode = true;
    std::array<uint32_t, 3> mBase;
    unsigned long mLibraryRuns = 0;

    static AgData sAgData;
    static uint32_t sScanResolutionX;
    static uint32_t sScanResolutionY;
    static uint32_t sScanBits;
    static bool sIsHQMode;
    static CRefCount sReference;
};
