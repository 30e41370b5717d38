/*
 * Lets the user set the black and white threshold by slider, arrows or text field, and shows it
 * over the image's histogram. The threshold capability is the shared state: input is written there
 * first, and the controls and the deferred apply message read it back from there. Applying passes
 * the value to the target image and redraws it. The histogram runs on its own path, requested when
 * the window is shown or by a recalculation message and computed when the posted message arrives.
 */
#include "ui/tone/windows/CHalftoneWindow.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/BusMessages.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CCapRange.h"
#include "core/twain/UTwHelper.h"
#include "pipeline/image/CImage.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/CGammaView.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr PaneIDT kSlider = 'HtSS';
constexpr PaneIDT kField = 'bwEd';
constexpr PaneIDT kArrows = 'bwAr';

const SBalloonTip kTips[] = {{'Rset', 16105, 1},
                             {'Clse', 16105, 4},
                             {'bwEd', 16105, 2},
                             {'bwAr', 16105, 2},
                             {'HtSS', 16105, 3}};

// A fixed-point word of the capability as a whole number: fractions dropped, negative
// values 0.
long Whole(uint32_t word) {
    // The capability holds the fixed-point number as a plain 32-bit word, so its bytes are copied
    // rather than its value converted. A word for 127.9 gives 127.
    TW_FIX32 x;
    std::memcpy(&x, &word, sizeof x);
    const float f = UTwHelper::Fix32ToFloat(x);
    return f <= 0 ? 0 : long(f);
}

uint32_t Word(long value) {
    const TW_FIX32 x = UTwHelper::FloatToFix32(float(value));
    uint32_t word;
    std::memcpy(&word, &x, sizeof word);
    return word;
}

} // namespace

CHalftoneWindow::CHalftoneWindow(LStream* inStream) : CToneWindow(inStream) {}

CHalftoneWindow::~CHalftoneWindow() = default;

void CHalftoneWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    UIcons::SetIcon(this, 'whtI', 30010);
    UIcons::SetIcon(this, 'blaI', 30020);
    mSlider = dynamic_cast<CFVSlider*>(FindPaneByID(kSlider));
    mEdit = FindPaneByID(kField);
}

CGammaView* CHalftoneWindow::View() const {
    return FindGammaView(kHistogramView);
}

long CHalftoneWindow::GetThreshold() const {
    // Without the capability the threshold reads as 0, whatever was last passed to SetThreshold.
    return mThresholdCap ? Whole(mThresholdCap->GetCurrentValue()) : 0;
}

void CHalftoneWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
    // Without the threshold setting the window shows 0 rather than keeping the page from opening.
    mThresholdCap = CCapMgr::GetCapability(ICAP_THRESHOLD, false);
    const long value = GetThreshold();
    if (mSlider)
        mSlider->SetValue(value);
    SetFieldNumber(kField, value);
    if (CGammaView* view = View()) {
        view->SetThreshold(value, true);
        if (view->IsVisible() && view->GetMacWindow())
            view->Draw(nullptr);
    }
}

// The value goes into the capability before the message is posted, because the message carries
// none and its handler asks GetThreshold. Several quick changes thus end with the latest value
// applied.
void CHalftoneWindow::SetThreshold(long value, bool now) {
    if (mThresholdCap)
        mThresholdCap->SetCurrentValue(Word(value));
    if (now)
        ApplyThreshold(value);
    else
        PostOnce(kMsgHalftoneApply);
}

void CHalftoneWindow::ApplyThreshold(long value) {
    if (mThresholdCap)
        mThresholdCap->SetCurrentValue(Word(value));
    CToneTargetView* view = mAdvTone ? mAdvTone->GetTargetImageView() : nullptr;
    // The image takes the threshold before the refresh, so the redraw shows the new value. Without
    // an owner, view or image only the controls are updated.
    if (CImage* image = view ? view->GetImage() : nullptr) {
        image->SetThreshold(uint32_t(value), true);
        if (mMainUI)
            mMainUI->RefreshImage(view);
    }
    UpdateThresholdControls();
}

void CHalftoneWindow::UpdateThresholdControls() {
    StStopListening quiet(this);
    // The value is read back from the capability rather than passed in, so slider, arrows, field
    // and curve view agree on what is stored.
    const long value = GetThreshold();
    if (mSlider)
        mSlider->SetValue(value);
    if (CGammaView* view = View()) {
        view->SetThreshold(value, true);
        if (view->IsVisible() && view->GetMacWindow())
            view->Draw(nullptr);
    }
    SetQuietly(kArrows, value);
    SetFieldNumber(kField, value);
}

void CHalftoneWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    CToneWindow::ListenToMessage(inMessage, ioParam);
    switch (inMessage) {
    case kSlider:
        OnThreshold();
        break;
    case kArrows:
        if (ioParam)
            OnBlackWhiteArrow(*static_cast<SInt32*>(ioParam));
        break;
    case CFVEditText::msg_Confirm: {
        auto* record = static_cast<SFVEditConfirm*>(ioParam);
        // Confirm messages from other fields are passed over, and their result is left untouched.
        if (record && record->field && record->field->GetPaneID() == kField)
            record->result = OnConfirmThreshold(record->interactive);
        break;
    }
    default:
        break;
    }
}

void CHalftoneWindow::OnThreshold() {
    if (!mSlider)
        return;
    SetThreshold(mSlider->GetValue(), false);
    // The controls follow the slider at once, while the image waits for the posted message.
    UpdateThresholdControls();
}

void CHalftoneWindow::OnBlackWhiteArrow(long value) {
    // The arrows deliver the new value itself, not a direction, which is why
    // UpdateThresholdControls keeps their value in step.
    SetThreshold(value, false);
    if (auto* field = dynamic_cast<LCommander*>(mEdit))
        LCommander::SwitchTarget(field);
    UpdateThresholdControls();
    UpdateNow();
}

bool CHalftoneWindow::OnConfirmThreshold(bool showError) {
    const std::string text = FieldText(mEdit);
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    auto* range = dynamic_cast<CCapRange*>(mThresholdCap);
    // A capability that is not a range, or is absent, gets the limits 0 to 255.
    const long maximum = range ? Whole(range->GetMaxValue()) : 255;
    const long minimum = range ? Whole(range->GetMinValue()) : 0;
    // The whole text must be a number: "12a" stops at the a and is refused. Empty text needs its
    // own test, because there the end pointer already stands on the terminator.
    const bool number = !text.empty() && end && *end == '\0';
    // A negative entry read as unsigned lies above every maximum.
    if (!number || n < 0 || n > maximum || n < minimum) {
        if (showError)
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        // A refused entry is replaced by the stored threshold, and true reports the refusal.
        SetFieldNumber(kField, GetThreshold());
        return true;
    }
    SetThreshold(n, false);
    return false;
}

void CHalftoneWindow::OnReset() {
    const long value = mThresholdCap ? Whole(mThresholdCap->GetDefaultValue()) : 0;
    // A reset applies at once instead of posting, so the image has the default value before the
    // call returns.
    SetThreshold(value, true);
    UpdateThresholdControls();
}

void CHalftoneWindow::ShowSelf() {
    CToneWindow::ShowSelf();
    // The histogram is posted with a delay instead of being computed while the window is being
    // shown.
    PostOnce(kMsgCalcHalftoneHistogram, kHistogramDelayTicks);
}

void CHalftoneWindow::OnCalcThresholdHistogram() {
    // The state is checked when the message arrives, since the window may have been hidden or the
    // colour mode changed after it was posted.
    if (!IsShown() || ColourMode() != kBlackWhiteMode || !mAdvTone)
        return;
    CToneTargetView* view = mAdvTone->GetTargetImageView();
    if (!view)
        return;
    CalcThresholdHistogram(Rect(view->GetCropRect()), false);
}

void CHalftoneWindow::CalcThresholdHistogram(const Rect& rect, bool clearOnly) {
    if (!IsShown() || ColourMode() != kBlackWhiteMode || !mAdvTone)
        return;
    CToneTargetView* view = mAdvTone->GetTargetImageView();
    if (!view)
        return;
    // The tables start at zero, so with clearOnly set or no image the view receives an empty
    // histogram.
    uint32_t master[256] = {}, red[256] = {}, green[256] = {}, blue[256] = {};
    CImage* image = view->GetImage();
    if (image && !clearOnly) {
        const Rect& bounds = image->GetBounds();
        // An empty rectangle stands for the whole image. The area is then counted from the image's
        // own corner: with bounds starting at 10, a left edge of 30 becomes 20.
        Rect area = EmptyRect(&rect) ? bounds : rect;
        OffsetRect(&area, short(-bounds.left), short(-bounds.top));
        image->GetHistogram(area, master, red, green, blue);
    }
    if (CGammaView* gamma = View()) {
        // Only the master counts are shown; the three colour tables are filled because
        // GetHistogram takes all four.
        gamma->SetHistogram(0, master, false);
        gamma->Refresh();
    }
}

void CHalftoneWindow::HandleMessage(long message, unsigned long param1, unsigned long param2) {
    switch (message) {
    case kMsgResetThreshold:
        OnReset();
        break;
    case kMsgShowThreshold:
        Show();
        break;
    case kMsgHideThreshold:
        Hide();
        break;
    case kMsgThresholdRecalc:
        // A new histogram needs param1 set, param2 zero and the window shown. Otherwise the bars
        // are cleared, which does nothing while the window is hidden.
        if (param2 == 0 && IsShown() && param1)
            PostAfresh(kMsgCalcHalftoneHistogram);
        else
            CalcThresholdHistogram(Rect{}, true);
        break;
    case kMsgCalcHalftoneHistogram:
        OnCalcThresholdHistogram();
        break;
    case kMsgHalftoneApply:
        // The stored threshold is read at this point, so changes made after the posting are
        // included.
        ApplyThreshold(GetThreshold());
        break;
    default:
        break;
    }
}
