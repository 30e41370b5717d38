/*
 * Holds four 256-entry curves and histograms and paints them over a framed grid. The setters copy
 * the caller's tables, so the caller keeps its buffers, and they repaint on request. DrawSelf
 * works from the back forward: frame, paper, grid, histogram bars, then either the threshold line
 * or the curves. The draw mode decides whether bars and threshold appear, while the active channel
 * and the last SetCurve overload used decide which curves are drawn.
 */
#include "ui/tone/windows/CGammaView.h"

#include "classlib/LStream.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/StOffscreen.h"
#include "ui/framework/UFVDrawHelpers.h"
#include "ui/tone/curve/CurvePainter.h"

#include <algorithm>
#include <cstring>

namespace {

// The appearance's gray ramp: entry 0 white to entry 13 black.
RGBColor Ramp(int entry) {
    static constexpr uint16_t kLevels[14] = {0xFFFF, 0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB,
                                             0xAAAA, 0x9999, 0x8888, 0x7777, 0x5555,
                                             0x4444, 0x2222, 0x1111, 0x0000};
    const uint16_t g = kLevels[std::clamp(entry, 0, 13)];
    return RGBColor{g, g, g};
}

constexpr RGBColor kCurveColours[4] = {
    {0x7777, 0x7777, 0x7777}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0}, {0, 0, 0xFFFF}};
constexpr short kGridStep = 37;
// A level holding this share (1/50) of all pixels reaches the top.
constexpr uint32_t kFullBarShare = 50;

} // namespace

CGammaView::CGammaView(LStream* inStream) : LView(inStream) {
    *inStream >> mDrawMode;
    Init();
}

CGammaView::CGammaView(const SPaneInfo& inPaneInfo, uint32_t inDrawMode)
    : LView(inPaneInfo), mDrawMode(inDrawMode) {
    Init();
}

void CGammaView::Init() {
    // Each channel starts as the identity curve, so the view can draw a straight diagonal before a
    // curve is set.
    for (auto& curve : mCurve)
        for (int i = 0; i < 256; ++i)
            curve[i] = uint8_t(i);
}

void CGammaView::SetCurve(const uint8_t* inRed, const uint8_t* inGreen, const uint8_t* inBlue,
                          bool inRefresh) {
    mThreeCurves = true;
    std::memcpy(mCurve[1], inRed, 256);
    std::memcpy(mCurve[2], inGreen, 256);
    std::memcpy(mCurve[3], inBlue, 256);
    if (inRefresh)
        Refresh();
}

void CGammaView::SetCurve(short inChannel, const uint8_t* inCurve, bool inRefresh) {
    // Setting a single channel leaves three-curve mode; the other channels keep the curves they
    // had.
    mThreeCurves = false;
    std::memcpy(mCurve[Channel(inChannel)], inCurve, 256);
    if (inRefresh)
        Refresh();
}

void CGammaView::SetHistogram(short inChannel, const uint32_t* inHistogram, bool inRefresh) {
    // One flag serves all four channels: after the first call, a channel that was never set draws
    // as an empty histogram.
    mNoHistogram = false;
    std::memcpy(mHistogram[Channel(inChannel)], inHistogram, sizeof mHistogram[0]);
    if (inRefresh)
        Refresh();
}

void CGammaView::GetHistogram(short inChannel, uint32_t* outHistogram) const {
    std::memcpy(outHistogram, mHistogram[Channel(inChannel)], sizeof mHistogram[0]);
}

void CGammaView::SetThreshold(long inLevel, bool inRefresh) {
    mThreshold = inLevel;
    if (inRefresh)
        Refresh();
}

void CGammaView::SetActiveChannel(short inChannel) {
    // A channel outside 0 to 3 becomes 0, which keeps the table lookups in DrawSelf within bounds.
    mActiveChannel = Channel(inChannel);
}

void CGammaView::DrawGrid(const Rect& plot) const {
    // Lines fall 37, 74 and 111 pixels in, which quarters a plot of 148 pixels. In a smaller plot,
    // lines beyond the edge are left out.
    for (short k = 1; k <= 3; ++k) {
        const short v = short(plot.top + k * kGridStep);
        const short h = short(plot.left + k * kGridStep);
        if (v < plot.bottom) {
            MoveTo(plot.left, v);
            LineTo(short(plot.right - 1), v);
        }
        if (h < plot.right) {
            MoveTo(h, plot.top);
            LineTo(h, short(plot.bottom - 1));
        }
    }
}

void CGammaView::DrawHistogram(const Rect& plot) const {
    const uint32_t* counts = mHistogram[mActiveChannel];
    uint64_t sum = 0;
    for (int i = 0; i < 256; ++i)
        sum += counts[i];
    // The floor of 1 keeps an empty or very small histogram from dividing by zero. With 10000
    // pixels s is 200, so in a plot 149 high a count of 100 rises 148 * 100 / 200 = 74 rows.
    const uint64_t s = std::max<uint64_t>(sum / kFullBarShare, 1);
    const long width = plot.right - plot.left, height = plot.bottom - plot.top;
    const RGBColor bar = Ramp(13);
    RGBForeColor(&bar);
    for (int i = 0; i < 256; ++i) {
        if (counts[i] == 0)
            continue;
        // The product is taken in 64 bits because a large count times the height can exceed 32.
        // The rise is capped before the conversion to long, and a level above the full share stops
        // at the plot's top.
        const uint64_t rise = (uint64_t(height - 1) * counts[i]) / s;
        const long top =
            std::max<long>(long(plot.bottom) - long(std::min<uint64_t>(rise, 32767)), plot.top);
        // In a plot narrower than 256 pixels several levels share a column, where the tallest bar
        // shows. Each line starts one row below the plot, and the clip set by DrawSelf cuts that
        // row off.
        const short h = short(plot.left + (width * i) / 256);
        MoveTo(h, short(plot.bottom));
        LineTo(h, short(top));
    }
}

void CGammaView::PaintCurve(short ch, const RGBColor& colour) const {
    Rect plot = mFrame;
    InsetRect(&plot, 2, 2);
    const long width = plot.right - plot.left, height = plot.bottom - plot.top;
    Point points[256];
    // Value 0 lands on the plot's bottom row and 255 on its top row. The plot is the frame inset
    // by 2, the same area DrawSelf reaches in two steps of 1.
    for (int i = 0; i < 256; ++i)
        points[i] = Point{short(plot.bottom - ((height - 1) * mCurve[ch][i]) / 255 - 1),
                          short(plot.left + (width * i) / 255)};
    fv::tone::PaintCurvePoints(points, colour, width > 255 || height > 255);
}

void CGammaView::DrawSelf() {
    const RGBColor back = CFVTabsControl::SurroundBackColor(this);
    Rect frame = mFrame;
    StOffscreen offscreen(frame, 32, nullptr, nullptr, &back, srcCopy);
    PenNormal();

    RGBColor frameColour;
    // The bevel and the black inner frame need the view both active and enabled; otherwise a
    // single gray frame is drawn.
    if (IsActive() && IsEnabled()) {
        const RGBColor light = Ramp(0), dark = Ramp(7), corner = Ramp(4);
        RGBForeColor(&dark);
        MoveTo(frame.left, short(frame.bottom - 2));
        LineTo(frame.left, frame.top);
        LineTo(short(frame.right - 2), frame.top);
        RGBForeColor(&light);
        MoveTo(short(frame.left + 1), short(frame.bottom - 1));
        LineTo(short(frame.right - 1), short(frame.bottom - 1));
        LineTo(short(frame.right - 1), short(frame.top + 1));
        SetCPixel(short(frame.right - 1), frame.top, &corner);
        SetCPixel(frame.left, short(frame.bottom - 1), &corner);
        frameColour = Ramp(13);
    } else {
        frameColour = Ramp(10);
    }
    Rect inner = frame;
    InsetRect(&inner, 1, 1);
    RGBForeColor(&frameColour);
    FrameRect(&inner);
    Rect plot = inner;
    InsetRect(&plot, 1, 1);
    const RGBColor paper = Ramp(2);
    RGBForeColor(&paper);
    PaintRect(&plot);
    const RGBColor gridColour = Ramp(0);
    RGBForeColor(&gridColour);
    DrawGrid(plot);

    if ((mDrawMode == kHistogramCurves || mDrawMode == kHistogramThreshold) && !mNoHistogram) {
        // The caller's clip is saved and put back around the bars, so the clip to the plot does
        // not affect later drawing.
        RgnHandle saved = NewRgn();
        GetClip(saved);
        ClipRect(&plot);
        DrawHistogram(plot);
        SetClip(saved);
        DisposeRgn(saved);
        // The grid again, so that it stays visible over the bars.
        const RGBColor overBars = Ramp(11);
        RGBForeColor(&overBars);
        // addMax keeps the larger of each colour component: a black bar turns dark gray under the
        // grid, while paper and the white grid lines stay as they are. PenNormal must follow, or
        // the red line would be drawn in this mode too.
        PenMode(addMax);
        DrawGrid(plot);
        PenNormal();
    }

    if (mDrawMode == kHistogramThreshold) {
        const long width = plot.right - plot.left;
        // The threshold is clamped for drawing only; in a plot 148 wide, 128 gives 148 * 128 / 256
        // = 74. At the left edge there is nothing to shade, but the line is still drawn.
        const short x = short(plot.left + (width * std::clamp<long>(mThreshold, 0, 255)) / 256);
        if (x > plot.left)
            UFVDraw::BlendRect(Rect{plot.top, plot.left, plot.bottom, x}, Ramp(13), 0x5555);
        const RGBColor red{0xFFFF, 0, 0};
        RGBForeColor(&red);
        MoveTo(x, plot.top);
        LineTo(x, short(plot.bottom - 1));
        return;
    }
    if (mThreeCurves) {
        for (short ch = 1; ch < 4; ++ch)
            PaintCurve(ch, kCurveColours[ch]);
        // The active curve is painted a second time so that it lies on top where curves cross.
        if (mActiveChannel > 0)
            PaintCurve(mActiveChannel, kCurveColours[mActiveChannel]);
    } else if (mActiveChannel > 0) {
        for (short ch = 1; ch < 4; ++ch)
            if (ch != mActiveChannel)
                PaintCurve(ch, kCurveColours[ch]);
        PaintCurve(mActiveChannel, kCurveColours[mActiveChannel]);
    } else {
        PaintCurve(0, kCurveColours[0]);
    }
}

void CGammaView::ActivateSelf() {
    // The frame's look depends on being active and enabled together, so a change in one needs a
    // repaint only while the other holds.
    if (IsEnabled())
        Refresh();
}

void CGammaView::DeactivateSelf() {
    if (IsEnabled())
        Refresh();
}

void CGammaView::EnableSelf() {
    if (IsActive())
        Refresh();
}

void CGammaView::DisableSelf() {
    if (IsActive())
        Refresh();
}
