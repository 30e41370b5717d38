/*
 * Draws a scale beside a scrolled view and inverts a marker line on it where the pointer is.
 * AdjustRuler copies the ruled view's image size and scroll offset. DrawSelf then picks a scale by
 * unit, and that scale walks its ticks in image coordinates and passes them to DrawTick and
 * DrawNumber. At idle time SpendTime moves the marker through SetMousePosition and
 * DrawMousePosition. The rulers share sLabelAdjust, the factor that spreads the labels: drawing
 * can raise it and have the siblings redrawn, and AdjustRuler puts it back to 0.
 */
#include "ui/main/preview/CRuler.h"

#include "classlib/UTextTraits.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacWindows.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/preview/UPreviewDrawing.h"

#include <cstdio>
#include <cstring>

TArray<CRuler*> CRuler::sSiblings;
// Zero means the base spacing. Any other value multiplies the tick and label intervals of the
// pixel and centimetre scales; the inch scale does not use it.
long CRuler::sLabelAdjust = 0;

namespace {

long Trunc(double v) {
    return static_cast<long>(v);
}

} // namespace

CRuler::CRuler(const SPaneInfo& inPaneInfo, LView* ruledView, ERulerType type)
    : LView(inPaneInfo), CScrolledImage(this), mRuledView(ruledView), mType(type) {
    sSiblings.AddItem(this);
    AdjustRuler(false);
}

CRuler::~CRuler() {
    // The list holds plain pointers, so a ruler has to leave it before it dies, or
    // RefreshSiblingRuler would call a destroyed object.
    sSiblings.Remove(this);
}

void CRuler::FinishCreateSelf() {
    StartIdling();
}

void CRuler::AdjustRuler(bool refresh) {
    // The automatic spacing can only raise the factor while drawing, so labels can move closer
    // together again only after this reset.
    sLabelAdjust = 0;
    const auto* ruled = dynamic_cast<const CScrolledImage*>(mRuledView);
    SDimension32 image{};
    SPoint32 scroll{};
    SDimension16 viewFrame{};
    if (ruled) {
        ruled->GetImageSize(image);
        ruled->GetScrollPosition(scroll);
    }
    if (mRuledView)
        mRuledView->GetFrameSize(viewFrame);
    SDimension16 own{};
    GetFrameSize(own);
    if (mType == kRulerVertical) {
        // The difference between the two frames is added so that both scroll ranges end together.
        // With an image of 1000, a ruler of 215 and a view of 200, the ruler's image is 1015, and
        // both can scroll by 800 at most.
        ResizeImageTo(own.width, image.height + own.height - viewFrame.height, false);
        ScrollImageTo(0, scroll.v, false);
    } else {
        ResizeImageTo(image.width + own.width - viewFrame.width, own.height, false);
        ScrollImageTo(scroll.h, 0, false);
    }
    if (refresh)
        Refresh();
}

void CRuler::RefreshSiblingRuler() {
    for (CRuler* ruler : fv::preview::Items(sSiblings))
        if (ruler != this)
            ruler->Refresh();
}

void CRuler::SpendTime(const EventRecord& inMacEvent) {
    Rect content{};
    if (WindowRef window = GetMacWindow())
        GetWindowBounds(window, kWindowContentRgn, &content);
    // The event position is global; subtracting the content area's corner gives the port
    // coordinates that SetMousePosition compares with the view's frame.
    const Point port{short(inMacEvent.where.v - content.top), short(inMacEvent.where.h - content.left)};
    SetMousePosition(port);
    Refresh();
}

void CRuler::SetMousePosition(const Point& port) {
    Rect ruledFrame{};
    if (IsActive() && mRuledView && mRuledView->CalcPortFrameRect(ruledFrame) &&
        PtInRect(port, &ruledFrame)) {
        const auto* ruled = dynamic_cast<const CScrolledImage*>(mRuledView);
        const SPoint32 at = ruled ? ruled->LocalToImage(port) : SPoint32{port.h, port.v};
        const short position = short(mType == kRulerVertical ? at.v : at.h);
        // An unchanged position must not be drawn again, since the second inversion would erase
        // the marker.
        if (position != mMarkerPos)
            DrawMousePosition(position);
    } else {
        DrawMousePosition(-1);
    }
}

// Moves the marker by inverting the old line and then the new one; -1 stands for no marker. The
// position is recorded even if the pane is not exposed, so that the next DrawSelf can show it.
// Outside crop state the marker is just forgotten.
void CRuler::DrawMousePosition(short position) {
    const auto* view = dynamic_cast<const CImageView*>(mRuledView);
    if (!view || view->GetViewState() != kViewCrop) {
        mMarkerPos = -1;
        return;
    }
    fv::preview::StFocusPane focus(this);
    if (focus.Exposed()) {
        PenNormal();
        PenMode(patXor);
        Pattern gray{};
        GetQDGlobalsGray(&gray);
        PenPat(&gray);
        Rect frame{};
        CalcPortFrameRect(frame);
        auto line = [&](short at) {
            // The position is passed for both axes, but only the coordinate along the ruler is
            // used.
            const Point p = ImageToLocal(at, at);
            Rect strip{};
            if (mType == kRulerHorizontal) {
                MoveTo(p.h, frame.top);
                // QuickDraw's LineTo paints its end point too, hence one less than the frame edge.
                LineTo(p.h, short(frame.bottom - 1));
                strip = Rect{frame.top, p.h, frame.bottom, short(p.h + 1)};
            } else {
                MoveTo(frame.left, p.v);
                LineTo(short(frame.right - 1), p.v);
                strip = Rect{p.v, frame.left, short(p.v + 1), frame.right};
            }
            fv::preview::FlushArea(this, strip);
        };
        if (mMarkerPos != -1)
            line(mMarkerPos);
        if (position != -1)
            line(position);
    }
    mMarkerPos = position;
}

// Takes a Pascal string, with its length in the first byte, and a position in image coordinates, v
// being the baseline. Justification -1 puts the text to the left of h; any other value puts it to
// the right.
void CRuler::DrawLabel(const unsigned char* text, short h, short v, short justification) {
    mLabels.emplace_back(reinterpret_cast<const char*>(text + 1), text[0]);
    const Point o = ImageToLocal(h, v);
    h = o.h;
    v = o.v;
    // The labels' small type stays with the rulers: the panes drawn after them (the mode
    // tabs' titles among them) measure their text in the port's font.
    StTextState savedText;
    TextFont(0);
    TextSize(9);
    TextFace(text[0] > 4 ? condense : normal);
    FontInfo info{};
    GetFontInfo(&info);
    const short w = StringWidth(text);
    // The box is one pixel wider than the text. Right-justified at h = 100 with a width of 12, it
    // spans 87 to 100 and the text starts at 88.
    Rect box = justification == -1
                   ? Rect{short(v - info.ascent), short(h - w - 1), short(v + info.descent), h}
                   : Rect{short(v - info.ascent), h, short(v + info.descent), short(h + w + 1)};
    Rect inner = box;
    InsetRect(&inner, 1, 1);
    const RGBColor back = fv::preview::RampGrey(2);
    RGBForeColor(&back);
    // Clears what is behind the digits with the ruler's own background grey, so that ticks drawn
    // earlier do not run through the number.
    PaintRect(&inner);
    const RGBColor fore = fv::preview::RampGrey(13);
    RGBForeColor(&fore);
    MoveTo(justification == -1 ? short(box.right - w) : short(box.left + 1), v);
    DrawString(text);
}

double CRuler::Length() const {
    return mType == kRulerHorizontal ? mImageSize.width : mImageSize.height;
}

short CRuler::Thickness() const {
    SDimension16 own{};
    GetFrameSize(own);
    return mType == kRulerHorizontal ? own.height : own.width;
}

void CRuler::DrawTick(double x, int units) {
    // Tick lengths are given in eighths of the ruler's thickness, rounded down: on a ruler 16
    // pixels thick, 5 units make 10 pixels.
    const int u = Thickness() / 8;
    const long at = Trunc(x);
    Rect frame{};
    CalcPortFrameRect(frame);
    const Point p = ImageToLocal(at, at);
    const short k = short(units * u);
    if (mType == kRulerHorizontal) {
        MoveTo(p.h, short(frame.bottom - k));
        LineTo(p.h, short(frame.bottom - 1));
    } else {
        MoveTo(short(frame.right - k), p.v);
        LineTo(short(frame.right - 1), p.v);
    }
}

void CRuler::DrawNumber(long number, double x) {
    char digits[16];
    std::snprintf(digits, sizeof digits, "%ld", number);
    unsigned char text[16];
    // snprintf leaves at most 15 characters, so the length byte and the digits together fit the 16
    // bytes.
    text[0] = static_cast<unsigned char>(std::strlen(digits));
    std::memcpy(text + 1, digits, text[0]);
    if (mType == kRulerHorizontal)
        DrawLabel(text, short(Trunc(x - 1)), 7, -1);
    else
        DrawLabel(text, 1, short(Trunc(x - 1)), -2);
    const RGBColor fore = fv::preview::RampGrey(13);
    RGBForeColor(&fore);
}

void CRuler::DrawSelf() {
    mLabels.clear();
    fv::preview::StFocusPane focus(this);
    Rect frame{};
    CalcPortFrameRect(frame);
    const RGBColor back = fv::preview::RampGrey(2);
    RGBForeColor(&back);
    PaintRect(&frame);
    const RGBColor fore = fv::preview::RampGrey(13);
    RGBForeColor(&fore);
    PenNormal();
    const bool horizontal = mType == kRulerHorizontal;
    switch (mUnit) {
    case kRulerInches:
        horizontal ? DrawHorizontalInchRuler() : DrawVerticalInchRuler();
        break;
    case kRulerCentimeters:
        horizontal ? DrawHorizontalCentimeterRuler() : DrawVerticalCentimeterRuler();
        break;
    default:
        horizontal ? DrawHorizontalPixelRuler() : DrawVerticalPixelRuler();
        break;
    }
    ForeColor(blackColor);
    if (IsActive()) {
        const short last = mMarkerPos;
        // The background paint has wiped the old marker. Without this reset DrawMousePosition
        // would invert the same line twice and leave nothing visible.
        mMarkerPos = -1;
        DrawMousePosition(last);
    } else {
        DrawMousePosition(-1);
    }
}

void CRuler::DrawHorizontalPixelRuler() {
    DrawPixelScale();
}
void CRuler::DrawVerticalPixelRuler() {
    DrawPixelScale();
}
void CRuler::DrawHorizontalInchRuler() {
    DrawInchScale();
}
void CRuler::DrawVerticalInchRuler() {
    DrawInchScale();
}
void CRuler::DrawHorizontalCentimeterRuler() {
    DrawCentimeterScale();
}
void CRuler::DrawVerticalCentimeterRuler() {
    DrawCentimeterScale();
}

void CRuler::DrawInchScale() {
    // One step is a sixteenth of an inch in view pixels. At 72 dpi and zoom 1 it is 4.5, so
    // eighths (above 3) get a tick but odd sixteenths (above 5) do not.
    const double step = mViewDPI * mZoom / 16;
    // A step of zero, as before the dpi or zoom is set, would keep the loop below from ever
    // ending.
    if (step <= 0)
        return;
    const double L = Length();
    // Runs 32 pixels past the end because a number sits before its tick and can reach back into
    // the ruler.
    for (long i = 0; L + 32 > i * step; ++i) {
        const double x = i * step;
        const long m = i % 16;
        if (m == 0) {
            // At this scale an inch takes 8 pixels or less, so odd inches are left out to make
            // room for the numbers.
            if (step <= 0.5 && (i / 16) % 2 == 1)
                continue;
            DrawTick(x, 8);
            if (i != 0)
                DrawNumber(i / 16, x);
        } else if (m == 8) {
            if (step > 1.0)
                DrawTick(x, 5);
        } else if (m == 4 || m == 12) {
            if (step > 2.0)
                DrawTick(x, 4);
        } else if (m % 2 == 0) {
            if (step > 3.0)
                DrawTick(x, 3);
        } else if (step > 5.0) {
            DrawTick(x, 2);
        }
    }
}

void CRuler::DrawCentimeterScale() {
    // One step is a millimetre in view pixels, so n below is the ruler's length in centimetres.
    const double step = mViewDPI * mZoom / 10 / 2.54;
    if (step <= 0)
        return;
    const double L = Length();
    long E = 1, G = 10;
    const double n = L / step / 10;
    if (sLabelAdjust != 0 || n > 10) {
        // Aims at about ten labels, with the factor rounded down to an even number. For 45 cm, 0.5
        // + 4.5 gives 5, which becomes 4: one label every 4 cm. From 10 to just under 15 cm the
        // result is 0 and the spacing stays as it is.
        const long a = Trunc(0.5 + n / 10) & ~1L;
        if (a > sLabelAdjust) {
            sLabelAdjust = a;
            RefreshSiblingRuler();
        }
    }
    // A step given through SetLabel overrides the computed factor, even a larger one, and is
    // written to the shared value.
    if (mType == kRulerVertical && mLabelStep != 0)
        sLabelAdjust = mLabelStep;
    if (sLabelAdjust != 0) {
        E *= sLabelAdjust;
        G *= sLabelAdjust;
    }
    for (long i = 0; L + 32 > i * step; ++i) {
        const double x = i * step;
        const long r = i % G;
        if (r == 0) {
            if (i % E == 0) {
                DrawTick(x, 8);
                if (i != 0)
                    DrawNumber(i / 10, x);
            }
        } else if (r == G / 2) {
            if (!(step <= 2.0 && sLabelAdjust == 0))
                DrawTick(x, 5);
        } else if (r == G / 4 || r == (3 * G) / 4) {
            DrawTick(x, 3);
        } else if (step > 3.0) {
            DrawTick(x, 3);
        }
    }
}

void CRuler::DrawPixelScale() {
    // mResolution is lowered to the limit only for this drawing, so each way out below has to
    // restore it.
    const short saved = mResolution;
    const long limit = CScanner::GetDPI(kDefaultResRulers, 0);
    long factor = 1;
    if (limit > 0 && mResolution > limit) {
        // The labels make up for the lowered resolution: at 1200 with a limit of 600 the factor is
        // 2, and each number is doubled.
        factor = Trunc(double(saved) / double(limit));
        mResolution = short(limit);
    }
    if (mResolution <= 0) {
        mResolution = saved;
        return;
    }
    // One step stands for ten output pixels. At 300 dpi shown at 72 dpi and zoom 1 it is 2.4 view
    // pixels.
    const double step = mZoom * 10 * mViewDPI / mResolution;
    if (step > 0) {
        const double L = Length();
        // Counted in steps, so 300 dpi gives 30, a label every 300 output pixels. It remains a
        // multiple of N, as both are multiplied by the same factor below.
        long M = std::max(10L, (mResolution / 100) * 10L);
        long N = 10;
        const double n = L / step / double(M);
        if (sLabelAdjust != 0 || n > 10) {
            // n is the number of labels at base spacing. For 27, 0.6 + 2.7 gives 3, which leaves
            // about nine. A sibling's larger factor is kept, so the most crowded ruler decides.
            const long a = Trunc(0.6 + n / 10);
            if (a > sLabelAdjust) {
                sLabelAdjust = a;
                RefreshSiblingRuler();
            }
        }
        if (sLabelAdjust != 0) {
            M *= sLabelAdjust;
            N *= sLabelAdjust;
        }
        for (long i = 0; L + 32 > i * step; ++i) {
            const double x = i * step;
            const long r = i % N;
            if (r == 0) {
                if (i % M == 0) {
                    DrawTick(x, 8);
                    if (i != 0)
                        DrawNumber(i * factor * 10, x);
                } else {
                    DrawTick(x, 5);
                }
            } else if (r == N / 2) {
                if (step > 1.0)
                    DrawTick(x, 4);
            } else if (step > 3.0) {
                DrawTick(x, 3);
            }
        }
    }
    mResolution = saved;
}
