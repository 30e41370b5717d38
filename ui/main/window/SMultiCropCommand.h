// The records that travel with the multi-crop command 'MlCp' up the commander chain to the
// multi-photo controller. Each sender has its own record; every record starts with a tag
// naming its kind and its size, and the receiver takes a record only through
// TakeMultiCropRecord, which checks both.
#pragma once

#include "classlib/TArray.h"
#include "core/types/SPoly.h"
#include "ui/simple/CImageValue.h"

#include <cstdint>
#include <vector>

class CImage;

enum EMultiCropSender : uint32_t {
    kMultiCropFromMainWindow = 'mcMW', // the scanning window's multi-photo scan (bus 3102)
    kMultiCropFromFilm = 'mcFm',       // the film crops of the main window
    kMultiCropFromReduced = 'mcRd',    // the reduced film window
};

struct SMultiCropHeader {
    uint32_t tag;
    uint32_t size;
};

// The scanning window's record: the crop polygons of the main view at the preview resolution.
struct SMultiCropMainWindow {
    SMultiCropHeader header{kMultiCropFromMainWindow, sizeof(SMultiCropMainWindow)};
    uint32_t previewDpi = 0;
    TArray<SPoly>* polygons = nullptr;
    uint8_t skipAdjust = 0;
};

class CImage;

// One checked frame of the reduced film window: its thumbnail image (the window keeps it), its
// output width and height in pixels at the scan resolution, the monitor gammas of the default
// tone settings, and whether the full user interface was up when it was added.
struct SMultiCropFrame {
    CImage* image;
    CImageValue width;
    CImageValue height;
    double monitorGamma[4];
    uint8_t withUserInterface;
};

// The reduced film window's record: the checked frames in number order.
struct SMultiCropReduced {
    SMultiCropHeader header{kMultiCropFromReduced, sizeof(SMultiCropReduced)};
    TArray<SMultiCropFrame>* frames = nullptr;
    // The preview the thumbnails were cut from.
    CImage* preview = nullptr;
};

// One checked film frame of the main window's thumbnails: its image, its output size and the
// monitor gamma of its tone settings; freeSize when its output item is the free crop (simple
// page).
struct SThumbnailScanFrame {
    CImage* image = nullptr;
    CImageValue width;
    CImageValue height;
    double monitorGamma[4] = {};
    uint8_t freeSize = 0;
};

// The main window's film frames to scan, in the order of their numbers.
struct SThumbnailScanParam {
    SMultiCropHeader header{kMultiCropFromFilm, sizeof(SThumbnailScanParam)};
    const std::vector<SThumbnailScanFrame>* frames = nullptr;
    // The preview the thumbnails were cut from: their bounds are in its pixels.
    CImage* preview = nullptr;
};

template <class T>
const T* TakeMultiCropRecord(const void* param, EMultiCropSender sender) {
    const auto* header = static_cast<const SMultiCropHeader*>(param);
    if (!header || header->tag != sender || header->size != sizeof(T))
        return nullptr;
    return static_cast<const T*>(param);
}
