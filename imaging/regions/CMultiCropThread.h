// Joins the multi-crop library to the data source's images: static functions that search a
// preview for pictures and return them as crop polygons, and that cut one polygon out of an
// image as a straightened picture; and a cooperative worker that straightens the pictures of
// a multi-photo scan one after the other and hands each to its listeners with 'MCdi'.
#pragma once

#include "classlib/LBroadcaster.h"
#include "classlib/TArray.h"
#include "core/messages/MessageCodes.h"
#include "core/runtime/CThread.h"
#include "core/types/SPoly.h"
#include "imaging/regions/MCTypes.h"

#include <cstdint>

class CScanner;

// An image exchanged with the callers. Channels: 3 for the colour modes, else 1; bytes per
// sample: 2 for the 16-bit modes, else 1.
struct SMCImageInfo {
    uint32_t colorMode; // EColorMode
    uint32_t width;
    uint32_t height;
    uint32_t rowBytes;
    uint32_t xResolution;
    uint32_t yResolution;
    uint32_t left; // first column and row on the scan area, in pixels of the image's resolution
    uint32_t top;
    void* pixels;
};

// Bit 0: one polygon around all pictures, first in the list; bit 1: one polygon per picture.
enum EGetCropMode : uint32_t {
    kCropModeUnion = 1,
    kCropModePictures = 2,
    kCropModeBoth = 3,
};

// The message broadcast with a pointer to the SMCImageInfo of each picture made.
constexpr MessageT kMultiCropPictureMessage = 'MCdi';

class CMultiCropThread : public CThread, public LBroadcaster {
public:
    CMultiCropThread(CScanner* scanner, unsigned long options, unsigned long stackSize);
    ~CMultiCropThread() override;

    // Set while the thread is suspended. first 0 means 1, last 0 means the last polygon.
    void SetAdjustImageParam(const SMCImageInfo& source, const TArray<SPoly>& polygons,
                             unsigned char whiteFrame, long first, long last,
                             unsigned char plainCrop);

    void* Run() override;

    // Searches the image with the model's settings file: 0, -43 (settings file missing),
    // -20015 (no picture, also any failure of the search) or a file-system code.
    static int DoSearchOnImage(const SMCImageInfo& image, EGetCropMode mode,
                               TArray<SPoly>* polygons, unsigned long* count);
    // Straightens the polygon (in units of the device's default preview resolution) out of
    // the source. On success result describes a new kNewPtr block (kDisposePtr). 0, -43,
    // -108 (memory, or a depth the straightening refuses), -20005 (empty picture).
    static int DoAdjustImage(SPoly& polygon, const SMCImageInfo& source, SMCImageInfo& result,
                             unsigned char whiteFrame);
    // Cuts the polygon's rectangle (in source pixels) out upright; the parts of it outside
    // the source stay zero. 0 or a memory error.
    static int DoAdjustImageSelf(const SPoly& polygon, const SMCImageInfo& source,
                                 SMCImageInfo& result);

    static void Poly2Picinfo(const SPoly* polygon, MC_PICTURE_INFO* picture);
    static void Picinfo2Poly(const MC_PICTURE_INFO* picture, SPoly* polygon);

private:
    // One job: the polygons first .. last; the code of its end.
    short DoJob();
    void FreeResult();

    CScanner* mScanner;
    SMCImageInfo mSource{};
    TArray<SPoly> mPolygons;
    unsigned char mWhiteFrame = 1;
    uint32_t mFirst = 0;
    uint32_t mLast = 0;
    unsigned char mPlainCrop = 0;
    SMCImageInfo mResult{};
};
