/*
 * Computes areas, resolutions and table keys for previews, zooms and final scans from the
 * arguments alone, keeping no state between calls. For a zoom, EnlargeZoomCrop widens the crop,
 * ZoomFirstResolution derives a starting resolution from an area and a view, and ZoomResolution
 * brings a start down to one the preview can hold. The remaining functions stand alone and settle
 * the edge cases of their input, such as zero resolutions, values too large for an integer and
 * unknown colour modes.
 */
#include "ui/main/window/PreviewMaths.h"

#include "core/types/UGeometry.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace fv::mainwindow {

// A crop of 200 x 20 grows to 250 x 25; as 250 is more than five times 25, the shorter side is
// raised to 50.
TRect<double> EnlargeZoomCrop(const TRect<double>& crop, const TRect<double>& area) {
    const double w = crop.Width(), h = crop.Height();
    const bool widthLonger = w > h;
    double longer = widthLonger ? w : h;
    double shorter = widthLonger ? h : w;
    // A crop without size gets a ratio of 0 instead of a division by zero.
    const double ratio = longer > 0 ? shorter / longer : 0;
    longer = longer * 100 / 80;
    shorter = longer * ratio;
    if (longer > 5 * shorter)
        shorter = longer / 5;
    const double newW = widthLonger ? longer : shorter;
    const double newH = widthLonger ? shorter : longer;
    TRect<double> out(crop.left, crop.top, crop.left + newW, crop.top + newH);
    // Moving back by half the growth centres the result on the crop. The cut to `area` comes
    // afterwards, so near an edge the margin shrinks on that side only.
    out.OffsetRect(-(newW - w) / 2, -(newH - h) / 2);
    out.left = std::max(out.left, area.left);
    out.top = std::max(out.top, area.top);
    out.right = std::min(out.right, area.right);
    out.bottom = std::min(out.bottom, area.bottom);
    return out;
}

unsigned long ZoomFirstResolution(double width, double height, short viewWidth, short viewHeight,
                                  bool landscape, uint32_t rotation, unsigned long previewRes) {
    if (rotation == 1 || rotation == 3)
        std::swap(width, height);
    // A landscape area 100 wide at 75, shown in a view 400 wide, gives (100 - 1 + 400) * 75 / 100
    // = 374.25, returned as 374.
    const double r = landscape ? (width - 1 + viewWidth) * double(previewRes) / width
                               : (height - 1 + viewHeight) * double(previewRes) / height;
    // A side of zero makes the quotient infinite or not a number; the preview's own resolution is
    // then the answer.
    if (!std::isfinite(r) || r <= 0)
        return previewRes;
    // Converting a double beyond the integer's range is undefined, so the value is capped at the
    // 32-bit maximum first.
    return r >= 4294967295.0 ? 4294967295UL : (unsigned long)r;
}

// With 75, 150 and 300 on offer, a start of 250 is rounded to 300 and drops to 150 if that is too
// large. The loop relies on `roundUp` not lifting a stepped-down value back to the one it came
// from.
unsigned long ZoomResolution(unsigned long first,
                             const std::function<unsigned long(unsigned long)>& roundUp,
                             const std::function<unsigned long(unsigned long)>& stepDown,
                             const std::function<bool(unsigned long)>& tooLarge) {
    unsigned long r = roundUp(first);
    while (tooLarge(r)) {
        const unsigned long lower = stepDown(r);
        // The device's lowest preview resolution is as far as it goes.
        if (lower >= r)
            break;
        r = roundUp(lower);
    }
    return r;
}

Rect PreviewScanArea(const TRect<double>& area, unsigned long previewRes, unsigned long basicRes) {
    // The length becomes a whole number of basic-resolution pixels, clamped to 32 bits before the
    // cast, and only then returns to the preview resolution as an integer.
    const auto whole = [&](double length) {
        const double atBasic = std::trunc(ConvertRes_(length, double(previewRes), double(basicRes)));
        const uint32_t basic = atBasic <= 0 ? 0 : atBasic >= 4294967295.0 ? 4294967295u
                                                                           : uint32_t(atBasic);
        return ConvertRes_<uint32_t>(basic, uint32_t(basicRes), uint32_t(previewRes));
    };
    const int32_t left = int32_t(std::trunc(area.left));
    const int32_t top = int32_t(std::trunc(area.top));
    Rect r{};
    r.left = int16_t(left);
    r.top = int16_t(top);
    // The size is added to the truncated corner, so a fraction in the left or top edge doesn't
    // change the width or height.
    r.right = int16_t(left + int32_t(whole(area.Width())));
    r.bottom = int16_t(top + int32_t(whole(area.Height())));
    return r;
}

// The first key field runs from 0 to 8: 0 for a preview, 3 for a final zoom or 6 for a final scan,
// plus the colour setting capped at 2. A final scan with setting 1 gives 7. Colour modes above 5
// get no mode bit.
SFlowHeader ScanFlowHeader(bool preview, bool finalZoom, uint32_t colorSetting, bool film,
                           uint32_t colorMode) {
    const uint32_t base = preview ? (finalZoom ? 3 : 0) : 6;
    static constexpr uint32_t kModeBit[] = {kFlowBlackWhite, kFlowGray8,   kFlowGray16,
                                            kFlowColor24,    kFlowColor24, kFlowColor48};
    return SFlowHeader{base + std::min<uint32_t>(colorSetting, 2), film ? 1u : 0u,
                       colorMode < 6 ? kModeBit[colorMode] : 0u};
}

// On false both outputs keep the values they had. Modes 3 and 4 give the same pair, type 2 with 8
// bits.
bool PixelTypeOfColorMode(uint32_t colorMode, uint16_t& pixelType, uint16_t& bitDepth) {
    static constexpr uint16_t kType[] = {0, 1, 1, 2, 2, 2};
    static constexpr uint16_t kDepth[] = {1, 8, 16, 8, 8, 16};
    if (colorMode > 5)
        return false;
    pixelType = kType[colorMode];
    bitDepth = kDepth[colorMode];
    return true;
}

TRect<double> FinalOutputArea(const TRect<double>& crop, double factor, uint32_t inputRes,
                              unsigned long previewRes, double outWidth, double outHeight) {
    // With factor 1, input 300 and preview 75 the scale is 4: a crop starting at 10 starts at 40
    // in the output. A preview resolution of 0 puts the area at the origin.
    const double scale = previewRes ? factor * double(inputRes) / double(previewRes) : 0;
    TRect<double> out;
    out.left = crop.left * scale;
    out.top = crop.top * scale;
    out.right = out.left + outWidth;
    out.bottom = out.top + outHeight;
    out.left = out.right - outWidth;
    out.top = out.bottom - outHeight;
    return out;
}

EScanSize CheckScanSize(unsigned long width, unsigned long height, bool sixteenBit,
                        uint32_t rotation) {
    if (rotation == 1 || rotation == 3)
        std::swap(width, height);
    const unsigned long limit = sixteenBit ? kMaxWidth16Bit : kMaxWidth8Bit;
    // The limits themselves are still allowed. Size is tested before emptiness, so 0 x 40000
    // counts as too large.
    if (width > limit || height > kMaxHeight)
        return EScanSize::kTooLarge;
    if (width == 0 || height == 0)
        return EScanSize::kEmpty;
    return EScanSize::kFine;
}

// The inset takes two pixels off both the width and the height; a result that differs in even one
// edge is returned as it is.
Rect InsetWhenUnchanged(const Rect& result, const Rect& given) {
    if (result.top != given.top || result.left != given.left || result.bottom != given.bottom ||
        result.right != given.right)
        return result;
    Rect inset = result;
    ++inset.top;
    ++inset.left;
    --inset.bottom;
    --inset.right;
    return inset;
}

} // namespace fv::mainwindow
