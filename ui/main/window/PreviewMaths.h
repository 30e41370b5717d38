// The arithmetic of the scanning window's preview run, zoom and final scan, apart from the
// window so that each rule can be checked on its own: the zoom area and its resolution, the
// preview area cut to whole device pixels, the scan-flow key, the final output area, the size
// limits of one output image, the pixel type of a colour mode, the quarter-turn tools and the
// backlight correction's size rule.
#pragma once

#include "core/types/TRect.h"
#include "pipeline/device/CScanFlow.h"
#include "toolbox/MacTypes.h"

#include <cstdint>
#include <functional>

namespace fv::mainwindow {

// The crop of a zoom preview, enlarged so that the user's crop sits inside it with a margin:
// the longer side becomes 100/80 of itself, the shorter keeps the proportion but is at least a
// fifth of the longer one; the result stays centred on the crop and is cut to `area`.
TRect<double> EnlargeZoomCrop(const TRect<double>& crop, const TRect<double>& area);

// The first resolution asked of the device for a zoom area of `width` x `height` preview
// pixels at `previewRes` to fill a view of `viewWidth` x `viewHeight`: along the width when the
// image area is landscape, else along the height; a quarter turn exchanges the area's sides.
unsigned long ZoomFirstResolution(double width, double height, short viewWidth, short viewHeight,
                                  bool landscape, uint32_t rotation, unsigned long previewRes);

// The zoom loop: `roundUp` rounds a resolution to the device's preview resolutions,
// `stepDown` gives the next lower one, `tooLarge` says whether the area at a resolution exceeds
// what a preview may hold. The loop stops at the device's lowest resolution even when that is
// still too large.
unsigned long ZoomResolution(unsigned long first,
                             const std::function<unsigned long(unsigned long)>& roundUp,
                             const std::function<unsigned long(unsigned long)>& stepDown,
                             const std::function<bool(unsigned long)>& tooLarge);
// The largest side of a zoom preview in device pixels.
constexpr double kZoomMaxPixels = 4000;

// The preview area as the device delivers it: left and top truncated, width and height
// rounded down to whole pixels at the device's basic resolution and back.
Rect PreviewScanArea(const TRect<double>& area, unsigned long previewRes, unsigned long basicRes);

// The key of the scan-flow table for a preview (`finalZoom`: a zoom preview of one film frame)
// or a final scan.
SFlowHeader ScanFlowHeader(bool preview, bool finalZoom, uint32_t colorSetting, bool film,
                           uint32_t colorMode);

// Pixel type and bit depth the host receives in a colour mode; false above mode 5.
bool PixelTypeOfColorMode(uint32_t colorMode, uint16_t& pixelType, uint16_t& bitDepth);

// The final scan's output area in output pixels: the crop's left and top in preview pixels
// scaled by `factor` x input resolution / preview resolution, the size in output pixels.
TRect<double> FinalOutputArea(const TRect<double>& crop, double factor, uint32_t inputRes,
                              unsigned long previewRes, double outWidth, double outHeight);

// Whether one output image may be scanned: too large (width over 21000, or 10000 in 16-bit
// modes, or height over 30000, after a quarter turn exchanged them), empty, or fine.
enum class EScanSize { kFine, kTooLarge, kEmpty };
constexpr uint32_t kMaxWidth8Bit = 21000, kMaxWidth16Bit = 10000, kMaxHeight = 30000;
EScanSize CheckScanSize(unsigned long width, unsigned long height, bool sixteenBit,
                        uint32_t rotation);
// Whole megabytes of an image of `bytes` bytes, as the size warning counts them.
inline uint64_t WholeMegabytes(uint64_t bytes) {
    return uint64_t(double(bytes) / 1024.0 / 1024.0);
}
// The size warning asks when an image holds more than this many whole megabytes.
constexpr uint64_t kLargeImageMegabytes = 99;

// Quarter turns: one to the right or left, wrapping; and the turn a mirror leaves (mirroring
// exchanges 90 and 270 degrees).
inline uint32_t RotateQuarter(uint32_t rotation, bool right) {
    return right ? (rotation + 1) % 4 : (rotation + 3) % 4;
}
inline uint32_t MirroredRotation(uint32_t rotation) {
    return rotation == 1 ? 3 : rotation == 3 ? 1 : rotation;
}

// An automatic crop that gave back the crop it was given is inset by a pixel on every side,
// so that asking again still changes the frame.
Rect InsetWhenUnchanged(const Rect& result, const Rect& given);

// The backlight correction needs at least this many pixels each way.
constexpr double kBacklightMinPixels = 64;
inline bool BelowBacklightMinimum(double width, double height) {
    return width < kBacklightMinPixels || height < kBacklightMinPixels;
}

} // namespace fv::mainwindow
