// The multi-photo mode: several photos on the glass scanned one after the other as separate
// images. The controller makes it while enabling and deletes it while disabling; the mode's
// pages, attachments and scans come with the simple-mode page.
#pragma once

#include "core/types/EColorMode.h"
#include "toolbox/MacTypes.h"

class CMultiMode {
public:
    CMultiMode() = default;
    virtual ~CMultiMode() = default;
    CMultiMode(const CMultiMode&) = delete;
    CMultiMode& operator=(const CMultiMode&) = delete;

    // 0 when the mode is ready.
    virtual short Initialize() { return 0; }
    // Runs one step of the mode (0x1008: the window's multi-photo command).
    virtual void DoMultipleMode(unsigned short mode, void* param) {
        (void)mode;
        (void)param;
    }

    // --- Card or photograph ----------------------------------------------------------------
    // 1 when the document on the glass is a card, 0 for photographs: the mean of a one-pixel
    // strip 0.2 inch from the glass's left edge, 1 to 10 inches down, is darker than
    // `threshold` in every channel. `pixels` hold width × height pixels of the colour mode,
    // rows `rowBytes` apart (0: packed). With an area (the image's place on the glass, in its
    // pixels) the strip is cut to it; the strip is always cut to the image, and a strip that
    // misses the image gives 0.
    static unsigned char CardPhotoDistinction(EColorMode mode, unsigned long xResolution,
                                              unsigned long yResolution, unsigned long width,
                                              unsigned long height, const unsigned char* pixels,
                                              unsigned char threshold, const Rect* area,
                                              unsigned long rowBytes = 0);
};
