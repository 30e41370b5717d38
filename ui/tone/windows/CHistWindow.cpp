/*
 * Keeps a black, middle and white point for each of four channels, 0 for the master or gray curve
 * and 1 to 3 for red, green and blue, and turns them into curves for the graph and mAdvTone.
 * Fields, arrows and eyedroppers go through SetPoint, which checks the gaps and lets the handle
 * strip place the midtone; a finished handle drag is read back by OnHistChanged. The strip, fields
 * and arrows show one channel at a time, so UpdateBlackMiddleWhiteControls must refill them when
 * mActiveChannel changes. Deferred work comes back through HandleMessage.
 */
#include "ui/tone/windows/CHistWindow.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageSender.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CGammaView.h"
#include "ui/tone/windows/CHistControl.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

constexpr PaneIDT kHistControl = 'Hstc';
constexpr PaneIDT kBlackField = 'TnHB';
constexpr PaneIDT kMiddleField = 'TnHM';
constexpr PaneIDT kWhiteField = 'TnHW';
constexpr PaneIDT kBlackArrows = 'ArHB';
constexpr PaneIDT kMiddleArrows = 'ArHM';
constexpr PaneIDT kWhiteArrows = 'ArHW';
constexpr PaneIDT kGrayValue = 'kVal';
constexpr PaneIDT kRedValue = 'rVal';
constexpr PaneIDT kGreenValue = 'gVal';
constexpr PaneIDT kBlueValue = 'bVal';
// Used for channel 0 in place of mGrayBalance, and restored to all channels by OnReset.
constexpr uint32_t kNeutralBalance[4] = {128, 128, 128, 128};

const SBalloonTip kTips[] = {
    {'Gray', 16104, 30}, {'Rset', 16104, 31}, {'Clse', 16104, 32}, {'Chnl', 16104, 6},
    {'TnBB', 16104, 15}, {'TnHB', 16104, 15}, {'ArHB', 16104, 15}, {'TnBM', 16104, 16},
    {'TnHM', 16104, 16}, {'ArHM', 16104, 16}, {'TnBW', 16104, 17}, {'TnHW', 16104, 17},
    {'ArHW', 16104, 17},
};

// Relies on the eyedropper states being consecutive, from the black point to the gray point; a
// state added between them would count as an eyedropper too.
bool IsEyedropper(uint32_t state) {
    return state >= kViewStateBlackPoint && state <= kViewStateGrayPoint;
}

// Pixels are packed as 0xRRGGBB: 0x102030 gives red 16, green 32 and blue 48. In gray mode the
// callers take the level from the red byte.
uint32_t Red(unsigned long pixel) {
    return (pixel >> 16) & 0xFF;
}
uint32_t Green(unsigned long pixel) {
    return (pixel >> 8) & 0xFF;
}
uint32_t Blue(unsigned long pixel) {
    return pixel & 0xFF;
}

} // namespace

CHistWindow::CHistWindow(LStream* inStream) : CToneWindow(inStream) {}

CHistWindow::~CHistWindow() = default;

void CHistWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    UIcons::SetIcon(this, kBlackDropper, 20111);
    UIcons::SetIcon(this, kMiddleDropper, 20112);
    UIcons::SetIcon(this, kWhiteDropper, 20113);
    UIcons::SetIcon(this, kGrayDropper, 30030);
    UIcons::SetIcon(this, 'coSe', 30040);
    // Stays null when the layout has no such pane or it is of another class, so the code using the
    // strip tests it first.
    mHistControl = dynamic_cast<CHistControl*>(FindPaneByID(kHistControl));
}

CGammaView* CHistWindow::View() const {
    return FindGammaView(kHistogramView);
}

// The curve is rebuilt from the stored points before the controls are filled. The true passed to
// UpdateBlackMiddleWhiteControls makes the strip learn its midtone ratio from these points.
void CHistWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
    const short ch = mActiveChannel;
    SetBlackMiddleWhitePoint(ch, mBlack[ch], mMiddle[ch], mWhite[ch], mGrayBalance, true, true);
    UpdateBlackMiddleWhiteControls(ch, true);
}

// --- Points -----------------------------------------------------------------------------------

uint32_t CHistWindow::SetPoint(EPoint which, short ch, uint32_t value, bool showError, bool now) {
    // A value that breaks a gap changes nothing: the nearest allowed level is returned, and
    // callers detect the refusal by comparing it with what they asked for. With black at 0, a
    // white point of 5 is refused and 10 comes back. The arithmetic is signed because white minus
    // the gap can fall below zero.
    const long v = long(value);
    const long black = long(mBlack[ch]), white = long(mWhite[ch]);
    long nearest = v;
    switch (which) {
    case kBlack:
        nearest = std::min(v, white - CHistControl::kEndGap);
        break;
    case kWhite:
        nearest = std::max(v, black + CHistControl::kEndGap);
        break;
    case kMiddle:
        // With the ends at least kEndGap apart the bounds cannot cross, as std::clamp requires:
        // black 90 and white 100 leave exactly 95.
        nearest = std::clamp(v, black + CHistControl::kMidGap, white - CHistControl::kMidGap);
        break;
    }
    if (nearest != v) {
        if (showError)
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        return uint32_t(std::clamp(nearest, 0L, 255L));
    }
    uint32_t newBlack = mBlack[ch], newWhite = mWhite[ch];
    if (mHistControl) {
        // Moving an end makes the strip carry its midtone along and broadcast it. Broadcasting is
        // off meanwhile, so the window does not react to its own change, and is turned on again
        // only if it was on before. The strip must already hold the points of channel ch, since
        // the midtone is placed from them.
        const bool was = mHistControl->IsBroadcasting();
        mHistControl->StopBroadcasting();
        if (which == kBlack)
            mHistControl->SetShadow(uint8_t(value), true);
        else if (which == kWhite)
            mHistControl->SetHighlight(uint8_t(value), true);
        else
            mHistControl->SetMidtone(uint8_t(value), true);
        if (was)
            mHistControl->StartBroadcasting();
    }
    if (which == kBlack)
        newBlack = value;
    else if (which == kWhite)
        newWhite = value;
    // Read back from the strip because moving black or white has carried the midtone too. Without
    // a strip the middle point stays put unless it is the one being set.
    const uint32_t newMiddle =
        mHistControl ? mHistControl->GetMidtone() : (which == kMiddle ? value : mMiddle[ch]);
    SetBlackMiddleWhitePoint(ch, newBlack, newMiddle, newWhite, mGrayBalance, false, now);
    if (now)
        UpdateBlackMiddleWhiteControls(ch, false);
    return value;
}

uint32_t CHistWindow::SetBlackPoint(short ch, uint32_t value, bool showError, bool now) {
    return SetPoint(kBlack, ch, value, showError, now);
}

uint32_t CHistWindow::SetMiddlePoint(short ch, uint32_t value, bool showError, bool now) {
    return SetPoint(kMiddle, ch, value, showError, now);
}

uint32_t CHistWindow::SetWhitePoint(short ch, uint32_t value, bool showError, bool now) {
    return SetPoint(kWhite, ch, value, showError, now);
}

// The points and balance are stored first because the curve calculation reads them from the
// members. With calcNow false the draw flag has no effect: the posted message carries no channel,
// and its handler rebuilds and draws the curve of mActiveChannel.
void CHistWindow::SetBlackMiddleWhitePoint(short ch, uint32_t black, uint32_t middle,
                                           uint32_t white, const uint32_t grayBalance[4],
                                           bool calcNow, bool draw) {
    mBlack[ch] = black;
    mMiddle[ch] = middle;
    mWhite[ch] = white;
    std::copy(grayBalance, grayBalance + 4, mGrayBalance);
    if (calcNow)
        CalcCurveFromBlackMiddleWhite(ch, draw);
    else
        PostOnce(kMsgHistRecompute);
}

// One call fills three tables and the channel picks its own, channel 0 sharing the red one. With
// draw false the curve is only handed to the view, which lets a caller prepare several channels
// and notify mAdvTone once at the end.
void CHistWindow::CalcCurveFromBlackMiddleWhite(short ch, bool draw) {
    uint8_t red[256], green[256], blue[256];
    UImage::CurveFromBlackMiddleWhite(red, green, blue, mBlack[ch], mMiddle[ch], mWhite[ch],
                                      ch == 0 ? kNeutralBalance : mGrayBalance, nullptr);
    const uint8_t* table = ch <= 1 ? red : ch == 2 ? green : blue;
    CGammaView* view = View();
    if (view)
        view->SetCurve(ch, table, true);
    if (!draw)
        return;
    if (view && view->IsVisible() && view->GetMacWindow())
        view->Draw(nullptr);
    if (mAdvTone)
        mAdvTone->OnCalcToneCurve(true);
}

void CHistWindow::UpdateBlackMiddleWhiteControls(short ch, bool updateRatio) {
    // The first two strip calls below broadcast a carried midtone. Without this guard
    // ListenToMessage would write that passing value into the middle field.
    StStopListening quiet(this);
    if (mHistControl) {
        mHistControl->SetShadow(uint8_t(mBlack[ch]), true);
        mHistControl->SetHighlight(uint8_t(mWhite[ch]), true);
        // Must come last: setting the ends with true has just moved the midtone, and this puts the
        // stored one back. With updateRatio the ratio is relearned from the final ends, so points
        // 20, 90 and 220 give 200/70; otherwise the old ratio survives the rounding of the
        // midtone.
        mHistControl->SetMidtone(uint8_t(mMiddle[ch]), updateRatio);
        if (mHistControl->IsVisible() && mHistControl->GetMacWindow())
            mHistControl->Draw(nullptr);
    }
    const std::pair<PaneIDT, uint32_t> fields[] = {
        {kBlackField, mBlack[ch]}, {kMiddleField, mMiddle[ch]}, {kWhiteField, mWhite[ch]}};
    for (const auto& [id, value] : fields) {
        // The number goes into the field's text and also into its user constant.
        SetFieldNumber(id, long(value));
        if (LPane* field = FindPaneByID(id))
            field->SetUserCon(SInt32(value));
    }
    SetQuietly(kBlackArrows, SInt32(mBlack[ch]));
    SetQuietly(kMiddleArrows, SInt32(mMiddle[ch]));
    SetQuietly(kWhiteArrows, SInt32(mWhite[ch]));
}

// --- Controls ---------------------------------------------------------------------------------

void CHistWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    CToneWindow::ListenToMessage(inMessage, ioParam);
    switch (inMessage) {
    case CHistControl::msg_ShadowChanged:
    case CHistControl::msg_MidtoneChanged:
    case CHistControl::msg_HighlightChanged:
        // Drag steps carry a pointer to an 8-bit level, whereas the arrows below carry a pointer
        // to an SInt32, so the casts must not be exchanged.
        if (ioParam)
            OnHistValueChanged(inMessage, *static_cast<uint8_t*>(ioParam));
        break;
    case CHistControl::msg_DragEnded:
        OnHistChanged();
        break;
    case kBlackDropper:
    case kMiddleDropper:
    case kWhiteDropper:
    case kGrayDropper:
        OnDropperButton(inMessage, ioParam);
        break;
    case kBlackArrows:
    case kMiddleArrows:
    case kWhiteArrows:
        if (ioParam)
            OnLevelArrow(inMessage, *static_cast<SInt32*>(ioParam));
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(ioParam);
        break;
    default:
        break;
    }
}

// The arrows beside the fields step their point by one; a step the gaps refuse is not taken.
void CHistWindow::OnLevelArrow(MessageT arrows, SInt32 value) {
    const EPoint which = arrows == kBlackArrows    ? kBlack
                         : arrows == kMiddleArrows ? kMiddle
                                                   : kWhite;
    const uint32_t level = uint32_t(std::clamp<SInt32>(value, 0, 255));
    // The arrows have already stepped when this message arrives, so a refused step must be undone
    // on screen. With black at 0 and white at 10, stepping white down to 9 returns 10, and the
    // controls are refilled with 10.
    if (SetPoint(which, mActiveChannel, level, false, true) != level)
        UpdateBlackMiddleWhiteControls(mActiveChannel, false);
    if (auto* field = dynamic_cast<LCommander*>(FindPaneByID(which == kBlack    ? kBlackField
                                                             : which == kMiddle ? kMiddleField
                                                                                : kWhiteField)))
        LCommander::SwitchTarget(field);
}

// During a drag only the field's text follows the handle. The stored points and the curve wait for
// OnHistChanged at the end of the drag.
void CHistWindow::OnHistValueChanged(MessageT message, uint8_t value) {
    const PaneIDT field = message == CHistControl::msg_ShadowChanged    ? kBlackField
                          : message == CHistControl::msg_MidtoneChanged ? kMiddleField
                                                                        : kWhiteField;
    SetFieldNumber(field, value);
}

// All three levels are read, whichever handle was dragged, because an end handle may have moved
// the midtone as well. The strip has already enforced the gaps, so SetPoint is not needed.
void CHistWindow::OnHistChanged() {
    if (!mHistControl)
        return;
    const short ch = mActiveChannel;
    mBlack[ch] = mHistControl->GetShadow();
    mMiddle[ch] = mHistControl->GetMidtone();
    mWhite[ch] = mHistControl->GetHighlight();
    uint8_t table[256];
    UImage::CurveFromBlackMiddleWhite(table, mBlack[ch], mMiddle[ch], mWhite[ch], mGrayBalance,
                                      nullptr);
    if (CGammaView* view = View())
        view->SetCurve(ch, table, true);
    if (mAdvTone)
        mAdvTone->OnCalcToneCurve(true);
}

// The answer goes back to the field through record->result: true means that the text was refused
// and the old number restored. Fields other than the three level fields leave the record
// untouched.
void CHistWindow::OnConfirmDescriptor(void* confirmation) {
    auto* record = static_cast<SFVEditConfirm*>(confirmation);
    if (!record || !record->field)
        return;
    switch (record->field->GetPaneID()) {
    case kBlackField:
        record->result = OnBlackEdit(record->interactive);
        break;
    case kMiddleField:
        record->result = OnMiddleEdit(record->interactive);
        break;
    case kWhiteField:
        record->result = OnWhiteEdit(record->interactive);
        break;
    default:
        break;
    }
}

bool CHistWindow::OnBlackEdit(bool showError) {
    return OnEdit(kBlack, showError);
}

bool CHistWindow::OnMiddleEdit(bool showError) {
    return OnEdit(kMiddle, showError);
}

bool CHistWindow::OnWhiteEdit(bool showError) {
    return OnEdit(kWhite, showError);
}

bool CHistWindow::OnEdit(EPoint which, bool showError) {
    const short ch = mActiveChannel;
    const PaneIDT id = which == kBlack    ? kBlackField
                       : which == kMiddle ? kMiddleField
                                          : kWhiteField;
    const uint32_t current = which == kBlack    ? mBlack[ch]
                             : which == kMiddle ? mMiddle[ch]
                                                : mWhite[ch];
    const std::string text = FieldText(FindPaneByID(id));
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    const long black = long(mBlack[ch]), white = long(mWhite[ch]);
    // The whole text must be a number, so "12a" is refused. An empty text needs its own test,
    // because strtol stops at its terminator and would pass it as 0. Numbers too large for a long
    // come back as the limits of the type and fail the range tests below.
    bool accepted = !text.empty() && end && *end == '\0';
    if (accepted) {
        switch (which) {
        case kBlack:
            accepted = n >= 0 && n <= white - CHistControl::kEndGap;
            break;
        case kMiddle:
            // With black at 20 and white at 200, the middle field takes 25 to 195.
            accepted = n >= black + CHistControl::kMidGap && n <= white - CHistControl::kMidGap;
            break;
        case kWhite:
            accepted = n >= black + CHistControl::kEndGap && n <= 255;
            break;
        }
    }
    if (!accepted) {
        if (showError)
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        SetFieldNumber(id, long(current));
        return true;
    }
    // An unchanged value is only rewritten, which turns "007" into "7" without a new curve. Any
    // other value has passed the same gaps that SetPoint checks, so its result needs no test.
    if (uint32_t(n) == current)
        SetFieldNumber(id, n);
    else
        SetPoint(which, ch, uint32_t(n), which == kMiddle, true);
    return false;
}

// --- Eyedroppers ------------------------------------------------------------------------------

bool CHistWindow::DropperOn(PaneIDT button) {
    LPane* pane = FindPaneByID(button);
    return pane && pane->GetValue() != 0;
}

void CHistWindow::DroppersOff() {
    for (PaneIDT id : {kBlackDropper, kMiddleDropper, kWhiteDropper, kGrayDropper})
        if (LPane* pane = FindPaneByID(id); pane && pane->GetValue() != 0) {
            SetQuietly(id, 0);
            pane->Refresh();
        }
}

// The eyedropper buttons work as one group of toggles: a click turns its button on (and the
// others off) or, when it was on, off again.
void CHistWindow::OnDropperButton(PaneIDT button, void*) {
    LPane* pane = FindPaneByID(button);
    if (!pane)
        return;
    // Read before DroppersOff, which clears this button together with the others.
    const bool turnOn = pane->GetValue() == 0;
    DroppersOff();
    if (!turnOn) {
        HideSelfControll();
        return;
    }
    SetQuietly(button, 1);
    pane->Refresh();
    const EToneViewState state = button == kBlackDropper    ? kViewStateBlackPoint
                             : button == kMiddleDropper ? kViewStateMiddlePoint
                             : button == kWhiteDropper  ? kViewStateWhitePoint
                                                        : kViewStateGrayPoint;
    if (mAdvTone)
        mAdvTone->SetViewState(state);
}

// Leaves picking and gives the target view the state it had before the eyedropper. A state that is
// not an eyedropper is kept, so calling this with no eyedropper active does no harm to crop or
// other modes. Without a target view the state becomes crop.
void CHistWindow::HideSelfControll() {
    DroppersOff();
    if (!mAdvTone)
        return;
    CToneTargetView* view = mAdvTone->GetTargetImageView();
    uint32_t state = kViewStateCrop;
    if (view) {
        const uint32_t current = mAdvTone->GetViewState();
        state = IsEyedropper(current) ? view->GetBeforeState() : current;
    }
    mAdvTone->SetViewState(EToneViewState(state));
}

// The type behind param depends on the message: a Point while the pointer moves, a rectangle of
// doubles once something is picked. A null point is passed on, since it means that the readouts
// are to be cleared.
void CHistWindow::ImageViewMessage(MessageT message, const void* param) {
    if (message == msg_PointColor)
        OnPointChanging(static_cast<const Point*>(param));
    else if (message == msg_PointSelected && param)
        OnPointSelected(*static_cast<const TRect<double>*>(param));
}

void CHistWindow::OnPointChanging(const Point* point) {
    const PaneIDT readouts[] = {kGrayValue, kRedValue, kGreenValue, kBlueValue};
    CToneTargetView* view = mMainUI ? mMainUI->GetPointedImageView() : nullptr;
    CImage* image = view ? view->GetImage() : nullptr;
    // Clearing comes before the eyedropper test, so old readings also vanish after the eyedropper
    // has been left.
    if (!point || !image) {
        const unsigned char empty[1] = {0};
        for (PaneIDT id : readouts)
            SetFieldText(id, empty);
        return;
    }
    if (!mAdvTone || !IsEyedropper(mAdvTone->GetViewState()))
        return;
    const Rect& bounds = image->GetBounds();
    const long x = point->h - bounds.left, y = point->v - bounds.top;
    // Points left of or above the image must stop here, because the unsigned casts below would
    // turn them into huge coordinates.
    if (x < 0 || y < 0)
        return;
    const unsigned long pixel = image->GetPixel(uint32_t(x), uint32_t(y), 1, 1);
    if (IsColourMode()) {
        SetFieldNumber(kRedValue, long(Red(pixel)));
        SetFieldNumber(kGreenValue, long(Green(pixel)));
        SetFieldNumber(kBlueValue, long(Blue(pixel)));
    } else {
        SetFieldNumber(kGrayValue, long(Red(pixel)));
    }
}

void CHistWindow::OnPointSelected(const TRect<double>& picked) {
    if (!mAdvTone)
        return;
    CToneTargetView* view = mAdvTone->GetTargetImageView();
    CImage* image = view ? view->GetImage() : nullptr;
    const uint32_t state = mAdvTone->GetViewState();
    if (!image || !IsEyedropper(state))
        return;
    mAdvTone->SetTargetImage(nullptr, view);
    const Rect& bounds = image->GetBounds();
    TRect<double> r = picked;
    // The picked area is moved to the image's own origin, then cut to whole pixels. A click
    // without a drag has no width or height and still reads one pixel.
    r.OffsetRect(-double(bounds.left), -double(bounds.top));
    const long width = std::max(1L, long(std::trunc(r.Width())));
    const long height = std::max(1L, long(std::trunc(r.Height())));
    const long left = std::max(0L, long(std::trunc(r.left)));
    const long top = std::max(0L, long(std::trunc(r.top)));
    const unsigned long colour =
        image->GetPixel(uint32_t(left), uint32_t(top), uint32_t(width), uint32_t(height));

    if (state == kViewStateGrayPoint) {
        // The gray balance is shared by the colour channels rather than kept per channel, so the
        // pick is followed by a request to recompute curves instead of a call to SetPoint.
        mGrayBalance[0] = 0;
        mGrayBalance[1] = Red(colour);
        mGrayBalance[2] = Green(colour);
        mGrayBalance[3] = Blue(colour);
        mAdvTone->OnCalcToneCurve(true);
        CMessageSender::GetCurrentSender()->SendMessage(nullptr, kMsgHistRecomputeAll, 0, 0);
    } else {
        const bool blackOn = DropperOn(kBlackDropper);
        const bool whiteOn = DropperOn(kWhiteDropper);
        const bool middleOn = DropperOn(kMiddleDropper);
        uint32_t level[4] = {};
        short first = 0, last = 0;
        if (IsColourMode()) {
            // The master channel gets a fixed end or centre level and the colour channels their
            // part of the pick. If the white eyedropper reads 240, 230 and 210 while channel 0 is
            // active, the white points become 255, 240, 230 and 210; with green active only its
            // white point becomes 230. In gray mode the loop runs for channel 0 alone.
            level[0] = blackOn ? 0 : whiteOn ? 255 : 128;
            level[1] = Red(colour);
            level[2] = Green(colour);
            level[3] = Blue(colour);
            first = mActiveChannel == 0 ? 0 : mActiveChannel;
            last = mActiveChannel == 0 ? 3 : mActiveChannel;
        } else {
            level[0] = Red(colour);
        }
        for (short ch = first; ch <= last; ++ch) {
            if (mHistControl) {
                // SetPoint works on what the strip holds, so each channel's points are loaded
                // first. With false throughout, they go in exactly as stored, nothing is broadcast
                // and the midtone ratio stays as it was.
                mHistControl->SetShadow(uint8_t(mBlack[ch]), false);
                mHistControl->SetHighlight(uint8_t(mWhite[ch]), false);
                mHistControl->SetMidtone(uint8_t(mMiddle[ch]), false);
            }
            const bool now = ch == mActiveChannel;
            const std::pair<bool, EPoint> steps[] = {
                {blackOn, kBlack}, {whiteOn, kWhite}, {middleOn, kMiddle}};
            for (const auto& [on, which] : steps) {
                if (!on)
                    continue;
                const uint32_t result = SetPoint(which, ch, level[ch], false, now);
                // A refused level is tried again at the nearest allowed one: with black at 0, a
                // white pick of 5 becomes 10.
                if (result != level[ch])
                    SetPoint(which, ch, result, false, now);
            }
        }
        // The loop may have left another channel in the strip, so the active one is put back. The
        // ratio is relearned only if the middle point was picked.
        UpdateBlackMiddleWhiteControls(mActiveChannel, middleOn);
    }
    mAdvTone->SetViewState(EToneViewState(view->GetBeforeState()));
    DroppersOff();
}

// --- Channels, reset, records -----------------------------------------------------------------

void CHistWindow::OnChannel(long value) {
    // The popup counts from 1, so its item 2 is channel 1, red.
    if (value < 1 || value > 4)
        return;
    mActiveChannel = short(value - 1);
    ShowActiveChannel(View(), mActiveChannel);
    // The strip has a single midtone ratio for all channels. It must be relearned here, or moving
    // an end would place the new channel's midtone by the previous channel's ratio.
    UpdateBlackMiddleWhiteControls(mActiveChannel, true);
}

void CHistWindow::RecomputeCurve() {
    if (mActiveChannel == 0) {
        SetBlackMiddleWhitePoint(0, mBlack[0], mMiddle[0], mWhite[0], mGrayBalance, true, true);
        return;
    }
    // The other colour channels are computed first without drawing. The active one comes last and
    // draws, so mAdvTone is told once, with all three colour curves ready.
    for (short ch = 1; ch < 4; ++ch)
        if (ch != mActiveChannel)
            SetBlackMiddleWhitePoint(ch, mBlack[ch], mMiddle[ch], mWhite[ch], mGrayBalance, true,
                                     false);
    const short ch = mActiveChannel;
    SetBlackMiddleWhitePoint(ch, mBlack[ch], mMiddle[ch], mWhite[ch], mGrayBalance, true, true);
}

void CHistWindow::OnReset() {
    mActiveChannel = 0;
    // Counting down makes channel 0 the last one, and only it draws and notifies mAdvTone, after
    // the other curves have been reset.
    for (short ch = 3; ch >= 0; --ch)
        SetBlackMiddleWhitePoint(ch, 0, 128, 255, kNeutralBalance, true, ch == 0);
    SetQuietly(kChannelPopup, 1);
    OnChannel(1);
    if (mAdvTone && IsEyedropper(mAdvTone->GetViewState()))
        HideSelfControll();
    UpdateNow();
}

void CHistWindow::LoadRecord(const SToneInfo& info, bool restoreChannel) {
    // A channel number of 4 or more would index past the arrays, so the current channel is kept.
    if (restoreChannel && info.levelsChannel < 4)
        mActiveChannel = short(info.levelsChannel);
    uint32_t balance[4];
    for (int ch = 0; ch < 4; ++ch) {
        mBlack[ch] = uint32_t(info.black[ch]);
        mMiddle[ch] = uint32_t(info.middle[ch]);
        mWhite[ch] = uint32_t(info.white[ch]);
        // The balance is collected in full before the second loop because each
        // SetBlackMiddleWhitePoint call there copies all four values into mGrayBalance.
        balance[ch] = uint32_t(info.grayBalance[ch]);
    }
    for (short ch = 0; ch < 4; ++ch)
        SetBlackMiddleWhitePoint(ch, mBlack[ch], mMiddle[ch], mWhite[ch], balance, true, true);
    UpdateBlackMiddleWhiteControls(mActiveChannel, true);
    if (restoreChannel)
        if (LPane* popup = FindPaneByID(kChannelPopup);
            popup && popup->GetValue() != mActiveChannel + 1)
            popup->SetValue(mActiveChannel + 1);
}

void CHistWindow::ChangeToneMode(bool colour) {
    if (ColourMode() == kBlackWhiteMode)
        Hide();
    ShowColourOrGrayPart(colour);
    CToneWindow::ChangeToneMode(colour);
}

void CHistWindow::ShowSelf() {
    CToneWindow::ShowSelf();
    // The histogram is calculated after a delay rather than while the window is being shown.
    PostOnce(kMsgCalcHistogram, kHistogramDelayTicks);
}

void CHistWindow::HideSelf() {
    CToneWindow::HideSelf();
    // Without this, the target view would stay in an eyedropper state while the window that owns
    // the buttons is hidden.
    HideSelfControll();
}

// --- Histogram --------------------------------------------------------------------------------

void CHistWindow::OnCalcHistogram() {
    Rect crop;
    // The crop is filled in only when ShownTargetCrop succeeds; otherwise the graph is left as it
    // is.
    if (ShownTargetCrop(crop))
        CalcHistogram(crop, false);
}

void CHistWindow::CalcHistogram(const Rect& rect, bool clearOnly) {
    ShowTargetHistograms(View(), rect, clearOnly, false);
}

void CHistWindow::HandleMessage(long message, unsigned long param1, unsigned long param2) {
    switch (message) {
    case kMsgCalcHistogram:
        OnCalcHistogram();
        break;
    case kMsgHistRecompute:
        CalcCurveFromBlackMiddleWhite(mActiveChannel, true);
        break;
    case kMsgHistRecomputeAll:
        RecomputeCurve();
        break;
    case kMsgResetHistogram:
        OnReset();
        break;
    case kMsgLeaveEyedropper:
        HideSelfControll();
        break;
    case kMsgHistogramRecalc:
        // A new histogram is posted only while the window is shown. In the other cases the old one
        // is cleared, and ShowSelf asks for a fresh one when the window appears again.
        if (param2 == 0 && IsShown() && param1)
            PostAfresh(kMsgCalcHistogram);
        else
            CalcHistogram(Rect{}, true);
        break;
    default:
        HandleSharedMessage(message, param1, param2);
        break;
    }
}

// Reports the stored points, so during a handle drag these are still the values from before the
// drag.
void CHistWindow::GetToneValues(SToneWindowValues& values) const {
    for (int ch = 0; ch < 4; ++ch) {
        values.black[ch] = int32_t(mBlack[ch]);
        values.middle[ch] = int32_t(mMiddle[ch]);
        values.white[ch] = int32_t(mWhite[ch]);
        values.grayBalance[ch] = int32_t(mGrayBalance[ch]);
    }
}
