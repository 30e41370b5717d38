/*
 * Does the arithmetic of crop rectangles and typed sizes without any state of its own.
 * CheckMaxCrop and RaiseToMinimum hand a crop to ResetCropIntoRect, which moves it and, where
 * moving isn't enough, shrinks it through ExpandRectSelf. EnforceRatio, CorrectMinCropSize and
 * CheckInputRange work on bare width and height pairs and know no position. A ratio of 0 means
 * free proportions; otherwise it is height per width, and in those three width per height when
 * rotated is set.
 */
#include "ui/advanced/crop/CCropGeometry.h"

#include "twain/TWAIN.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

namespace {

// Two decimals, as the drag handler compares: add half a hundredth and cut.
double Round2(double v) {
    // A side less than half a hundredth short still counts as equal: 15.996 gives 16.00, while
    // 15.994 gives 15.99.
    return std::floor((v + 0.005) * 100.0) / 100.0;
}

} // namespace

CImageValue CCropGeometry::MinCropValue(double resolution) {
    CImageValue v;
    CImageValue::MakeValue(MinCropSide(resolution), resolution, TWUN_PIXELS, v);
    return v;
}

TRect<double> CCropGeometry::MaxArea(const TRect<double>& device, bool film,
                                     const TRect<double>* thumbnail, const double* paper1200,
                                     double resolution, double& width, double& height) {
    TRect<double> a = device;
    if (film)
        a.OffsetRect(-a.left, -a.top);
    TRect<double> area = a;
    if (film && thumbnail) {
        width = thumbnail->Width();
        height = thumbnail->Height();
        area = *thumbnail;
    } else if (!film && paper1200) {
        width = paper1200[0] * resolution / 1200.0;
        height = paper1200[1] * resolution / 1200.0;
    } else {
        width = a.Width();
        height = a.Height();
    }
    // The limited size also sets the right and bottom edges, so the returned rectangle agrees with
    // width and height. A thumbnail keeps its own top-left corner.
    width = std::min(width, a.Width());
    height = std::min(height, a.Height());
    area.right = area.left + width;
    area.bottom = area.top + height;
    return area;
}

// Compares without tolerance: a crop that overhangs by a mere rounding remainder counts as
// outside.
bool CCropGeometry::IsInside(const TRect<double>& crop, const TRect<double>& area) {
    return crop.left >= area.left && crop.top >= area.top && crop.right <= area.right &&
           crop.bottom <= area.bottom;
}

void CCropGeometry::ExpandRectSelf(const TRect<double>& bounds, TRect<double>& rect,
                                   bool anchorRight) {
    rect = rect.ExpandRect(bounds, false);
    if (anchorRight && !rect.IsEmpty())
        rect.OffsetRect(bounds.right - rect.right, 0.0);
}

void CCropGeometry::ResetCropIntoRect(TRect<double>& crop, const TRect<double>& area, bool zoomed,
                                      bool anchorRight) {
    // Top and left come first, so that afterwards only the bottom and right can overhang. With an
    // area from 0 to 100, a crop from -20 to 30 becomes 0 to 50 with its size unchanged.
    if (crop.top < area.top)
        crop.OffsetRect(0.0, area.top - crop.top);
    if (crop.left < area.left)
        crop.OffsetRect(area.left - crop.left, 0.0);

    // An overhang at the bottom or right: move the crop back when it fits, else shrink it to
    // what of it lies in the area.
    auto fit = [&](bool vertical) {
        // A trial move; the crop itself shifts along one axis at a time. The trial must fit on all
        // four sides, so a crop that is too wide is shrunk in the bottom pass already.
        const TRect<double> moved = area.ShiftRect(crop);
        if (IsInside(moved, area)) {
            if (vertical)
                crop.OffsetRect(0.0, area.bottom - crop.bottom);
            else
                crop.OffsetRect(area.right - crop.right, 0.0);
            return;
        }
        const TRect<double> bounds = area.SectRect(zoomed ? crop : moved);
        ExpandRectSelf(bounds, crop, anchorRight);
    };
    if (crop.bottom > area.bottom)
        fit(true);
    if (crop.right > area.right)
        fit(false);
}

void CCropGeometry::CheckMaxCrop(const TRect<double>& area, TRect<double>& crop, bool zoomed,
                                 bool anchorRight) {
    if (crop.IsEmpty() || IsInside(crop, area))
        return;
    ResetCropIntoRect(crop, area, zoomed, anchorRight);
    if (!IsInside(crop, area))
        ExpandRectSelf(area.SectRect(crop), crop, anchorRight);
}

void CCropGeometry::RaiseToMinimum(TRect<double>& crop, double mw, double mh, double outW,
                                   double outH, const TRect<double>& area, bool zoomed,
                                   bool anchorRight) {
    if (!(crop.IsEmpty() || crop.Width() < mw || crop.Height() < mh))
        return;
    if (outW > 0.0 && outH > 0.0) {
        // The shorter output side gets the minimum so that the longer one can't fall below it,
        // given equal minimums. With a minimum of 16 and an output of 1000 x 1500 the crop becomes
        // 16 x 24, whatever size it had.
        if (outW < outH) {
            crop.right = crop.left + mw;
            crop.bottom = crop.top + crop.Width() * outH / outW;
        } else {
            crop.bottom = crop.top + mh;
            crop.right = crop.left + crop.Height() * outW / outH;
        }
    } else {
        if (crop.Width() < mw)
            crop.right = crop.left + mw;
        if (crop.Height() < mh)
            crop.bottom = crop.top + mh;
    }
    // Growth goes to the right and bottom and may leave the area. The area has priority: a raised
    // crop that doesn't fit shrinks again.
    ResetCropIntoRect(crop, area, zoomed, anchorRight);
}

bool CCropGeometry::SetCropSide(TRect<double>& crop, const TRect<double>& frame, bool width,
                                double length, short rotation, bool mirror, double ratio) {
    // The moves go to a copy through the four references, and crop is assigned only after the
    // frame check, which is why a refusal leaves it unchanged.
    TRect<double> c = crop.IsEmpty() ? frame : crop;
    double& T = c.top;
    double& L = c.left;
    double& B = c.bottom;
    double& R = c.right;
    const bool keep = ratio != 0.0;
    const double r = ratio;

    // The first move: the typed side, keeping the edge shown at the top or left.
    switch (rotation & 3) {
    case 0:
        if (width)
            mirror ? (L = R - length) : (R = L + length);
        else
            B = T + length;
        break;
    // A quarter turn puts the shown width on the crop's vertical axis, so a typed width moves the
    // top edge. The mirror flag only swaps which of left and right stays put.
    case 1:
        if (width)
            T = B - length;
        else
            mirror ? (L = R - length) : (R = L + length);
        break;
    case 2:
        if (width)
            mirror ? (R = L + length) : (L = R - length);
        else
            T = B - length;
        break;
    default:
        if (width)
            B = T + length;
        else
            mirror ? (R = L + length) : (L = R - length);
        break;
    }
    // The other side follows the proportion.
    if (keep) {
        // Measured after the first move, and each branch reads just the side that move set. The
        // ratio is shown height per shown width in all four rotations: with r 1.5 a typed width of
        // 30 gives 45 for the other side, vertical in case 0 and horizontal in case 1.
        const double newW = R - L;
        const double newH = B - T;
        switch (rotation & 3) {
        case 0:
            if (width)
                B = T + newW * r;
            else
                mirror ? (L = R - newH / r) : (R = L + newH / r);
            break;
        case 1:
            if (width)
                mirror ? (L = R - newH * r) : (R = L + newH * r);
            else
                T = B - newW / r;
            break;
        case 2:
            if (width)
                T = B - newW * r;
            else
                mirror ? (R = L + newH / r) : (L = R - newH / r);
            break;
        default:
            if (width)
                mirror ? (R = L + newH * r) : (L = R - newH * r);
            else
                B = T + newW / r;
            break;
        }
    }

    // True when the typed side lies on the crop's left-right axis: the width in an unturned or
    // half-turned view, the height in a quarter turn. Without a ratio only this axis is checked,
    // so an overhang on the other one does not refuse the length.
    const bool horizontal = width != IsRotated(static_cast<short>(rotation & 3));
    const double eps = FLT_EPSILON;
    bool fails = false;
    if (horizontal || keep)
        fails = fails || frame.left - L >= eps || R - frame.right >= eps;
    if (!horizontal || keep)
        fails = fails || frame.top - T >= eps || B - frame.bottom >= eps;
    if (fails)
        return false;
    crop = c;
    return true;
}

void CCropGeometry::EnforceRatio(double& wOut, double& hOut, double curW, double curH, double maxW,
                                 double maxH, double ratio, bool rotated) {
    if (ratio == 0.0)
        return;
    const double r = ratio;
    if (!rotated) {
        if (std::round(curW) != wOut && maxH != hOut)
            hOut = wOut * r;
        // A side at its maximum takes over as the leading one: with ratio 1.5 and maxH 120 the
        // width becomes 80.
        if (hOut >= maxH)
            wOut = maxH / r;
        if (wOut >= maxW)
            hOut = maxW * r;
    } else {
        if (std::round(curH) != hOut && maxW != wOut)
            wOut = hOut * r;
        if (wOut >= maxW)
            hOut = maxW / r;
        if (hOut >= maxH)
            wOut = maxH * r;
    }
}

CImageValue CCropGeometry::OutputLength(double pixels, const CImageValue& current,
                                        const CImageValue& minimum, const CImageValue& maximum,
                                        double resolution) {
    CImageValue v = current;
    // A rebuild derives the lengths from the pixel count, so the stored inches and centimetres are
    // kept when the pixels did not change.
    if (std::fabs(pixels - current.Pixels()) >= DBL_EPSILON)
        CImageValue::MakeValue(pixels, resolution, TWUN_PIXELS, v);
    auto clamp = [](double x, double lo, double hi) { return x > hi ? hi : (x < lo ? lo : x); };
    v.SetIn(clamp(v.Inches(), minimum.Inches(), maximum.Inches()), -1);
    v.SetPx(clamp(v.Pixels(), minimum.Pixels(), maximum.Pixels()), -1);
    v.SetCm(clamp(v.Centimetres(), minimum.Centimetres(), maximum.Centimetres()), -1);
    return v;
}

bool CCropGeometry::CorrectMinCropSize(double& w, double& h, double mw, double mh, double maxW,
                                       double maxH, double ratio, bool rotated) {
    if (w < DBL_EPSILON && h < DBL_EPSILON)
        return false;
    const double r = ratio;
    // The side that follows the other under the ratio in force.
    auto widthFrom = [&](double height) { return rotated ? height * r : height / r; };
    auto heightFrom = [&](double width) { return rotated ? width / r : width * r; };
    bool changed = false;

    // Height is settled first and the width check below works on its result: with ratio 2, minimum
    // 16 and a crop of 5 x 10, this step gives 8 x 16 and the next 16 x 32.
    if (Round2(h) < Round2(mh)) {
        changed = true;
        if (r != 0.0 && Round2(w) >= Round2(maxW)) {
            h = heightFrom(maxW);
            // The minimum outranks the maximum: if the height that goes with maxW is still too
            // small, the width grows past maxW.
            if (Round2(h) < Round2(mh)) {
                h = mh;
                w = widthFrom(h);
            }
        } else {
            h = mh;
            if (r != 0.0)
                w = widthFrom(h);
        }
    }
    if (Round2(w) < Round2(mw)) {
        changed = true;
        if (r != 0.0 && Round2(h) >= Round2(maxH)) {
            w = widthFrom(maxH);
            if (Round2(w) < Round2(mw)) {
                w = mw;
                h = heightFrom(w);
            }
        } else {
            w = mw;
            if (r != 0.0)
                h = heightFrom(w);
        }
    }
    return changed;
}

bool CCropGeometry::CheckInputRange(bool widthGiven, CImageValue& width, CImageValue& height,
                                    const CImageValue& maxW, const CImageValue& maxH,
                                    double resolution, uint32_t units, double ratio, bool rotated) {
    double w = width.GetValue(units, -1, false);
    double h = height.GetValue(units, -1, false);
    if (ratio != 0.0) {
        // The partner side is worked out for the checks only; its object is written further down
        // just when it lies below the minimum.
        if (widthGiven)
            h = rotated ? w / ratio : w * ratio;
        else
            w = rotated ? h * ratio : h / ratio;
    }
    if (w - maxW.GetValue(units, -1, false) > DBL_EPSILON ||
        h - maxH.GetValue(units, -1, false) > DBL_EPSILON)
        return false;

    const CImageValue minimum = MinCropValue(resolution);
    const double mw = minimum.GetValue(units, -1, false);
    const double mh = mw;
    if (w < mw || h < mh) {
        // 0.16 inch is 0.4064 centimetres, which two decimals can't show. A length between the cut
        // minimum and the exact one is therefore accepted and then set to the exact one.
        double cutW = mw;
        double cutH = mh;
        CImageValue::OmitValue(cutW, DisplayDigits(units));
        CImageValue::OmitValue(cutH, DisplayDigits(units));
        if (w < cutW || h < cutH)
            return false;
        if (w < mw)
            CImageValue::MakeValue(mw, resolution, units, width);
        if (h < mh)
            CImageValue::MakeValue(mh, resolution, units, height);
    }
    return true;
}
