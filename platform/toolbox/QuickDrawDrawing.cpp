/*
 * Turns each drawing call into a RegionData shape and paints it into the current port through
 * Paint, which hands shape, pattern and mode to PaintShape. Lines, ovals and rounded rectangles
 * are rasterised here row by row. While a port has a recorder, LineTo and the Frame calls store
 * outlines in it instead, and CloseRgn turns them into a region. OpenRgn and CloseRgn work as a
 * pair, since one hides the pen and the other shows it again.
 */
#include "toolbox/QuickDrawDrawing.h"

#include "toolbox/MacErrors.h"
#include "toolbox/QuickDrawGeometry.h"
#include "toolbox/QuickDrawPortData.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRaster.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

using fv::qd::RegionData;
using fv::qd::RegionOp;

namespace {

constexpr Pattern kSolid{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};

GrafPtr Port() {
    return fv::qd::CurrentPort();
}

// penVisible is a level, not a flag: any negative value hides the pen. A pen with no width or no
// height draws nothing either.
bool PenShows(GrafPtr port) {
    return port->penVisible >= 0 && port->pen.pnSize.h > 0 && port->pen.pnSize.v > 0;
}

// The pixels a line covers: the pen rectangle at every point of the line.
RegionData LineShape(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t pw, int32_t ph) {
    // A horizontal or vertical line sweeps a single box. From (0,0) to (5,0) with a 1 by 1 pen it
    // spans x 0 to 6 exclusive, six pixels, so both ends are covered.
    if (x0 == x1 || y0 == y1) {
        fv::qd::Box box{std::min(x0, x1), std::min(y0, y1), std::max(x0, x1) + pw,
                        std::max(y0, y1) + ph};
        return RegionData::FromBox(box);
    }
    fv::qd::RegionBuilder builder;
    // Bresenham's algorithm with dy held negative, so one error term serves all directions. From
    // (0,0) to (3,1): dx 3, dy -1, err 2, giving the points (0,0), (1,0), (2,1), (3,1).
    int32_t dx = std::abs(x1 - x0);
    int32_t dy = -std::abs(y1 - y0);
    int32_t sx = x0 < x1 ? 1 : -1;
    int32_t sy = y0 < y1 ? 1 : -1;
    int32_t err = dx + dy;
    int32_t x = x0;
    int32_t y = y0;
    for (;;) {
        for (int32_t k = 0; k < ph; ++k)
            builder.AddSpan(y + k, x, x + pw);
        // Tested after the spans are added, so the end point is drawn too.
        if (x == x1 && y == y1)
            break;
        int32_t e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y += sy;
        }
    }
    return builder.Build();
}

void Paint(const RegionData& shape, const Pattern& pattern, int16_t mode) {
    fv::qd::PaintShape(Port(), shape, pattern, mode);
}

// Frames a shape: recorded while a region is open, else drawn with the pen.
void Frame(const Rect& r, int ow, int oh, const RegionData* rgnShape) {
    GrafPtr port = Port();
    // Checked before the pen, because OpenRgn has hidden it and recording must still work. The
    // whole shape is recorded, not a ring, and Xor makes the overlap of two framed shapes cancel
    // out.
    if (port->recorder) {
        RegionData shape = rgnShape ? *rgnShape : fv::qd::RoundRectShape(r, ow, oh);
        port->recorder->frames = RegionData::Combine(port->recorder->frames, shape, RegionOp::Xor);
        return;
    }
    if (!PenShows(port))
        return;
    int pw = port->pen.pnSize.h;
    int ph = port->pen.pnSize.v;
    RegionData ring;
    if (rgnShape)
        ring = RegionData::Combine(*rgnShape, rgnShape->Inset(pw, ph), RegionOp::Difference);
    else
        ring = fv::qd::FrameShape(r, ow, oh, pw, ph);
    Paint(ring, port->pen.pnPat, port->pen.pnMode);
}

void PaintWithPen(const RegionData& shape) {
    GrafPtr port = Port();
    Paint(shape, port->pen.pnPat, port->pen.pnMode);
}

void EraseShape(const RegionData& shape) {
    Paint(shape, Port()->backPattern, patCopy);
}
void InvertShape(const RegionData& shape) {
    Paint(shape, kSolid, patXor);
}

// Pixel edges [first, last) of one row of a shape whose edge is inset by `inset` pixels.
int32_t RowInset(double inset) {
    // Gives the first pixel whose centre is at or past the inset: 1.5 gives 1, 1.6 gives 2. The
    // tiny subtraction stops rounding noise from pushing an exact half on to the next pixel.
    return int32_t(std::ceil(inset - 0.5 - 1e-9));
}

} // namespace

namespace fv::qd {

RegionData RoundRectShape(const Rect& r, int ovalWidth, int ovalHeight) {
    int w = RectWidth(r);
    int h = RectHeight(r);
    if (w <= 0 || h <= 0)
        return RegionData();
    int ow = std::clamp(ovalWidth, 0, w);
    int oh = std::clamp(ovalHeight, 0, h);
    // Corners less than two pixels across are treated as square; this is also how plain
    // rectangles, passed with 0 by 0 ovals, come through.
    if (ow < 2 || oh < 2)
        return RegionData::FromRect(r);
    double rx = ow / 2.0;
    double ry = oh / 2.0;
    RegionBuilder builder;
    for (int i = 0; i < h; ++i) {
        // Rows mirror about the centre, so each is computed from the nearer edge.
        double fromEdge = std::min(i, h - 1 - i) + 0.5;
        int32_t inset = 0;
        // Only rows within the corner's height are inset. For a 4 by 4 oval, row 0 has fromEdge
        // 0.5 and dy 0.75, a curve inset of about 0.68 and so 1 pixel; row 1 gets 0. The rows are
        // 2, 4, 4 and 2 pixels wide.
        if (fromEdge < ry) {
            double dy = (ry - fromEdge) / ry;
            inset = RowInset(rx - rx * std::sqrt(std::max(0.0, 1.0 - dy * dy)));
        }
        builder.AddSpan(r.top + i, r.left + inset, r.right - inset);
    }
    return builder.Build();
}

RegionData FrameShape(const Rect& r, int ovalWidth, int ovalHeight, int penWidth, int penHeight) {
    RegionData outer = RoundRectShape(r, ovalWidth, ovalHeight);
    Rect inner = r;
    // Summed as long and clamped, so a rectangle near the coordinate limits does not wrap round.
    inner.left = ClampCoord(long(inner.left) + penWidth);
    inner.right = ClampCoord(long(inner.right) - penWidth);
    inner.top = ClampCoord(long(inner.top) + penHeight);
    inner.bottom = ClampCoord(long(inner.bottom) - penHeight);
    // When the pen is too thick to leave a hole, the frame is the solid shape.
    if (EmptyRect(&inner))
        return outer;
    // Taking the pen off both sides of the oval keeps inner and outer corners concentric. A
    // negative result is clamped to 0 and gives a square inner corner.
    RegionData hole = RoundRectShape(inner, ovalWidth - 2 * penWidth, ovalHeight - 2 * penHeight);
    return RegionData::Combine(outer, hole, RegionOp::Difference);
}

} // namespace fv::qd

void LineTo(short h, short v) {
    GrafPtr port = Port();
    Point from = port->pen.pnLoc;
    // The pen moves even when nothing is drawn, so hidden or recorded lines still set the start of
    // the next one.
    port->pen.pnLoc = Point{v, h};
    if (port->recorder) {
        // Pen size is ignored here: the recorded edge is the bare line between the two points.
        port->recorder->edges.push_back({from.h, from.v, h, v});
        return;
    }
    if (!PenShows(port))
        return;
    PaintWithPen(LineShape(from.h, from.v, h, v, port->pen.pnSize.h, port->pen.pnSize.v));
}

void Line(short dh, short dv) {
    Point loc = Port()->pen.pnLoc;
    // An offset that would overflow stops at the coordinate limit instead of wrapping to the other
    // side.
    LineTo(fv::qd::ClampCoord(long(loc.h) + dh), fv::qd::ClampCoord(long(loc.v) + dv));
}

void FrameRect(const Rect* r) {
    Frame(*r, 0, 0, nullptr);
}
void PaintRect(const Rect* r) {
    PaintWithPen(RegionData::FromRect(*r));
}
void EraseRect(const Rect* r) {
    EraseShape(RegionData::FromRect(*r));
}
void InvertRect(const Rect* r) {
    InvertShape(RegionData::FromRect(*r));
}
void FillRect(const Rect* r, const Pattern* pat) {
    Paint(RegionData::FromRect(*r), *pat, patCopy);
}

// An oval is a rounded rectangle whose corner ovals fill the whole rectangle.
static RegionData Oval(const Rect* r) {
    return fv::qd::RoundRectShape(*r, fv::qd::RectWidth(*r), fv::qd::RectHeight(*r));
}

void FrameOval(const Rect* r) {
    Frame(*r, fv::qd::RectWidth(*r), fv::qd::RectHeight(*r), nullptr);
}
void PaintOval(const Rect* r) {
    PaintWithPen(Oval(r));
}
void EraseOval(const Rect* r) {
    EraseShape(Oval(r));
}
void InvertOval(const Rect* r) {
    InvertShape(Oval(r));
}
void FillOval(const Rect* r, const Pattern* pat) {
    Paint(Oval(r), *pat, patCopy);
}

void FrameRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    Frame(*r, ovalWidth, ovalHeight, nullptr);
}
void PaintRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    PaintWithPen(fv::qd::RoundRectShape(*r, ovalWidth, ovalHeight));
}
void EraseRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    EraseShape(fv::qd::RoundRectShape(*r, ovalWidth, ovalHeight));
}
void InvertRoundRect(const Rect* r, short ovalWidth, short ovalHeight) {
    InvertShape(fv::qd::RoundRectShape(*r, ovalWidth, ovalHeight));
}
void FillRoundRect(const Rect* r, short ovalWidth, short ovalHeight, const Pattern* pat) {
    Paint(fv::qd::RoundRectShape(*r, ovalWidth, ovalHeight), *pat, patCopy);
}

void FrameRgn(RgnHandle rgn) {
    RegionData shape = fv::qd::Rgn(rgn);
    // Given a shape, Frame works from it alone; the bounds only fill the parameter.
    Frame(shape.BoundsRect(), 0, 0, &shape);
}
void PaintRgn(RgnHandle rgn) {
    PaintWithPen(fv::qd::Rgn(rgn));
}
void EraseRgn(RgnHandle rgn) {
    EraseShape(fv::qd::Rgn(rgn));
}
void InvertRgn(RgnHandle rgn) {
    InvertShape(fv::qd::Rgn(rgn));
}
void FillRgn(RgnHandle rgn, const Pattern* pat) {
    Paint(fv::qd::Rgn(rgn), *pat, patCopy);
}

void SetCPixel(short h, short v, const RGBColor* color) {
    GrafPtr port = Port();
    if (!fv::qd::DrawableArea(port).Contains(h, v))
        return;
    fv::qd::PixelAccess pixels(reinterpret_cast<const BitMap*>(*port->pixMap));
    if (!pixels.Valid())
        return;
    pixels.Write(h, v, fv::qd::ToRGB8(*color));
    port->bufferDirty = true;
}

void GetCPixel(short h, short v, RGBColor* color) {
    GrafPtr port = Port();
    // Reading is limited by the map's bounds, not by the clip as in SetCPixel. A point outside the
    // map reads as black.
    fv::qd::PixelAccess pixels(reinterpret_cast<const BitMap*>(*port->pixMap));
    if (!pixels.Valid() || !pixels.Contains(h, v)) {
        *color = RGBColor{0, 0, 0};
        return;
    }
    *color = fv::qd::ToRGBColor(pixels.Read(h, v));
}

void OpenRgn() {
    GrafPtr port = Port();
    bool alreadyOpen = port->recorder != nullptr;
    port->recorder = std::make_unique<fv::qd::RegionRecorder>();
    // Opening again discards what was recorded but hides the pen only once, matching the single
    // ShowPen in CloseRgn.
    if (!alreadyOpen)
        HidePen();
}

void CloseRgn(RgnHandle dstRgn) {
    GrafPtr port = Port();
    if (!port->recorder) {
        fv::qd::SetLastError(paramErr);
        fv::qd::Rgn(dstRgn) = RegionData();
        return;
    }
    // Taking the recorder out of the port ends recording, so later calls draw again.
    std::unique_ptr<fv::qd::RegionRecorder> rec = std::move(port->recorder);
    ShowPen();
    // Even-odd fill of the recorded lines, sampled at pixel centres.
    fv::qd::RegionBuilder builder;
    // With no recorded lines top stays above bottom, the row loop is skipped and the result is the
    // framed shapes alone.
    int32_t top = INT32_MAX;
    int32_t bottom = INT32_MIN;
    for (const auto& e : rec->edges) {
        top = std::min({top, e.y0, e.y1});
        bottom = std::max({bottom, e.y0, e.y1});
    }
    std::vector<double> crossings;
    for (int32_t y = top; y < bottom; ++y) {
        // End points are whole numbers and samples lie at halves, so a sample line never passes
        // through a vertex and no corner is counted twice.
        double yc = y + 0.5;
        crossings.clear();
        for (const auto& e : rec->edges) {
            if (e.y0 == e.y1)
                continue;
            double lo = std::min(e.y0, e.y1);
            double hi = std::max(e.y0, e.y1);
            if (yc < lo || yc >= hi)
                continue;
            crossings.push_back(e.x0 + (yc - e.y0) * double(e.x1 - e.x0) / double(e.y1 - e.y0));
        }
        std::sort(crossings.begin(), crossings.end());
        // Sorted crossings are taken in pairs, and an odd one left by an open outline is dropped.
        // Crossings at 1.5 and 4 give the span 1 to 4 exclusive, the pixels whose centres lie
        // between them.
        for (size_t i = 0; i + 1 < crossings.size(); i += 2) {
            builder.AddSpan(y, int32_t(std::ceil(crossings[i] - 0.5)),
                            int32_t(std::ceil(crossings[i + 1] - 0.5)));
        }
    }
    // Xor carries the even-odd rule over to framed shapes: a frame inside the drawn outline cuts a
    // hole.
    fv::qd::Rgn(dstRgn) = RegionData::Combine(builder.Build(), rec->frames, RegionOp::Xor);
    fv::qd::SetLastError(noErr);
}
