// The geometry behind the crop frame and the output size of the advanced page: the minimum
// crop, fitting a crop into the scannable area, one side of the crop typed in the size fields
// on a rotated or mirrored view, the proportions kept while a side changes, and the checks of
// a typed size. Everything here is arithmetic on rectangles in preview pixels and on output
// lengths; the panel gathers the views, resolutions and items and hands them in, so the rules
// hold the same for every caller and can be checked without a window.
#pragma once

#include "core/types/TRect.h"
#include "ui/simple/CImageValue.h"

#include <cstdint>

class CCropGeometry {
public:
    // The minimum crop is 48 x 48 pixels at 300 dpi (0.16 inch square).
    static constexpr double kMinCropPixels = 48.0;
    static constexpr double kMinCropResolution = 300.0;

    // The side of the minimum crop in pixels at a resolution.
    static double MinCropSide(double resolution) {
        return kMinCropPixels * resolution / kMinCropResolution;
    }
    // The minimum crop as an output length at a resolution (all three lengths exact).
    static CImageValue MinCropValue(double resolution);

    // The largest scannable area at a resolution. `device` is the scanner's area for the light
    // path already at that resolution (the film holder's area is moved to the origin here). On
    // the film adapter a thumbnail's bounds (at that resolution, may be null) take its place.
    // On the flatbed the paper size, in 1/1200 inch, gives width and height (a paper size the
    // tables do not list, null, leaves the device area). Width and height never exceed the
    // device area's.
    static TRect<double> MaxArea(const TRect<double>& device, bool film,
                                 const TRect<double>* thumbnail, const double* paper1200,
                                 double resolution, double& width, double& height);

    // A rotation code of 1 or 3 turns the view a quarter: its width shows as height.
    static bool IsRotated(short rotation) { return rotation == 1 || rotation == 3; }

    // Whether crop lies inside area on all four sides (edges may touch).
    static bool IsInside(const TRect<double>& crop, const TRect<double>& area);

    // rect becomes the largest rectangle of its own proportions inside bounds, at the bounds'
    // top-left corner, or at their top-right corner with anchorRight (a thumbnail shown turned
    // three quarters keeps its right edge).
    static void ExpandRectSelf(const TRect<double>& bounds, TRect<double>& rect, bool anchorRight);

    // Moves the crop into the area side by side (top, left, bottom, right), shrinking it to its
    // own proportions where it cannot fit. While zoomed in a crop that overhangs is cut against
    // where it was rather than where it was moved.
    static void ResetCropIntoRect(TRect<double>& crop, const TRect<double>& area, bool zoomed,
                                  bool anchorRight);

    // Holds a crop inside the area: an empty or inside crop stays, others are moved and, when
    // still outside, shrunk.
    static void CheckMaxCrop(const TRect<double>& area, TRect<double>& crop, bool zoomed,
                             bool anchorRight);

    // Raises a crop smaller than mw x mh (preview pixels). A fixed output size (outW, outH both
    // above zero, already in display orientation) keeps its proportion: the short side becomes
    // the minimum and the other follows. A free crop (outW or outH zero) raises each side on its
    // own. The crop is then moved back into the area.
    static void RaiseToMinimum(TRect<double>& crop, double mw, double mh, double outW, double outH,
                               const TRect<double>& area, bool zoomed, bool anchorRight);

    // One side of the crop from a length in preview pixels: width true is the side that shows
    // as width on screen. The edges move by the view's rotation code and mirror flag so that
    // the edge shown at the top or left stays; with a ratio r not 0 the other side follows.
    // An empty crop starts as the frame. False, and crop unchanged, when a checked edge would
    // leave the frame.
    static bool SetCropSide(TRect<double>& crop, const TRect<double>& frame, bool width,
                            double length, short rotation, bool mirror, double ratio);

    // The proportions kept while a crop is dragged, on output pixel counts: the side the user
    // changed sets the other, and the result stays below the maximum. curW and curH are the
    // stored output sizes in pixels (unrounded).
    static void EnforceRatio(double& wOut, double& hOut, double curW, double curH, double maxW,
                             double maxH, double ratio, bool rotated);

    // The output length of a crop side: the stored value when the new pixel count differs from
    // it by less than the double epsilon (so all three stored lengths stay), else a new value;
    // then each length clamped on its own to the maximum, else raised to the minimum.
    static CImageValue OutputLength(double pixels, const CImageValue& current,
                                    const CImageValue& minimum, const CImageValue& maximum,
                                    double resolution);

    // The minimum enforced after a drag, on preview pixels, comparing at two decimals. With a
    // ratio the other side follows unless it already reaches the maximum. True when changed.
    static bool CorrectMinCropSize(double& w, double& h, double mw, double mh, double maxW,
                                   double maxH, double ratio, bool rotated);

    // A typed width or height: false when a side would exceed the maximum, or lies below the
    // minimum by more than the display precision. A value only a display rounding below the
    // minimum is raised to exactly the minimum. units are 0 inches, 1 centimetres, 5 pixels;
    // the maximum and minimum are output lengths at resolution.
    static bool CheckInputRange(bool widthGiven, CImageValue& width, CImageValue& height,
                                const CImageValue& maxW, const CImageValue& maxH, double resolution,
                                uint32_t units, double ratio, bool rotated);

    // The decimals a unit shows: none for pixels, two otherwise.
    static short DisplayDigits(uint32_t units) { return units == 5 ? 0 : 2; }
};
