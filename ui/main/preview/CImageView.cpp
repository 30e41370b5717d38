/*
 * Shows an image scaled to its pane and lets the mouse crop, pan, zoom and pick points on it.
 * Crops are kept as doubles in the upright, unmirrored space of mImageFrame, while the trackers
 * work in whole pixels of the image as shown; CalcSelRect goes from the first to the second and
 * CalcCropRect comes back. ClickSelf picks a handler by mViewState, the handler tracks the mouse,
 * and the result goes out as a broadcast message. In multi-crop mode the list of descriptors and
 * mFocusTracker take the place of mTracker and mCropRect.
 */
#include "ui/main/preview/CImageView.h"

#include "classlib/LGWorld.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "toolbox/Events.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Processes.h"
#include "toolbox/QuickDrawCopyBits.h"
#include "toolbox/Timer.h"
#include "ui/main/preview/CImageScroller.h"
#include "ui/main/preview/CMultiRectTracker.h"
#include "ui/main/preview/CRectTracker.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

CImageView* CImageView::sPointedImageView = nullptr;
CImageView* CImageView::sFocusImageView = nullptr;

namespace {

// An inverted rectangle counts as empty too, not just one of zero width or height.
bool IsEmptyRect(const Rect& r) {
    return r.left >= r.right || r.top >= r.bottom;
}

long Trunc(double v) {
    return static_cast<long>(v);
}

// The window-local point of a global one.
Point PortOf(WindowRef window, Point global) {
    Rect content{};
    // Without a window the origin stays 0, 0 and the global point comes back unchanged.
    if (window)
        GetWindowBounds(window, kWindowContentRgn, &content);
    return Point{short(global.v - content.top), short(global.h - content.left)};
}

Point CurrentPortMouse(WindowRef window) {
    Point global{};
    GetGlobalMouse(&global);
    return PortOf(window, global);
}

// The last click, to tell a double click.
struct LastClick {
    UInt32 when = 0;
    Point where{};
    // Only compared with this, never followed, so it may outlive the view it names.
    const void* view = nullptr;
};
LastClick gLastClick;

} // namespace

CImageView::CImageView(LStream* inStream) : LView(inStream), CScrolledImage(this) {}

CImageView::CImageView(const SPaneInfo& inPaneInfo) : LView(inPaneInfo), CScrolledImage(this) {}

CImageView::~CImageView() {
    // The statics hold plain pointers, so a dying view has to take itself out of them or they
    // would dangle.
    if (sPointedImageView == this)
        sPointedImageView = nullptr;
    if (sFocusImageView == this)
        sFocusImageView = nullptr;
    // The single-crop tracker belongs to the view; the trackers of the multi-crop list are freed
    // by DeleteFrames.
    delete mTracker;
    DeleteFrames();
}

void CImageView::FinishCreateSelf() {
    // A superview of another type leaves mScroller null. The view then still draws, but HandleZoom
    // and ResetZoom leave the zoom step alone.
    mScroller = dynamic_cast<CImageScroller*>(GetSuperView());
    if (mScroller)
        mScroller->HideScrollBars();
    if (!mTracker)
        mTracker = new CRectTracker(this);
    CalcImageRect(false);
}

// Frees one descriptor with its tracker and crop. The crop is an untyped pointer, so kind must
// match what was allocated: 1 for SPoly, otherwise TRect<double>. The list entry and mFocusTracker
// are left for the caller to clear.
void CImageView::DeleteFrame(SMultiCropDesc* desc) {
    delete desc->tracker;
    if (desc->kind == 1)
        delete static_cast<SPoly*>(desc->crop);
    else
        delete static_cast<TRect<double>*>(desc->crop);
    delete desc;
}

void CImageView::DeleteFrames() {
    for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops)) {
        DeleteFrame(desc);
    }
    // The list counts from 1, so this removes the whole list, whose pointers are already freed.
    mMultiCrops.RemoveItemsAt(mMultiCrops.GetCount(), 1);
    // The focus pointed at one of the trackers just deleted.
    mFocusTracker = nullptr;
}

// Image and frame.

void CImageView::SetImage(CImage* image) {
    mImage = image;
    Refresh();
}

// Draws only the newly arrived lines of an image that comes in piece by piece. Lines count from 1
// and last is exclusive: with no turn and a top of 0, first 11 and last 21 give the strip from 10
// to 20. On a turned image the strip starts from the right, bottom or left edge instead.
void CImageView::SetImage(CImage* image, unsigned long first, unsigned long last) {
    mImage = image;
    // The image is already stored at this point, so a view with drawing disabled still shows it at
    // its next full draw.
    if (!mImage || !mImage->GetImage() || mDrawDisabled.Get() > 0)
        return;
    fv::preview::StFocusPane focus(this);
    LGWorld* world = mImage->GetImage();
    Rect bounds{};
    world->GetBounds(bounds);
    const Rect dest = ImageLocation();
    Rect strip = bounds;
    const long span = long(last) - long(first);
    switch (mImage->GetRotate()) {
    case 1:
        strip.right = short(bounds.right - long(first) + 1);
        strip.left = short(strip.right + (long(first) - long(last)));
        break;
    case 2:
        strip.bottom = short(bounds.bottom - long(first) + 1);
        strip.top = short(strip.bottom + (long(first) - long(last)));
        break;
    case 3:
        strip.left = short(bounds.left + long(first) - 1);
        strip.right = short(strip.left + span);
        break;
    default:
        strip.top = short(bounds.top + long(first) - 1);
        strip.bottom = short(strip.top + span);
        break;
    }
    // From image pixels to the place where the scaled image lies in the port.
    MapRect(&strip, &bounds, &dest);
    // One pixel into the part already drawn, so that the scaled seam is drawn again.
    switch (mImage->GetRotate()) {
    case 1:
        strip.right = short(strip.right + 1);
        break;
    case 2:
        strip.bottom = short(strip.bottom + 1);
        break;
    case 3:
        strip.left = short(strip.left - 1);
        break;
    default:
        strip.top = short(strip.top - 1);
        break;
    }
    if (IsEmptyRect(strip) || !focus.Exposed())
        return;
    // The mask is the visible region cut by the strip and by the current clip, so the copy stays
    // within all three.
    RgnHandle mask = NewRgn();
    GetPortVisibleRegion(GetMacPort(), mask);
    RgnHandle stripRgn = NewRgn();
    RectRgn(stripRgn, &strip);
    SectRgn(mask, stripRgn, mask);
    RgnHandle clip = NewRgn();
    GetClip(clip);
    SectRgn(mask, clip, mask);
    DisposeRgn(clip);
    // Copies with the full destination, as DrawSelf does, and lets the mask pick the strip. The
    // scaling thus agrees with a full draw.
    world->CopyImage(GetMacPort(), dest, srcCopy, mask);
    DisposeRgn(stripRgn);
    DisposeRgn(mask);
    // The copy may have painted over part of a crop outline, so the outlines are drawn again
    // before the strip is flushed.
    DrawCrop(true);
    fv::preview::FlushArea(this, strip);
}

// Stores the turn without touching the crops: they are kept upright, and the conversions apply
// mRotate each time. Values 1 to 3 are quarter turns, and the conversions treat any other value as
// no turn.
void CImageView::SetRotate(long rotate) {
    mRotate = rotate;
    mCropInvalid = false;
    Broadcast(msg_CropChanged, &mCropRect);
}

void CImageView::ResetRotate(bool refresh) {
    SetRotate(0);
    if (refresh)
        Refresh();
}

void CImageView::SetDimensionsRatio(double sideways, double upright) {
    mRatioSideways = sideways;
    mRatioUpright = upright;
}

void CImageView::GetDimensionsRatio(double& sideways, double& upright) const {
    sideways = mRatioSideways;
    upright = mRatioUpright;
}

// A quarter turn swaps the sides, so 1 and 3 use the sideways ratio. HandleCrop passes the result
// to the tracker as its proportion.
double CImageView::GetDimensionsRatio() const {
    return mRotate == 1 || mRotate == 3 ? mRatioSideways : mRatioUpright;
}

void CImageView::ResizeFrameBy(short dh, short dv, unsigned char refresh) {
    SDimension16 size{};
    GetFrameSize(size);
    // Calls the base version by name, so the override below does not run and the image is sized
    // once.
    LView::ResizeFrameTo(SInt16(size.width + dh), SInt16(size.height + dv), refresh);
    CalcImageRect(refresh != 0);
}

void CImageView::ResizeFrameTo(SInt16 inWidth, SInt16 inHeight, Boolean inRefresh) {
    LView::ResizeFrameTo(inWidth, inHeight, inRefresh);
    CalcImageRect(inRefresh);
}

// Sizes the image from the frame and the zoom ratio. At any step but 0 the frame counts 15 pixels
// larger each way: a width of 300 at a ratio of 2 gives (300 + 15) * 2 = 630. Call it after each
// change of mZoomStep or of the frame size.
void CImageView::CalcImageRect(bool refresh) {
    SDimension16 frame{};
    GetFrameSize(frame);
    const int pad = mZoomStep != 0 ? 15 : 0;
    const double ratio = GetZoomRatio();
    ResizeImageTo(Trunc((frame.width + pad) * ratio), Trunc((frame.height + pad) * ratio), refresh);
    if (mScroller)
        mScroller->AdjustScrollBars();
}

// Gives the size of the shown image with its quarter turn undone: 400 by 300 on screen with
// mRotate 1 is 300 by 400 upright.
void CImageView::UprightSize(double& w, double& h) const {
    w = mImageSize.width;
    h = mImageSize.height;
    if (mRotate == 1 || mRotate == 3)
        std::swap(w, h);
}

// View state and pointer.

void CImageView::SetViewState(EViewState state) {
    const bool wasPoint = IsPointToolMode(mViewState);
    const bool isPoint = IsPointToolMode(state);
    if (wasPoint && !isPoint) {
        // Idle time serves both the point tools and the pixel readout, so it stops only when
        // neither needs it.
        if (!mFetchPixel)
            StopRepeating();
        // Null data tells listeners that there is no point any more.
        Broadcast(msg_PointColor, nullptr);
    } else if (!wasPoint && isPoint) {
        // Noted only on entry from another kind of state. Changing between point tools keeps the
        // state from before the first one.
        mBeforeState = mViewState;
        StartRepeating();
    }
    mViewState = state;
}

void CImageView::SetFetchPixelMode(unsigned char on) {
    if (on) {
        mFetchPixel = true;
        StartRepeating();
        return;
    }
    const bool was = mFetchPixel;
    mFetchPixel = false;
    // A point tool that is still active needs the idle calls, so they go on.
    if (!IsPointToolMode(mViewState))
        StopRepeating();
    if (was)
        Broadcast(msg_ShowPixel, nullptr);
}

// Converts in place, from global coordinates to whole units of mImageFrame. The point is treated
// as a selection of one pixel, so it goes through the same turning and mirroring as a crop.
void CImageView::GlobalPointToImagePoint(Point& point) const {
    const Point port = PortOf(GetMacWindow(), point);
    const SPoint32 at = LocalToImage(port);
    const Rect sel{short(at.v), short(at.h), short(at.v + 1), short(at.h + 1)};
    TRect<double> crop = mCropRect;
    // With no old selection each edge is computed afresh, so the starting value of crop does not
    // matter.
    CalcCropRect(sel, crop, nullptr);
    point = Point{short(Trunc(crop.top)), short(Trunc(crop.left))};
}

void CImageView::AdjustMouseSelf(Point port) {
    switch (mViewState) {
    case kViewCrop:
        if (mMultiCropMode)
            CMultiRectTracker::AdjustCursorAll(this, port);
        else if (!mTracker || !mTracker->AdjustCursor(port))
            fv::preview::SetPointerShape(16000);
        break;
    case kViewMoveImage:
        fv::preview::SetPointerShape(16001);
        break;
    case kViewZoom: {
        // At step 0 zooming out and at step 4 zooming in change nothing, and both limits show
        // shape 16004.
        const bool out = (GetCurrentKeyModifiers() & optionKey) != 0;
        if (out)
            fv::preview::SetPointerShape(mZoomStep == 0 ? 16004 : 16003);
        else
            fv::preview::SetPointerShape(mZoomStep == 4 ? 16004 : 16002);
        break;
    }
    case kViewPointBlack:
        fv::preview::SetPointerShape(16010);
        break;
    case kViewPointGray:
    case kViewPointArea:
        fv::preview::SetPointerShape(16011);
        break;
    case kViewPointWhite:
        fv::preview::SetPointerShape(16012);
        break;
    default:
        break;
    }
}

// Zoom.

void CImageView::HandleZoom(Point local, EZoomParam request) {
    // Changes the zoom by one step, between 0 and 4, and scrolls so that the given point comes as
    // near the middle of the frame as the image edges allow.
    if (!mScroller)
        return;
    if (request == kZoomByOption)
        request = (GetCurrentKeyModifiers() & optionKey) ? kZoomOut : kZoomIn;
    const short old = mZoomStep;
    // Must be read before the step changes, as it is the scale that the clicked point is measured
    // in.
    const double oldRatio = GetZoomRatio();
    if (request == kZoomIn && mZoomStep < 4)
        ++mZoomStep;
    else if (request == kZoomOut && mZoomStep > 0)
        --mZoomStep;
    if (mZoomStep == 0)
        SetReconcileOverhang(false);
    if (mZoomStep != old) {
        const double ratio = GetZoomRatio();
        const SPoint32 at = LocalToImage(local);
        // The clicked point at the new scale: 100 at a ratio of 1 becomes 200 at 2. It is taken
        // before the resize and the scroll, while the image still lies as it did when clicked.
        const SPoint32 pt{SInt32(Trunc(ratio * (at.h / oldRatio))),
                          SInt32(Trunc(ratio * (at.v / oldRatio)))};
        if (mZoomStep == 0)
            mScroller->HideScrollBars();
        else if (old == 0)
            mScroller->ShowScrollBars();
        CalcImageRect(false);
        ScrollImageTo(0, 0, false);
        SDimension16 frame{};
        GetFrameSize(frame);
        // Puts the point in the middle, then holds the frame inside the image. With a frame of 300
        // and an image of 630, point 200 gives left 50, point 40 gives -110 and so 0, and point
        // 580 gives 430, which is pulled back to 330.
        SInt32 left = pt.h - frame.width / 2;
        SInt32 top = pt.v - frame.height / 2;
        left = std::max<SInt32>(left, 0);
        top = std::max<SInt32>(top, 0);
        if (mImageSize.width - left < frame.width)
            left = mImageSize.width - frame.width;
        if (mImageSize.height - top < frame.height)
            top = mImageSize.height - frame.height;
        ScrollImageTo(left, top, false);
        mScroller->AdjustScrollBars();
        Refresh();
        // Listeners get a pointer to a local, so the ratio has to be read or copied during the
        // broadcast.
        double r = ratio;
        Broadcast(msg_Zoom, &r);
    }
    // Also reached when the step did not change, which undoes the switch-off above.
    if (mZoomStep == 0)
        SetReconcileOverhang(true);
}

// Zooms about the middle of the frame, given in port coordinates like a click.
void CImageView::ExecZoom(unsigned char zoomIn) {
    Rect frame{};
    CalcPortFrameRect(frame);
    const Point centre{short(frame.top + (frame.bottom - frame.top) / 2),
                       short(frame.left + (frame.right - frame.left) / 2)};
    HandleZoom(centre, zoomIn ? kZoomIn : kZoomOut);
}

void CImageView::ResetZoom(bool refresh) {
    if (mScroller && mZoomStep != 0) {
        // Has to come before CalcImageRect, which takes both the ratio and the padding from the
        // step.
        mZoomStep = 0;
        SetReconcileOverhang(false);
        mScroller->HideScrollBars();
        CalcImageRect(false);
        ScrollImageTo(0, 0, false);
        double r = 1.0;
        Broadcast(msg_Zoom, &r);
        SetReconcileOverhang(true);
    }
    if (refresh)
        Refresh();
}

// Conversions.

void CImageView::CalcSelRect(const TRect<double>& crop, Rect& out) const {
    // Turns a crop into the pixel rectangle shown on screen: scale, round, mirror, then turn.
    // CalcCropRect undoes these in the opposite order, so a change here needs its counterpart
    // there. An empty crop or image frame gives an all-zero rectangle.
    if (crop.IsEmpty() || mImageFrame.IsEmpty()) {
        out = Rect{};
        return;
    }
    double W = 0, H = 0;
    UprightSize(W, H);
    const TRect<double>& F = mImageFrame;
    // The size is rounded by itself and not taken from two rounded edges, so it does not vary with
    // position. At half scale a crop from 1 to 102 is 101 wide, giving left 1, width 51 and right
    // 52; rounding the right edge alone would give 51.
    const long w = Trunc(0.5 + W * crop.Width() / F.Width());
    const long h = Trunc(0.5 + H * crop.Height() / F.Height());
    long top = Trunc(0.5 + (crop.top - F.top) * H / F.Height());
    long left = Trunc(0.5 + (crop.left - F.left) * W / F.Width());
    long bottom = top + h;
    long right = left + w;
    const long Wi = long(W), Hi = long(H);
    // Mirroring works on the upright width, so it comes before the turn. With a width of 300,
    // edges 20 and 80 become 220 and 280.
    if (mMirror) {
        const long l = Wi - right, r = Wi - left;
        left = l;
        right = r;
    }
    long t2 = top, l2 = left, b2 = bottom, r2 = right;
    // For example, with mRotate 1 and an upright size of 300 by 400, top 10, left 20, bottom 50
    // and right 80 become left 350, top 20, right 390 and bottom 80.
    switch (mRotate) {
    case 1:
        l2 = Hi - bottom;
        t2 = left;
        r2 = Hi - top;
        b2 = right;
        break;
    case 2:
        l2 = Wi - right;
        t2 = Hi - bottom;
        r2 = Wi - left;
        b2 = Hi - top;
        break;
    case 3:
        l2 = top;
        t2 = Wi - right;
        r2 = bottom;
        b2 = Wi - left;
        break;
    default:
        break;
    }
    out = Rect{short(t2), short(l2), short(b2), short(r2)};
}

void CImageView::CalcSelPoly(const SPoly& poly, SPoly& out) const {
    Rect r{};
    CalcSelRect(poly.rect, r);
    out.rect = TRect<double>(r);
    double W = 0, H = 0;
    UprightSize(W, H);
    const TRect<double>& F = mImageFrame;
    for (int i = 0; i < 4; ++i) {
        out.point[i].x = double(Trunc(0.5 + (poly.point[i].x - F.left) * W / F.Width()));
        out.point[i].y = double(Trunc(0.5 + (poly.point[i].y - F.top) * H / F.Height()));
    }
}

// Turns a pixel selection back into a crop. Pixels are coarser than the crop's doubles, so when
// oldSel is given, only edges that moved are computed and the others keep their exact values.
// Without oldSel all of them are computed.
void CImageView::CalcCropRect(const Rect& sel, TRect<double>& crop, const Rect* oldSel) const {
    bool fTop = true, fLeft = true, fBottom = true, fRight = true, fWidth = true, fHeight = true;
    if (oldSel) {
        // The two size flags tell a resize from a move: when a frame is moved its edges change but
        // its width and height do not.
        fTop = sel.top != oldSel->top;
        fLeft = sel.left != oldSel->left;
        fBottom = sel.bottom != oldSel->bottom;
        fRight = sel.right != oldSel->right;
        fWidth = (sel.right - sel.left) != (oldSel->right - oldSel->left);
        fHeight = (sel.bottom - sel.top) != (oldSel->bottom - oldSel->top);
    }
    double w = double(sel.right - sel.left);
    double h = double(sel.bottom - sel.top);
    double sw = mImageSize.width, sh = mImageSize.height;
    double px = 0, py = 0;
    switch (mRotate) {
    // The reverse of the example in CalcSelRect: top 20, left 350, bottom 80 and right 390 in an
    // image shown at 400 by 300 give px 20, py 400 - 390 = 10, and after the swap w 60 and h 40.
    case 1: {
        px = sel.top;
        py = sw - sel.right;
        std::swap(sw, sh);
        std::swap(w, h);
        std::swap(fWidth, fHeight);
        // The change flags must turn with the edges: here the upright left is the shown top, and
        // the upright top is the shown right. Copies are needed because all four are overwritten.
        const bool t = fTop, l = fLeft, b = fBottom, r = fRight;
        fLeft = t;
        fTop = r;
        fRight = b;
        fBottom = l;
        break;
    }
    case 2:
        px = sw - sel.right;
        py = sh - sel.bottom;
        std::swap(fLeft, fRight);
        std::swap(fTop, fBottom);
        break;
    case 3: {
        px = sh - sel.bottom;
        py = sel.left;
        std::swap(sw, sh);
        std::swap(w, h);
        std::swap(fWidth, fHeight);
        const bool t = fTop, l = fLeft, b = fBottom, r = fRight;
        fLeft = b;
        fTop = l;
        fRight = t;
        fBottom = r;
        break;
    }
    default:
        px = sel.left;
        py = sel.top;
        break;
    }
    // The turn is already undone, so sw is the upright width here, as the mirror needs.
    if (mMirror) {
        px = sw - (px + w);
        std::swap(fLeft, fRight);
    }
    const TRect<double>& F = mImageFrame;
    const double fw = F.right - F.left, fh = F.bottom - F.top;
    // The old size, taken before any edge is written. A move uses it below so that the crop keeps
    // its exact size.
    const double prevW = crop.right - crop.left, prevH = crop.bottom - crop.top;
    if (fTop) {
        // Only the top was dragged, so it is measured from the bottom, which stays exactly where
        // it was.
        if (fHeight && !fBottom)
            crop.top = crop.bottom - fh * h / sh;
        else
            crop.top = F.top + fh * py / sh;
        if (crop.top < F.top) {
            crop.top = F.top;
            // A top held at the frame edge makes the bottom follow, so that the height still
            // matches the selection.
            fBottom = true;
        }
    }
    if (fLeft) {
        if (fWidth && !fRight)
            crop.left = crop.right - fw * w / sw;
        else
            crop.left = F.left + fw * px / sw;
        if (crop.left < F.left) {
            crop.left = F.left;
            fRight = true;
        }
    }
    if (fBottom) {
        if (fHeight) {
            crop.bottom = crop.top + fh * h / sh;
            crop.top = crop.bottom - fh * h / sh;
        } else {
            crop.bottom = crop.top + prevH;
            crop.top = crop.bottom - prevH;
        }
        // A crop that runs over the frame is pushed back whole, keeping its size: 20 over at the
        // bottom moves both edges up by 20.
        if (crop.bottom > F.bottom) {
            const double d = crop.bottom - F.bottom;
            crop.bottom -= d;
            crop.top -= d;
        }
    }
    if (fRight) {
        if (fWidth) {
            crop.right = crop.left + fw * w / sw;
            crop.left = crop.right - fw * w / sw;
        } else {
            crop.right = crop.left + prevW;
            crop.left = crop.right - prevW;
        }
        if (crop.right > F.right) {
            const double d = crop.right - F.right;
            crop.right -= d;
            crop.left -= d;
        }
    }
}

// Gives the crop the exact size asked for, growing it from the corner that stayed in place between
// the two selections. The size from CalcCropRect comes from whole pixels and is a little off.
void CImageView::SetCropSizeSelf(const Rect& newSel, const Rect& oldSel, TRect<double>& crop,
                                 double width, double height) const {
    const bool left = newSel.left != oldSel.left;
    const bool top = newSel.top != oldSel.top;
    const bool right = newSel.right != oldSel.right;
    const bool bottom = newSel.bottom != oldSel.bottom;
    // The corner that holds still, counted clockwise from 0 at the top left. If the left edge
    // moved and the top did not, the top right corner, 1, is fixed.
    int corner = 0;
    if (!left && !top)
        corner = 0;
    else if (left && !top)
        corner = 1;
    else if (left && top)
        corner = 2;
    else
        corner = (top && right && bottom) ? 0 : 3;
    // Carries the shown corner over to the upright crop. With mRotate 1 and no mirroring, the
    // shown top left is the upright bottom left: 0 + 3 = 3.
    switch (mRotate) {
    case 1:
        corner += 3;
        break;
    case 2:
        corner += 2;
        break;
    case 3:
        corner += 1;
        break;
    default:
        break;
    }
    corner %= 4;
    switch (corner) {
    case 0:
        crop.right = crop.left + width;
        crop.bottom = crop.top + height;
        break;
    case 1:
        crop.left = crop.right - width;
        crop.bottom = crop.top + height;
        break;
    case 2:
        crop.left = crop.right - width;
        crop.top = crop.bottom - height;
        break;
    default:
        crop.right = crop.left + width;
        crop.top = crop.bottom - height;
        break;
    }
}

// Crops.

CRectTracker* CImageView::GetFocusTracker() const {
    return mFocusTracker;
}

// Sets the size of the single crop, or in multi-crop mode of the focused one, in units of
// mImageFrame. The tracker chooses where the resized selection goes. With no focused crop nothing
// changes and no message is sent.
void CImageView::SetCropSize(double width, double height, bool draw) {
    double W = 0, H = 0;
    UprightSize(W, H);
    const TRect<double>& F = mImageFrame;
    if (F.IsEmpty())
        return;
    long pw = Trunc(0.5 + W * width / F.Width());
    long ph = Trunc(0.5 + H * height / F.Height());
    // The tracker works on the image as shown, so a quarter turn swaps the sides.
    if (mRotate == 1 || mRotate == 3)
        std::swap(pw, ph);
    CRectTracker* tracker = mTracker;
    TRect<double>* crop = &mCropRect;
    if (mMultiCropMode) {
        tracker = nullptr;
        for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops))
            if (desc->tracker == mFocusTracker) {
                tracker = desc->tracker;
                crop = &desc->Rect();
            }
        if (!tracker)
            return;
    }
    Rect old{};
    // The old selection has to be read before the new one is set, as the next steps compare the
    // two.
    tracker->GetSelRect(old);
    Rect sel{};
    tracker->SetCropSize(pw, ph, sel);
    tracker->SetSelRect(&sel, true);
    CalcCropRect(sel, *crop, &old);
    // Restores what rounding lost: a width of 1234 in a frame of 3000 shown at 300 becomes 123
    // pixels, which alone would come back as 1230.
    SetCropSizeSelf(sel, old, *crop, width, height);
    if (draw)
        tracker->Draw();
    mCropInvalid = false;
    Broadcast(msg_CropChanged, crop);
}

void CImageView::SetCropRect(const TRect<double>& rect, bool refresh) {
    TRect<double>* crop = nullptr;
    if (!mMultiCropMode) {
        crop = &mCropRect;
    } else if (mFocusTracker) {
        for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops))
            if (desc->tracker == mFocusTracker)
                crop = &desc->Rect();
    }
    // No crop means multi-crop mode without a focus. An equal rectangle is skipped as well, unless
    // mCropInvalid asks for it to be set and announced again.
    if (!crop || (*crop == rect && !mCropInvalid))
        return;
    *crop = rect;
    DrawCrop(refresh);
    if (refresh && IsVisible() && GetMacWindow()) {
        Refresh();
        UpdatePort();
    }
    mCropInvalid = false;
    Broadcast(msg_CropChanged, &mCropRect);
}

void CImageView::SetCropRect(const Rect& rect, bool refresh) {
    SetCropRect(TRect<double>(rect), refresh);
}

void CImageView::GetCropRect(TRect<double>& rect) const {
    // Emptied first, so multi-crop mode without a focused crop returns an empty rectangle.
    rect = TRect<double>();
    if (!mMultiCropMode) {
        rect = mCropRect;
        return;
    }
    for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops))
        if (mFocusTracker && desc->tracker == mFocusTracker)
            rect = desc->Rect();
}

void CImageView::GetCropRect(Rect& rect) const {
    TRect<double> r;
    GetCropRect(r);
    rect = Rect{short(Trunc(r.top)), short(Trunc(r.left)), short(Trunc(r.bottom)),
                short(Trunc(r.right))};
}

// Drops the single crop and all frames even if the mode stays the same. No message goes out, so
// callers must tell listeners themselves if they need to know.
void CImageView::SetMultiCropMode(bool on, bool refresh) {
    mMultiCropMode = on;
    mFocusTracker = nullptr;
    mCropRect = TRect<double>();
    DeleteFrames();
    if (refresh)
        Refresh();
}

// Replaces the frames with new ones for the valid entries of the list. Refused entries are
// skipped, so positions in mMultiCrops can differ from those in the list. Outside multi-crop mode
// the list is ignored, but the drawing still takes place.
void CImageView::SetCropTARect(const TArray<Rect>& list, bool refresh) {
    if (mMultiCropMode) {
        DeleteFrames();
        for (ArrayIndexT i = 1; i <= ArrayIndexT(list.GetCount()); ++i) {
            if (!CMultiRectTracker::IsValidCrop(list, short(i)))
                continue;
            auto* desc = new SMultiCropDesc;
            desc->kind = 0;
            desc->tracker = new CMultiRectTracker(this, this);
            desc->crop = new TRect<double>(list[i]);
            mMultiCrops.AddItem(desc);
        }
    }
    FramesSet(refresh);
}

void CImageView::SetPolyCrop(const TArray<SPoly>& list, bool refresh) {
    if (mMultiCropMode) {
        DeleteFrames();
        for (const SPoly& poly : fv::preview::Items(list)) {
            auto* desc = new SMultiCropDesc;
            // The kind, the tracker type and the crop type go together: DeleteFrame and DrawCrop
            // cast by kind.
            desc->kind = 1;
            desc->tracker = new CMultiPolyTracker(this, this);
            desc->crop = new SPoly(poly);
            mMultiCrops.AddItem(desc);
        }
    }
    FramesSet(refresh);
}

void CImageView::FramesSet(bool refresh) {
    DrawCrop(refresh);
    if (refresh)
        Refresh();
    // Index 0 means single-crop mode or an empty list, and then nothing is announced. Listeners
    // get a copy, so writing through the pointer cannot alter the stored crop.
    if (const ArrayIndexT nearest = FindNearestCropIndex()) {
        TRect<double> copy = mMultiCrops[nearest]->Rect();
        mCropInvalid = false;
        Broadcast(msg_CropChanged, &copy);
    }
}

// Adds to the list without emptying it first, and cuts the crop edges to whole units.
void CImageView::GetCropTARect(TArray<Rect>& list) const {
    for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops)) {
        const TRect<double>& r = desc->Rect();
        list.AddItem(Rect{short(Trunc(r.top)), short(Trunc(r.left)), short(Trunc(r.bottom)),
                          short(Trunc(r.right))});
    }
}

void CImageView::GetPolyCrop(TArray<SPoly>& list) const {
    for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops)) {
        if (desc->kind == 1) {
            list.AddItem(*static_cast<SPoly*>(desc->crop));
        } else {
            // A rectangular crop fills in only the rect; the points stay as SPoly creates them.
            SPoly poly;
            poly.rect = desc->Rect();
            list.AddItem(poly);
        }
    }
}

// Finds the crop whose top left corner is nearest the origin and returns its index from 1, or 0
// for none.
ArrayIndexT CImageView::FindNearestCropIndex() const {
    if (!mMultiCropMode)
        return 0;
    ArrayIndexT best = 0;
    long bestDistance = 0;
    long bestTop = 0;
    for (ArrayIndexT i = 1; i <= ArrayIndexT(mMultiCrops.GetCount()); ++i) {
        const SMultiCropDesc* desc = mMultiCrops[i];
        if (!desc->tracker)
            continue;
        const TRect<double>& r = desc->Rect();
        // Cut to whole units, so nearly equal distances count as ties and the upper crop wins. Top
        // 3, left 4 and top 4, left 3 both give 5, and the first is chosen. If the tops tie too,
        // the earlier entry stays.
        const long distance = Trunc(std::sqrt(r.top * r.top + r.left * r.left));
        const long top = Trunc(r.top);
        if (best == 0 || distance < bestDistance || (distance == bestDistance && top < bestTop)) {
            best = i;
            bestDistance = distance;
            bestTop = top;
        }
    }
    return best;
}

void CImageView::GetNearestCrop(TRect<double>& dest) const {
    if (!mMultiCropMode) {
        GetCropRect(dest);
        return;
    }
    const ArrayIndexT nearest = FindNearestCropIndex();
    dest = nearest ? mMultiCrops[nearest]->Rect() : TRect<double>();
}

// For a rectangular crop or none, only dest.rect is written, and the caller's points stay as they
// were.
void CImageView::GetNearestCrop(SPoly& dest) const {
    if (!mMultiCropMode) {
        GetCropRect(dest.rect);
        return;
    }
    const ArrayIndexT nearest = FindNearestCropIndex();
    if (!nearest) {
        dest.rect = TRect<double>();
        return;
    }
    const SMultiCropDesc* desc = mMultiCrops[nearest];
    if (desc->kind == 1)
        dest = *static_cast<SPoly*>(desc->crop);
    else
        dest.rect = desc->Rect();
}

void CImageView::SetRemovalCropMode(unsigned char mode) {
    if (mTracker)
        mTracker->SetRemovalCropMode(mode);
}

// Hands the stored crops to their trackers as selections, and draws them if refresh is set.
// Without drawing it is still needed after a crop changes, or the trackers would hold the old
// selection.
void CImageView::DrawCrop(bool refresh) {
    if (!mMultiCropMode) {
        if (mTracker)
            DrawCrop(mTracker, &mCropRect, refresh, 0);
        return;
    }
    for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops))
        DrawCrop(desc->tracker, desc->crop, refresh, desc->kind == 1);
}

void CImageView::DrawCrop(CRectTracker* tracker, void* crop, bool refresh, unsigned char polygon) {
    if (!tracker || !crop)
        return;
    // The flag says what crop points to: an SPoly when set, otherwise a TRect<double>.
    if (polygon) {
        SPoly sel;
        CalcSelPoly(*static_cast<SPoly*>(crop), sel);
        if (auto* poly = dynamic_cast<CMultiPolyTracker*>(tracker))
            poly->SetPoly(sel, false);
    } else {
        Rect sel{};
        CalcSelRect(*static_cast<TRect<double>*>(crop), sel);
        tracker->SetSelRect(&sel, false);
    }
    if (refresh)
        tracker->Draw();
}

// Drawing.

void CImageView::DrawSelf() {
    RgnHandle savedClip = NewRgn();
    GetClip(savedClip);
    Rect revealed{};
    CalcRevealedRect(revealed);
    RgnHandle clip = NewRgn();
    RectRgn(clip, &revealed);
    SectRgn(clip, savedClip, clip);
    const bool drawing = mDrawDisabled.Get() <= 0;
    // A single outline is drawn before the image and then cut out of the clip, so the image copy
    // does not paint over it and make it flicker.
    if (drawing && !mMultiCropMode && mTracker) {
        DrawCrop(true);
        RgnHandle outline = NewRgn();
        mTracker->GetCropRegion(outline);
        // The tracker's region is moved by the image origin to bring it into the port coordinates
        // of the clip.
        const Point o = ImageOrigin();
        OffsetRgn(outline, o.h, o.v);
        DiffRgn(clip, outline, clip);
        DisposeRgn(outline);
    }
    SetClip(clip);
    if (mImage && mImage->GetImage() && drawing) {
        mImage->GetImage()->CopyImage(GetMacPort(), ImageLocation(), srcCopy, nullptr);
        // Opens the clip again, since the frames of multi-crop mode are drawn on top of the
        // finished image.
        SetClip(savedClip);
        if (mMultiCropMode)
            DrawCrop(true);
    } else {
        const RGBColor white = fv::preview::RampGrey(0);
        RGBForeColor(&white);
        PaintRect(&mFrame);
        // CopyBits colours its result with the foreground colour, so black is put back for later
        // copies.
        ForeColor(blackColor);
    }
    SetClip(savedClip);
    DisposeRgn(clip);
    DisposeRgn(savedClip);
}

// Clicks.

void CImageView::Click(SMouseDownEvent& inMouseDown) {
    // Set before the base class handles the click, so whatever it calls already sees this view as
    // the focus.
    sFocusImageView = this;
    LView::Click(inMouseDown);
}

void CImageView::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const Point port = inMouseDown.wherePort;
    // A second press soon after and near the first is a double click.
    // Timed by the press itself, not by when it is handled.
    const UInt32 now = inMouseDown.macEvent.when;
    const bool twice = gLastClick.view == this && now - gLastClick.when <= GetDblTime() &&
                       std::abs(port.h - gLastClick.where.h) <= 4 &&
                       std::abs(port.v - gLastClick.where.v) <= 4;
    // A double click clears the view, so a third quick press starts a new pair and does not count
    // as another double click.
    gLastClick = {now, port, twice ? nullptr : this};
    switch (mViewState) {
    case kViewCrop:
        // The part under the pointer as its last shape update found it.
        AdjustMouseSelf(port);
        Broadcast(msg_CropClick, nullptr);
        HandleCrop(port);
        break;
    case kViewMoveImage:
        HandleMoveImage(port);
        break;
    case kViewZoom:
        HandleZoom(port, kZoomByOption);
        break;
    case kViewPointBlack:
    case kViewPointGray:
    case kViewPointWhite:
    case kViewPointArea:
        HandlePointColor(port);
        break;
    default:
        break;
    }
    // The second press has already done its normal work, such as a zoom step, before the double
    // click is announced.
    if (twice)
        HandleDoubleClick(inMouseDown);
}

void CImageView::HandleDoubleClick(const SMouseDownEvent& inMouseDown) {
    Point p = inMouseDown.macEvent.where;
    GlobalPointToImagePoint(p);
    Broadcast(msg_DoubleClick, &p);
}

void CImageView::HandleCrop(Point port) {
    CRectTracker* tracker = mTracker;
    TRect<double>* crop = &mCropRect;
    if (mMultiCropMode) {
        CMultiRectTracker* found = CMultiRectTracker::FindTracker(this, port);
        if (!found) {
            // A press outside all frames only takes the focus away; no tracking starts.
            CMultiRectTracker::UnfocusAll();
            return;
        }
        tracker = nullptr;
        for (SMultiCropDesc* desc : fv::preview::Items(mMultiCrops))
            if (desc->tracker == found) {
                tracker = found;
                crop = &desc->Rect();
            }
        if (!tracker)
            return;
    }
    if (!tracker)
        return;
    // The baseline for the whole drag: UpdateCropStatus compares with it while tracking, and the
    // code below uses it to see whether anything changed.
    tracker->GetSelRect(mOldSelRect);
    tracker->DoTrack(port, GetDimensionsRatio(), CropCallbackFunc, this, true);
    FinishTracking();
    Rect sel{};
    tracker->GetSelRect(sel);
    // The press changed nothing, so it counts as a plain click, which can still move the focus to
    // another frame.
    if (EqualRect(&sel, &mOldSelRect)) {
        DrawCrop(true);
        if (mMultiCropMode && tracker != mFocusTracker) {
            mFocusTracker = tracker;
            mCropInvalid = false;
            Broadcast(msg_CropChanged, crop);
        }
        if (!tracker->GetRemovalCropMode()) {
            Boolean hit = tracker->IsSelected();
            Broadcast(msg_NoRectChange, &hit);
        }
        if (IsEmptyRect(sel)) {
            CMessageSender* sender = CMessageSender::GetCurrentSender();
            // Deletion is announced for an empty selection unless the current sender carries the
            // release message.
            if (!sender || !sender->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr)) {
                TRect<double> empty;
                Broadcast(msg_DeleteCrops, &empty);
            }
        }
    } else {
        // A tracker that is selected had a frame to adjust, so its unmoved edges keep their exact
        // values. Otherwise all edges come from the new selection.
        CalcCropRect(sel, *crop, tracker->IsSelected() ? &mOldSelRect : nullptr);
        mCropInvalid = false;
        if (mMultiCropMode)
            mFocusTracker = tracker;
        Draw(nullptr);
        fv::preview::FlushArea(this, mFrame);
        Broadcast(msg_CropChanged, crop);
    }
    mOldSelRect = Rect{};
}

// The plain function that a tracker can call; view is the this pointer given to DoTrack.
void CImageView::CropCallbackFunc(const Rect* sel, void* view) {
    static_cast<CImageView*>(view)->UpdateCropStatus(sel);
}

void CImageView::UpdateCropStatus(const Rect* sel) {
    if (IsPointToolMode(mViewState) || mFetchPixel) {
        PointChanging(CurrentPortMouse(GetMacWindow()));
        // The point has just been reported, so the next idle call is told not to report it again.
        mSkipIdle = true;
    }
    // With a point tool the tracked rectangle is not a crop, so no crop message follows.
    if (IsPointToolMode(mViewState))
        return;
    if (sel) {
        // A copy, so the stored crop stays untouched until HandleCrop has the final selection.
        TRect<double> crop = mCropRect;
        CalcCropRect(*sel, crop, &mOldSelRect);
        if (!crop.IsEmpty())
            Broadcast(msg_CropChanging, &crop);
    } else {
        Point p = CurrentPortMouse(GetMacWindow());
        Broadcast(msg_TrackImageView, &p);
    }
}

void CImageView::HandleMoveImage(Point local) {
    fv::preview::StMouseTracking mouse(GetMacWindow(), local);
    Point at{};
    Point previous = local;
    bool held = true;
    while (mouse.Next(at, held)) {
        if (at.h != previous.h || at.v != previous.v) {
            // Old minus new makes the image follow the pointer: a move 5 to the right scrolls by
            // -5.
            ScrollPinnedImageBy(previous.h - at.h, previous.v - at.v, true);
            previous = at;
        }
        Point p = at;
        Broadcast(msg_TrackImageView, &p);
        // Tested last, so the position at release is still scrolled to and reported.
        if (!held)
            break;
    }
}

void CImageView::ScrollPinnedImageBy(SInt32 inDh, SInt32 inDv, Boolean inRefresh) {
    CScrolledImage::ScrollPinnedImageBy(inDh, inDv, inRefresh);
    if (mScroller)
        mScroller->AdjustScrollBars();
    // The message carries the amounts asked for, horizontal first, cut to 16 bits.
    SInt16 amounts[2] = {SInt16(inDh), SInt16(inDv)};
    Broadcast(msg_ScrollImageView, amounts);
}

// Tracks a rectangle with a temporary tracker and reports it as an area, or as a single point if
// nothing was dragged out.
void CImageView::HandlePointColor(Point port) {
    CRectTracker tracker(this);
    tracker.DoTrack(port, 0, CropCallbackFunc, this, false);
    Rect sel{};
    tracker.GetSelRect(sel);
    const bool point = IsEmptyRect(sel);
    if (point) {
        const SPoint32 at = LocalToImage(port);
        // An empty selection has no size to convert, so one pixel under the press stands for it.
        sel = Rect{short(at.v), short(at.h), short(at.v + 1), short(at.h + 1)};
    }
    TRect<double> crop;
    CalcCropRect(sel, crop, nullptr);
    sPointedImageView = this;
    // Collapsing the result to zero size lets listeners tell a point from an area.
    if (point) {
        crop.bottom = crop.top;
        crop.right = crop.left;
    }
    Broadcast(msg_PointSelected, &crop);
}

// Idle and keys.

void CImageView::SpendTime(const EventRecord& inMacEvent) {
    // The flag skips one idle call only; it is cleared below whether or not it was used.
    if (!mSkipIdle && IsVisible() && IsEnabled())
        PointChanging(PortOf(GetMacWindow(), inMacEvent.where));
    mSkipIdle = false;
}

// Reports the image point under the pointer, given in port coordinates. It counts as over the view
// only while this program is in front and the point lies inside both the window content and the
// pane.
void CImageView::PointChanging(Point port) {
    bool over = false;
    ProcessSerialNumber front{}, self{};
    Boolean same = false;
    if (GetFrontProcess(&front) == noErr && GetCurrentProcess(&self) == noErr &&
        SameProcess(&front, &self, &same) == noErr && same && GetMacWindow()) {
        Rect content{};
        GetWindowBounds(GetMacWindow(), kWindowContentRgn, &content);
        Rect local = content;
        OffsetRect(&local, short(-content.left), short(-content.top));
        over = PtInRect(port, &local) && Contains(port.h, port.v);
    }
    if (over) {
        sPointedImageView = this;
        Rect content{};
        GetWindowBounds(GetMacWindow(), kWindowContentRgn, &content);
        // Back to global coordinates, because GlobalPointToImagePoint starts from them.
        Point p{short(port.v + content.top), short(port.h + content.left)};
        GlobalPointToImagePoint(p);
        if (IsPointToolMode(mViewState))
            Broadcast(msg_PointColor, &p);
        if (mFetchPixel)
            Broadcast(msg_ShowPixel, &p);
    } else if (sPointedImageView == this) {
        // Clearing the static makes the leaving message go out once, not at each idle call while
        // the pointer is elsewhere.
        sPointedImageView = nullptr;
        Broadcast(msg_PointColor, nullptr);
        if (mFetchPixel)
            Broadcast(msg_ShowPixel, nullptr);
    }
}

Boolean CImageView::HandleKeyPress(const EventRecord& inKeyEvent) {
    if ((inKeyEvent.message & charCodeMask) != char_Backspace)
        return LCommander::HandleKeyPress(inKeyEvent);
    // Backspace is used up here even though a single crop is not deleted by it.
    if (!mMultiCropMode)
        return true;
    // Runs backward so that removing an entry does not shift those still to be visited.
    for (ArrayIndexT i = ArrayIndexT(mMultiCrops.GetCount()); i >= 1; --i) {
        SMultiCropDesc* desc = mMultiCrops[i];
        if (!desc->tracker->IsFocus())
            continue;
        // Compared and cleared while the tracker still exists; DeleteFrame frees it next.
        if (mFocusTracker == desc->tracker)
            mFocusTracker = nullptr;
        DeleteFrame(desc);
        mMultiCrops.RemoveItemsAt(1, i);
    }
    TRect<double> empty;
    Broadcast(msg_CropChanged, &empty);
    mCropInvalid = false;
    Refresh();
    // Sent whenever the list is empty after the key, even if no frame was removed by it.
    if (mMultiCrops.GetCount() == 0)
        Broadcast(msg_EmptyMultiCrop, nullptr);
    return true;
}
