// Inside QuickDraw: what a port and a region handle hold, shared by the QuickDraw modules,
// the Appearance drawing and the Window Manager. Callers outside the toolbox use the
// accessor calls of QuickDrawPorts.h instead.
#pragma once

#include "toolbox/QuickDrawRegionData.h"
#include "toolbox/QuickDrawTypes.h"

#include <memory>
#include <vector>

struct OpaqueWindowPtr;
struct CQDProcs;

struct MacRegion {
    fv::qd::RegionData data;
};

namespace fv::qd {

// What OpenRgn collects until CloseRgn: line segments (filled by the even-odd rule) and
// framed shapes (combined by exclusive-or).
struct RegionRecorder {
    struct Edge {
        int32_t x0, y0, x1, y1;
    };
    std::vector<Edge> edges;
    RegionData frames;
};

// What OpenCPicture records until ClosePicture.
struct PictureRecording;

} // namespace fv::qd

struct OpaqueGrafPtr {
    // Pixel storage; an empty port (CreateNewPort) has a pixel map without pixels.
    PixMapHandle pixMap = nullptr;
    Handle pixels = nullptr;
    Rect portRect{0, 0, 0, 0};
    RgnHandle visRgn = nullptr;
    RgnHandle clipRgn = nullptr;
    RGBColor foreColor{0, 0, 0};
    RGBColor backColor{0xFFFF, 0xFFFF, 0xFFFF};
    RGBColor opColor{0, 0, 0};
    RGBColor hiliteColor{0x9999, 0xCCCC, 0xFFFF};
    PenState pen{};
    Pattern backPattern{};
    Pattern fillPattern{};
    int16_t penVisible = 0; // HidePen decrements, ShowPen increments; drawn when 0
    int16_t txFont = systemFont;
    int16_t txSize = 0;
    int16_t txMode = srcOr;
    Style txFace = normal;
    GDHandle device = nullptr;
    OpaqueWindowPtr* window = nullptr;
    // Global position of the pixel map's first pixel (a window's content corner).
    Point globalOffset{0, 0};
    bool isGWorld = false;
    bool bufferDirty = false;
    std::unique_ptr<fv::qd::RegionRecorder> recorder;
    // The bottleneck procedures (SetPortGrafProcs); null for the standard ones.
    CQDProcs* grafProcs = nullptr;
    std::shared_ptr<fv::qd::PictureRecording> picture;
};

namespace fv::qd {

// The region behind a handle (the handle must be valid).
inline RegionData& Rgn(RgnHandle h) {
    return (**h).data;
}

// The current port; never null (a pixel-less port stands in before the first SetPort).
GrafPtr CurrentPort();

// Makes a port with default state and no pixels; registered as valid until DestroyPort.
GrafPtr NewBarePort();
// Releases a port made by NewBarePort and everything it owns (pixels included). The current
// port falls back to the stand-in when it is the one destroyed.
void DestroyPort(GrafPtr port);
bool IsLivePort(GrafPtr port);

// Gives a port pixels of the given depth over `bounds` (local coordinates), replacing any it
// had; the new pixels are white. Fails with memFullErr, cDepthErr (depth not 1, 8, 16 or 32)
// or paramErr (empty bounds, rows too long). The colour table is copied (indexed depths).
OSErr AllocatePixels(GrafPtr port, const Rect& bounds, int depth, CTabHandle ctab, bool tempMem);
// Changes the pixel area to `bounds` at the same depth, keeping the pixels that stay inside
// (by local coordinates) and making new ones white.
OSErr ResizePixels(GrafPtr port, const Rect& bounds);

// Called by QDFlushPortBuffer for ports that belong to a window (the window server's seam).
using FlushHandler = void (*)(GrafPtr port, const Rect& localArea);
void SetFlushHandler(FlushHandler handler);

// The area drawing may touch: clip ∩ visible region ∩ pixel bounds (local coordinates).
RegionData DrawableArea(GrafPtr port);

void SetLastError(OSErr err);

} // namespace fv::qd
