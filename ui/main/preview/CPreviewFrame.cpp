/*
 * Paints the surroundings of the preview from the outside in: a one-pixel outer edge, a frame line
 * within it, the grey interior, and last a frame and shadow around the image area if the scroller
 * is visible. Changes of the active or enabled state request a repaint, and DrawSelf picks the
 * bevel or the plain ring from those two states.
 */
#include "ui/main/preview/CPreviewFrame.h"

#include "toolbox/Appearance.h"
#include "ui/main/preview/UPreviewDrawing.h"

namespace {

void Line(short h1, short v1, short h2, short v2) {
    MoveTo(h1, v1);
    LineTo(h2, v2);
}

void Color(int ramp) {
    const RGBColor c = fv::preview::RampGrey(ramp);
    RGBForeColor(&c);
}

} // namespace

CPreviewFrame::CPreviewFrame(LStream* inStream) : LView(inStream) {}

CPreviewFrame::CPreviewFrame(const SPaneInfo& inPaneInfo) : LView(inPaneInfo) {}

void CPreviewFrame::ApplyForeAndBackColors() const {
    SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
    ForeColor(blackColor);
    const RGBColor back = fv::preview::RampGrey(5);
    RGBBackColor(&back);
}

void CPreviewFrame::GetForeAndBackColors(RGBColor* fore, RGBColor* back) const {
    if (fore)
        *fore = RGBColor{0, 0, 0};
    if (back)
        *back = fv::preview::RampGrey(5);
}

// The bevel needs both states, so activating a disabled frame changes nothing on screen and asks
// for no repaint; enabling an inactive one is the same case the other way round.
void CPreviewFrame::ActivateSelf() {
    if (IsEnabled())
        Refresh();
}

void CPreviewFrame::DeactivateSelf() {
    if (IsEnabled())
        Refresh();
}

void CPreviewFrame::EnableSelf() {
    if (IsActive())
        Refresh();
}

void CPreviewFrame::DisableSelf() {
    if (IsActive())
        Refresh();
}

void CPreviewFrame::DrawSelf() {
    fv::preview::StFocusPane focus(this);
    PenNormal();
    Rect f = mFrame;
    int frameColour = 13;
    if (IsActive() && IsEnabled()) {
        // The top and left lines stop one pixel early and the bottom and right ones begin one
        // pixel in, which leaves two corner pixels for the third colour. In a frame from 0 to 100
        // these are 99,0 and 0,99.
        Color(7);
        Line(f.left, f.top, short(f.right - 2), f.top);
        Line(f.left, f.top, f.left, short(f.bottom - 2));
        Color(0);
        Line(short(f.left + 1), short(f.bottom - 1), short(f.right - 1), short(f.bottom - 1));
        Line(short(f.right - 1), short(f.top + 1), short(f.right - 1), short(f.bottom - 1));
        Color(4);
        Line(short(f.right - 1), f.top, short(f.right - 1), f.top);
        Line(f.left, short(f.bottom - 1), f.left, short(f.bottom - 1));
    } else {
        // The ring takes the window's background.
        SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
        const Rect sides[4] = {{f.top, f.left, short(f.top + 1), f.right},
                               {short(f.bottom - 1), f.left, f.bottom, f.right},
                               {f.top, f.left, f.bottom, short(f.left + 1)},
                               {f.top, short(f.right - 1), f.bottom, f.right}};
        for (const Rect& side : sides)
            EraseRect(&side);
        frameColour = 10;
    }
    InsetRect(&f, 1, 1);
    Color(frameColour);
    FrameRect(&f);
    InsetRect(&f, 1, 1);

    LPane* area = FindPaneByID(kImageArea);
    RgnHandle saved = NewRgn();
    GetClip(saved);
    // Visible panes inside the image area are taken out of the clip, so the grey fill below can't
    // paint over them.
    RgnHandle clip = NewRgn();
    CopyRgn(saved, clip);
    if (auto* view = dynamic_cast<LView*>(area)) {
        RgnHandle pane = NewRgn();
        for (LPane* sub : view->GetSubPanes()) {
            if (!sub->IsVisible())
                continue;
            Rect r{};
            sub->CalcPortFrameRect(r);
            RectRgn(pane, &r);
            DiffRgn(clip, pane, clip);
        }
        DisposeRgn(pane);
    }
    SetClip(clip);
    Color(5);
    PaintRect(&f);
    SetClip(saved);
    DisposeRgn(clip);
    DisposeRgn(saved);

    LPane* scroller = FindPaneByID(kImageScroller);
    if (area && scroller && scroller->IsVisible()) {
        Rect r{};
        area->CalcPortFrameRect(r);
        InsetRect(&r, -1, -1);
        Color(frameColour);
        FrameRect(&r);
        // The pen hangs below and to the right of its path, so the shadow starts just outside the
        // frame line; the offset of 3 leaves its top-right and bottom-left ends bare.
        PenSize(3, 3);
        Color(7);
        Line(short(r.left + 3), r.bottom, r.right, r.bottom);
        Line(r.right, short(r.top + 3), r.right, r.bottom);
    }
    ForeColor(blackColor);
}
