// The scan area: the largest area the scanner can take at the current resolutions, and the
// output area the host's frame and the physical size are measured on.
//
// The output area lives in private capabilities 0x8016 top, 0x8017 left, 0x8018 bottom and
// 0x8019 right, each a double, in pixels at the current ICAP_XRESOLUTION (left, right) and
// ICAP_YRESOLUTION (top, bottom).
#pragma once

#include "core/types/TRect.h"

#include <cstdint>

// One paper size in pixels at 1200 dpi.
struct SFVPaperSize {
    uint32_t width;
    uint32_t height;
};

// One row per item of ICAP_SUPPORTEDSIZES, in the list's order; the row of its TWSS_NONE item
// is the whole flatbed.
extern const SFVPaperSize sFVPaperSizeTable[];
extern const uint32_t sNumOfPaperSizes;

// The largest area that can be scanned, in pixels at the current resolutions, at (0, 0): the
// toolbox application's film frame on the film adapter, else the flatbed's full paper size.
void GetMaxScanArea(TRect<double>& area);
// Makes the output area the whole of GetMaxScanArea.
void SetDefaultScanArea();

// The output area as it is stored, and its replacement.
void GetOutputArea(TRect<double>& area);
void SetOutputArea(const TRect<double>& area);

// For the scope, the output area is the default one (SetDefaultScanArea); the area that was
// stored comes back at the end. Answers what a default frame would be without changing it.
class StDefaultScanArea {
public:
    StDefaultScanArea() {
        GetOutputArea(mKept);
        SetDefaultScanArea();
    }
    ~StDefaultScanArea() { SetOutputArea(mKept); }
    StDefaultScanArea(const StDefaultScanArea&) = delete;
    StDefaultScanArea& operator=(const StDefaultScanArea&) = delete;

private:
    TRect<double> mKept;
};
