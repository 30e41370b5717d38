/*
 * Lets the user shape one curve per channel by dragging control points, and turns those points
 * into an 8-bit and a 16-bit table. In a logical Point, h is the input level and v the output
 * level. The point methods change only the stored points; the tables keep their old contents until
 * GenerateCurve runs for that channel. A mouse click passes through StartTrack, ContinueTrack and
 * EndTrack, which work on the active channel and finish by broadcasting msg_CurveChanged with the
 * 8-bit table. mSelectedPoint is an index into the active channel's points, so it must be found
 * again after a sort.
 */
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/curve/CurvePainter.h"

#include "classlib/UCursor.h"
#include "toolbox/Events.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>
#include <cstdlib>

namespace {

// Width of the border around the plot: the outer edge takes one pixel and the frame line the next.
// Mouse positions and drawing both subtract or add it, so they must share this value.
constexpr int16_t kPlotInset = 2;
// A click grabs a point whose column lies closer than this many pixels.
constexpr int kHitDistance = 3;

// Right and bottom are excluded, which is why ContinueTrack clamps to right - 1 and bottom - 1.
bool Inside(Point p, const Rect& r) {
    return p.h >= r.left && p.h < r.right && p.v >= r.top && p.v < r.bottom;
}

bool SamePlace(Point a, Point b) {
    return a.v == b.v && a.h == b.h;
}

} // namespace

CCurveEditView::CCurveEditView(const SPaneInfo& inPaneInfo) : LView(inPaneInfo) {}

CCurveEditView::CCurveEditView(LStream* inStream) : LView(inStream) {}

// --- Points ---------------------------------------------------------------------------------

void CCurveEditView::Reset(int16_t ch) {
    // Only the count is cleared; the old points stay in the array but are no longer reached.
    if (ValidChannel(ch))
        mPointCount[ch] = 0;
}

void CCurveEditView::AddPoint(int16_t ch, Point point) {
    int16_t index = -1;
    AddPoint(ch, point, index);
}

// Appends, sorts by input level, then looks the point up again because sorting may have moved it.
// The index comes back as -1 when the channel is invalid or already holds kMaxPoints.
void CCurveEditView::AddPoint(int16_t ch, Point point, int16_t& index) {
    index = -1;
    if (!ValidChannel(ch) || mPointCount[ch] >= kMaxPoints)
        return;
    mPoints[ch][mPointCount[ch]++] = point;
    SortPoints(ch);
    for (int16_t i = 0; i < mPointCount[ch]; ++i) {
        if (SamePlace(mPoints[ch][i], point)) {
            index = i;
            break;
        }
    }
}

// Does not sort, so a point being dragged keeps its index even when its input level passes a
// neighbour's. An index of -1 is ignored, which lets a drag without a selected point run
// harmlessly.
void CCurveEditView::ChangePoint(int16_t ch, int16_t index, Point point) {
    if (ValidChannel(ch) && index >= 0 && index < mPointCount[ch])
        mPoints[ch][index] = point;
}

void CCurveEditView::DeletePoint(int16_t ch, int16_t index) {
    if (!ValidChannel(ch) || index < 0 || index >= mPointCount[ch])
        return;
    // Closes the gap by moving the later points down one place; a forward copy is right here
    // because the destination starts before the source.
    std::copy(mPoints[ch] + index + 1, mPoints[ch] + mPointCount[ch], mPoints[ch] + index);
    --mPointCount[ch];
}

// Replaces the channel's points in any input order, since AddPoint sorts. Points beyond kMaxPoints
// are dropped, and a count of zero leaves the channel empty. The tables need a GenerateCurve call
// afterwards.
void CCurveEditView::SetPoints(int16_t ch, const Point* points, int16_t n) {
    Reset(ch);
    for (int16_t i = 0; i < n; ++i)
        AddPoint(ch, points[i]);
}

// Hands out the view's own array, not a copy, so later edits show through the pointer. The points
// argument may be null when only the count is wanted.
int16_t CCurveEditView::GetPoints(int16_t ch, const Point** points) const {
    if (!ValidChannel(ch)) {
        if (points)
            *points = nullptr;
        return 0;
    }
    if (points)
        *points = mPoints[ch];
    return mPointCount[ch];
}

void CCurveEditView::SortPoints(int16_t ch) {
    std::sort(mPoints[ch], mPoints[ch] + mPointCount[ch],
              [](const Point& a, const Point& b) { return a.h < b.h; });
}

// --- Tables -------------------------------------------------------------------------------

void CCurveEditView::GenerateCurve(int16_t ch, bool draw) {
    if (!ValidChannel(ch))
        return;
    // Both tables come from the same points, so they must be rebuilt together to stay in step.
    mSpline.CalculateGraph(mGraph[ch], mPoints[ch], mPointCount[ch]);
    mSpline.CalculateGraph16(mGraph16[ch], mPoints[ch], mPointCount[ch]);
    // Callers that still have work to do before the picture is right pass false and call Redraw
    // themselves.
    if (draw)
        Redraw();
}

// The pointer leads to the member table, which the next GenerateCurve for this channel overwrites
// in place.
const uint8_t* CCurveEditView::GetGraphData(int16_t ch) const {
    return ValidChannel(ch) ? mGraph[ch] : nullptr;
}

const uint16_t* CCurveEditView::GetGraphData16(int16_t ch) const {
    return ValidChannel(ch) ? mGraph16[ch] : nullptr;
}

// Uses a spline of its own, so the view's points, tables and mSpline are untouched.
void CCurveEditView::GenerateCurve16(uint16_t* table, const Point* points, int16_t n) {
    CSpline spline;
    spline.CalculateGraph16(table, points, n);
}

// Changes only the member: nothing is redrawn here, and an invalid channel keeps the current one.
void CCurveEditView::SetActiveChannel(int16_t ch) {
    if (ValidChannel(ch))
        mActiveChannel = ch;
}

void CCurveEditView::DeselectHandle() {
    if (mSelectedPoint < 0)
        return;
    mSelectedPoint = -1;
    Redraw();
}

// --- Coordinates --------------------------------------------------------------------------

Rect CCurveEditView::FrameInset(int16_t inset) const {
    return Rect{int16_t(mFrame.top + inset), int16_t(mFrame.left + inset),
                int16_t(mFrame.bottom - inset), int16_t(mFrame.right - inset)};
}

// Maps levels to plot-relative pixels, turning the vertical axis over so that output 0 is the
// bottom row. In a 148-pixel plot, output 128 gives row 147 - 74 = 73. Input 255 gives column 148,
// one past the last plot column, which DrawHandles allows for.
Point CCurveEditView::LPtoDP(Point logical) const {
    const Rect plot = FrameInset(kPlotInset);
    const int32_t w = plot.right - plot.left;
    const int32_t h = plot.bottom - plot.top;
    return Point{int16_t(h - 1 - (logical.v * h / 256)), int16_t(logical.h * w / 255)};
}

// The reverse of LPtoDP, with integer division, so a round trip can lose a level. In a 148-pixel
// plot, row 73 gives (75 * 256 - 256) / 148 = 128, while column 74 gives 127.
Point CCurveEditView::DPtoLP(Point device) const {
    const Rect plot = FrameInset(kPlotInset);
    const int32_t w = plot.right - plot.left;
    const int32_t h = plot.bottom - plot.top;
    // A frame no larger than its border would otherwise divide by zero.
    if (w <= 0 || h <= 0)
        return Point{0, 0};
    return Point{int16_t(((h - device.v) * 256 - 256) / h), int16_t(device.h * 255 / w)};
}

Point CCurveEditView::LocalToLogical(Point local) const {
    return DPtoLP(Point{int16_t(local.v - mFrame.top - kPlotInset),
                        int16_t(local.h - mFrame.left - kPlotInset)});
}

// Compares columns only, so a point is hit at any height. With a plot 148 wide, a point at input
// 128 sits in column 74 and columns 72 to 76 hit it. When two points are within reach, the lower
// index wins.
bool CCurveEditView::IsNearCurvePoint(Point device, int16_t& index) const {
    for (int16_t i = 0; i < mPointCount[mActiveChannel]; ++i) {
        if (std::abs(LPtoDP(mPoints[mActiveChannel][i]).h - device.h) < kHitDistance) {
            index = i;
            return true;
        }
    }
    index = -1;
    return false;
}

// --- Mouse --------------------------------------------------------------------------------

void CCurveEditView::StartTrack(Point local) {
    const int16_t ch = mActiveChannel;
    const Point device{int16_t(local.v - mFrame.top - kPlotInset),
                       int16_t(local.h - mFrame.left - kPlotInset)};
    int16_t index = -1;
    // A hit moves the existing point to the click at once, height included; a miss adds a new
    // point there. If the channel is full, AddPoint returns -1, nothing is selected and no
    // msg_CurveChanging goes out.
    if (IsNearCurvePoint(device, index)) {
        mSelectedPoint = index;
        ChangePoint(ch, index, DPtoLP(device));
        GenerateCurve(ch, true);
    } else {
        AddPoint(ch, DPtoLP(device), index);
        mSelectedPoint = index;
    }
    if (mSelectedPoint >= 0) {
        GenerateCurve(ch, true);
        BroadcastMessage(msg_CurveChanging);
    }
}

void CCurveEditView::ContinueTrack(Point local) {
    const int16_t ch = mActiveChannel;
    const Rect r = FrameInset(kPlotInset);
    const int16_t n = mPointCount[ch];
    const int16_t s = mSelectedPoint;
    const bool inside = Inside(local, r);
    // Clamping keeps the converted levels within the plot; the earlier test result is kept because
    // leaving the plot has its own meaning below.
    if (!inside) {
        local.h = std::clamp<int16_t>(local.h, r.left, int16_t(r.right - 1));
        local.v = std::clamp<int16_t>(local.v, r.top, int16_t(r.bottom - 1));
    }
    Point p = LocalToLogical(local);
    // With more than two points, dragging out of the plot or onto another point's input level
    // hides the dragged point. The position is worked out afresh at each step, so moving back
    // shows it again; only EndTrack deletes it.
    if (n > 2) {
        bool onOther = !inside;
        for (int16_t i = 0; i < n && !onOther; ++i)
            onOther = i != s && mPoints[ch][i].h == p.h;
        // Marks the point through its output level; EndTrack removes a selected point whose level
        // is negative.
        if (onOther)
            p.v = kHiddenLevel;
    } else if (n > 0) {
        // Two end points keep their order.
        if (s == 0)
            p.h = std::min<int16_t>(p.h, int16_t(mPoints[ch][n - 1].h - 1));
        else
            p.h = std::max<int16_t>(p.h, int16_t(mPoints[ch][0].h + 1));
    }
    // No sort here: s has to go on naming the dragged point until the button is released.
    ChangePoint(ch, s, p);
    GenerateCurve(ch, true);
}

void CCurveEditView::EndTrack(Point) {
    const int16_t ch = mActiveChannel;
    // Deletion waits for the end of the drag. Since ContinueTrack hides points only when there are
    // more than two, at least two remain.
    if (mSelectedPoint >= 0 && mSelectedPoint < mPointCount[ch] &&
        mPoints[ch][mSelectedPoint].v < 0) {
        DeletePoint(ch, mSelectedPoint);
        mSelectedPoint = -1;
        GenerateCurve(ch, false);
    }
    const bool selected = mSelectedPoint >= 0 && mSelectedPoint < mPointCount[ch];
    // The selected point's value is saved before sorting, because its index may change; the loop
    // below finds it again by place.
    const Point kept = selected ? mPoints[ch][mSelectedPoint] : Point{};
    SortPoints(ch);
    if (selected) {
        for (int16_t i = 0; i < mPointCount[ch]; ++i) {
            if (SamePlace(mPoints[ch][i], kept)) {
                mSelectedPoint = i;
                break;
            }
        }
    }
    Redraw();
    BroadcastMessage(msg_CurveChanged, mGraph[ch]);
}

// Removes the point under the click. The first and last are refused, so a channel with two points
// cannot lose either. The table is rebuilt before the messages go out, so listeners reading it see
// the new curve.
void CCurveEditView::ControlClick(Point local) {
    const int16_t ch = mActiveChannel;
    const Point device{int16_t(local.v - mFrame.top - kPlotInset),
                       int16_t(local.h - mFrame.left - kPlotInset)};
    int16_t index = -1;
    if (!IsNearCurvePoint(device, index) || index == 0 || index == mPointCount[ch] - 1)
        return;
    DeletePoint(ch, index);
    GenerateCurve(ch, false);
    BroadcastMessage(msg_CurveChanging);
    Redraw();
    BroadcastMessage(msg_CurveChanged, mGraph[ch]);
}

// --- Pane ---------------------------------------------------------------------------------

void CCurveEditView::FinishCreateSelf() {
    for (int16_t ch = 0; ch < kChannels; ++ch) {
        Reset(ch);
        AddPoint(ch, Point{0, 0});
        AddPoint(ch, Point{int16_t(255), int16_t(255)});
        GenerateCurve(ch, true);
    }
    mActiveChannel = 0;
}

// The click position is compared with mFrame without conversion, so both must be in the same
// coordinates. Clicks on the border do nothing.
void CCurveEditView::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const Point where = inMouseDown.wherePort;
    if (!Inside(where, FrameInset(kPlotInset)))
        return;
    if (inMouseDown.macEvent.modifiers & controlKey) {
        ControlClick(where);
        return;
    }
    StartTrack(where);
    // TrackDrag is evaluated as the argument, so the whole drag is over before EndTrack starts.
    EndTrack(
        fv::preview::TrackDrag(GetMacWindow(), where, [this](Point at) { ContinueTrack(at); }));
}

void CCurveEditView::AdjustMouseSelf(Point inPortPt, const EventRecord& inMacEvent,
                                     RgnHandle outMouseRgn) {
    const Point device{int16_t(inPortPt.v - mFrame.top - kPlotInset),
                       int16_t(inPortPt.h - mFrame.left - kPlotInset)};
    int16_t index = -1;
    // Uses the same test as a click, so the point cursor appears exactly where a click would grab
    // a point.
    if (Inside(inPortPt, FrameInset(kPlotInset)) && IsNearCurvePoint(device, index)) {
        UCursor::Set(kPointCursor);
        return;
    }
    LView::AdjustMouseSelf(inPortPt, inMacEvent, outMouseRgn);
}

// DrawSelf picks its border from active and enabled together, so a change of one alters the
// picture only while the other holds. The four methods below and here refresh on that condition,
// after the base class has done its part.
void CCurveEditView::ActivateSelf() {
    LView::ActivateSelf();
    if (IsEnabled())
        Refresh();
}

void CCurveEditView::DeactivateSelf() {
    LView::DeactivateSelf();
    if (IsEnabled())
        Refresh();
}

void CCurveEditView::EnableSelf() {
    LView::EnableSelf();
    if (IsActive())
        Refresh();
}

void CCurveEditView::DisableSelf() {
    LView::DisableSelf();
    if (IsActive())
        Refresh();
}

void CCurveEditView::Redraw() {
    Draw(nullptr);
}

// --- Drawing ------------------------------------------------------------------------------

namespace {

// The appearance's gray ramp: entry 0 white to entry 13 black.
RGBColor Ramp(int entry) {
    static constexpr uint16_t kLevels[14] = {0xFFFF, 0xEEEE, 0xDDDD, 0xCCCC, 0xBBBB,
                                             0xAAAA, 0x9999, 0x8888, 0x7777, 0x5555,
                                             0x4444, 0x2222, 0x1111, 0x0000};
    const uint16_t g = kLevels[std::clamp(entry, 0, 13)];
    return RGBColor{g, g, g};
}

// Indexed by channel number.
constexpr RGBColor kChannelColours[CCurveEditView::kChannels] = {
    {0, 0, 0}, {65535, 0, 0}, {0, 65535, 0}, {0, 0, 65535}};
// The grid's step, whatever the plot's size: quarters of a 148-pixel plot.
constexpr int16_t kGridStep = 37;

void Pixel(int16_t h, int16_t v, const RGBColor& colour) {
    SetCPixel(h, v, &colour);
}

} // namespace

void CCurveEditView::DrawSelf() {
    // Pen and foreground colour belong to the port, so they are saved here and put back at the
    // end.
    PenState savedPen;
    GetPenState(&savedPen);
    RGBColor savedFore;
    GetForeColor(&savedFore);
    PenNormal();

    const Rect frame = mFrame;
    RGBColor frameColour;
    if (IsActive() && IsEnabled()) {
        const RGBColor light = Ramp(0), dark = Ramp(7), corner = Ramp(4);
        RGBForeColor(&dark);
        // The dark and light lines stop short of the bottom-left and top-right corners, which get
        // the middle gray.
        MoveTo(frame.left, int16_t(frame.bottom - 2));
        LineTo(frame.left, frame.top);
        LineTo(int16_t(frame.right - 2), frame.top);
        RGBForeColor(&light);
        MoveTo(int16_t(frame.left + 1), int16_t(frame.bottom - 1));
        LineTo(int16_t(frame.right - 1), int16_t(frame.bottom - 1));
        LineTo(int16_t(frame.right - 1), int16_t(frame.top + 1));
        Pixel(int16_t(frame.right - 1), frame.top, corner);
        Pixel(frame.left, int16_t(frame.bottom - 1), corner);
        frameColour = Ramp(13);
    } else {
        // Erases the one-pixel outer edge, so no raised border from the active state stays behind.
        for (const Rect& edge :
             {Rect{frame.top, frame.left, int16_t(frame.top + 1), frame.right},
              Rect{int16_t(frame.bottom - 1), frame.left, frame.bottom, frame.right},
              Rect{frame.top, frame.left, frame.bottom, int16_t(frame.left + 1)},
              Rect{frame.top, int16_t(frame.right - 1), frame.bottom, frame.right}})
            EraseRect(&edge);
        frameColour = Ramp(10);
    }
    const Rect inner = FrameInset(1);
    RGBForeColor(&frameColour);
    FrameRect(&inner);
    const Rect plot = FrameInset(kPlotInset);
    const RGBColor paper = Ramp(0), grid = Ramp(4);
    RGBForeColor(&paper);
    PaintRect(&plot);
    RGBForeColor(&grid);
    // Lines fall 37, 74 and 111 pixels in; the tests drop those beyond a smaller plot.
    for (int16_t k = 1; k <= 3; ++k) {
        const int16_t v = int16_t(plot.top + k * kGridStep);
        const int16_t h = int16_t(plot.left + k * kGridStep);
        if (v < plot.bottom) {
            MoveTo(plot.left, v);
            LineTo(int16_t(plot.right - 1), v);
        }
        if (h < plot.right) {
            MoveTo(h, plot.top);
            LineTo(h, int16_t(plot.bottom - 1));
        }
    }

    // Channel 0 is shown alone. For another channel, the remaining colour curves go first, so that
    // the active one lies on top.
    if (mActiveChannel == 0) {
        PaintCurve(0, kChannelColours[0]);
    } else {
        for (int16_t ch = 1; ch < kChannels; ++ch)
            if (ch != mActiveChannel)
                PaintCurve(ch, kChannelColours[ch]);
        PaintCurve(mActiveChannel, kChannelColours[mActiveChannel]);
    }
    DrawHandles(Ramp(13));

    RGBForeColor(&savedFore);
    SetPenState(&savedPen);
}

void CCurveEditView::PaintCurve(int16_t ch, const RGBColor& colour) const {
    const Rect plot = FrameInset(kPlotInset);
    Point points[256];
    for (int i = 0; i < 256; ++i) {
        const Point d = LPtoDP(Point{int16_t(mGraph[ch][i]), int16_t(i)});
        points[i] = Point{int16_t(d.v + plot.top), int16_t(d.h + plot.left)};
    }
    // Up to 255 pixels, neighbouring inputs are at most one column apart; in a wider plot they can
    // skip columns, as at 510, where inputs 1 and 2 land on columns 2 and 4. The flag reports this
    // for either dimension.
    fv::tone::PaintCurvePoints(points, colour,
                               plot.right - plot.left > 255 || plot.bottom - plot.top > 255);
}

void CCurveEditView::DrawHandles(const RGBColor& colour) const {
    // One pixel larger than the plot on each side, so a point at input 255, which maps to
    // plot.right, still passes the test below.
    const Rect bound = FrameInset(1);
    const Rect plot = FrameInset(kPlotInset);
    const RGBColor white = Ramp(0);
    for (int16_t i = 0; i < mPointCount[mActiveChannel]; ++i) {
        const Point d = LPtoDP(mPoints[mActiveChannel][i]);
        const int16_t h = int16_t(d.h + plot.left), v = int16_t(d.v + plot.top);
        if (!Inside(Point{v, h}, bound))
            continue;
        Rect box{int16_t(v - 2), int16_t(h - 2), int16_t(v + 3), int16_t(h + 3)};
        // Shifted inward where it would stick out of the frame.
        const int16_t dh = std::max<int16_t>(0, int16_t(bound.left - box.left)) -
                           std::max<int16_t>(0, int16_t(box.right - bound.right));
        const int16_t dv = std::max<int16_t>(0, int16_t(bound.top - box.top)) -
                           std::max<int16_t>(0, int16_t(box.bottom - bound.bottom));
        // At input 255 the box ends two pixels past the bound, so dh is -2; at input 0 it starts
        // one pixel before it, so dh is 1.
        OffsetRect(&box, dh, dv);
        RGBForeColor(&colour);
        // The selected handle is solid; the others are a frame with a white interior and a single
        // centre pixel.
        if (i == mSelectedPoint) {
            PaintRect(&box);
            continue;
        }
        FrameRect(&box);
        Rect inside = box;
        InsetRect(&inside, 1, 1);
        RGBForeColor(&white);
        PaintRect(&inside);
        Pixel(int16_t(box.left + 2), int16_t(box.top + 2), colour);
    }
}
