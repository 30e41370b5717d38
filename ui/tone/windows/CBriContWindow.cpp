/*
 * Keeps a brightness and a contrast for each channel and holds the sliders, arrows, fields and
 * curve in step with them. Edits, resets and loaded records all go through SetBrightnessContrast,
 * which stores the pair and then computes the curve at once or posts a recompute. Callers that
 * change the active channel's values follow it with UpdateBCControls, which copies the stored
 * values back to the controls. Only the fields show values relative to 128; everything else uses
 * the stored scale.
 */
#include "ui/tone/windows/CBriContWindow.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/BusMessages.h"
#include "pipeline/imageops/UImage.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CFVSlider.h"

#include <cstdlib>
#include <string>

namespace {

constexpr PaneIDT kBrightnessSlider = 'TnBr';
constexpr PaneIDT kContrastSlider = 'TnCo';
constexpr PaneIDT kBrightnessField = 'TnBe';
constexpr PaneIDT kContrastField = 'TnCe';
constexpr PaneIDT kBrightnessArrows = 'arBe';
constexpr PaneIDT kContrastArrows = 'arCe';
constexpr MessageT kBrightnessArrowMsg = 'ArBr';
constexpr MessageT kContrastArrowMsg = 'ArCr';
constexpr PaneIDT kCurveView = 'TnV1';
constexpr int32_t kNeutral = 128;
// Typed numbers from -127 to 127 become stored values 1 to 255.
constexpr int32_t kFieldLimit = 127;

const SBalloonTip kTips[] = {
    {'vExp', 16104, 24}, {'Rset', 16104, 25}, {'Clse', 16104, 26}, {'Chnl', 16104, 6},
    {'TnCo', 16104, 8},  {'TnBr', 16104, 9},  {'TnCe', 16104, 8},  {'TnBe', 16104, 9},
    {'arCe', 16104, 8},  {'arBe', 16104, 9},
};

} // namespace

CBriContWindow::CBriContWindow(LStream* inStream)
    : CChannelCurveWindow(inStream, kCurveView, kMsgBriContRecompute, kMsgResetBriCont) {}

CBriContWindow::~CBriContWindow() = default;

void CBriContWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    UIcons::SetIcon(this, 'bdLi', 30001);
    UIcons::SetIcon(this, 'bhLi', 30000);
    UIcons::SetIcon(this, 'cdLi', 30003);
    UIcons::SetIcon(this, 'chLi', 30002);
    // Either pointer is null if the layout has no such slider, hence the tests before each use.
    mBrightnessSlider = dynamic_cast<CFVSlider*>(FindPaneByID(kBrightnessSlider));
    mContrastSlider = dynamic_cast<CFVSlider*>(FindPaneByID(kContrastSlider));
    OnExpandView(0);
}

void CBriContWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
    SetBrightnessContrast(mActiveChannel, mBrightness[mActiveChannel], mContrast[mActiveChannel],
                          true, true);
    UpdateBCControls(mActiveChannel);
}

// Both values are stored before anything is computed, because the curve is made from the arrays.
// The posted message carries neither channel nor recalc, so those arguments matter only when now
// is true.
void CBriContWindow::SetBrightnessContrast(short channel, unsigned long brightness,
                                           unsigned long contrast, bool now, bool recalc) {
    mBrightness[channel] = int32_t(brightness);
    mContrast[channel] = int32_t(contrast);
    if (now)
        CalcCurveFromBC(channel, recalc);
    else
        PostOnce(kMsgBriContRecompute);
}

// Makes a 256-entry table from the channel's stored pair; ShowCurve in the base class takes it
// from there.
void CBriContWindow::CalcCurveFromBC(short channel, bool recalc) {
    uint8_t curve[256];
    UImage::CurveFromBCG(curve, uint32_t(mBrightness[channel]), uint32_t(mContrast[channel]), 1.0,
                         nullptr);
    ShowCurve(channel, curve, recalc);
}

void CBriContWindow::UpdateBCControls(short channel) {
    // Without this, setting the first slider could call OnBrightnessContrast while the second
    // still shows its old value. With 140 and 150 stored and the contrast slider at 128, the 150
    // would be overwritten by 128.
    StStopListening quiet(this);
    if (mBrightnessSlider)
        mBrightnessSlider->SetValue(mBrightness[channel]);
    if (mContrastSlider)
        mContrastSlider->SetValue(mContrast[channel]);
    SetQuietly(kBrightnessArrows, mBrightness[channel]);
    SetQuietly(kContrastArrows, mContrast[channel]);
    // A stored 168 is shown as 40, and 128 as 0.
    SetFieldNumber(kBrightnessField, mBrightness[channel] - kNeutral);
    SetFieldNumber(kContrastField, mContrast[channel] - kNeutral);
}

void CBriContWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    CToneWindow::ListenToMessage(inMessage, ioParam);
    switch (inMessage) {
    case kBrightnessSlider:
    case kContrastSlider:
        OnBrightnessContrast();
        break;
    case kBrightnessArrowMsg:
        // The arrows pass their new value by pointer; a message without one is ignored.
        if (ioParam)
            OnBrightnessArrow(uint32_t(*static_cast<SInt32*>(ioParam)));
        break;
    case kContrastArrowMsg:
        if (ioParam)
            OnContrastArrow(uint32_t(*static_cast<SInt32*>(ioParam)));
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(ioParam);
        break;
    default:
        break;
    }
}

void CBriContWindow::OnBrightnessContrast() {
    if (!mBrightnessSlider || !mContrastSlider)
        return;
    // Both sliders are read whichever one moved, since the values are stored as a pair. The curve
    // is posted, while the fields and arrows follow at once.
    SetBrightnessContrast(mActiveChannel, uint32_t(mBrightnessSlider->GetValue()),
                          uint32_t(mContrastSlider->GetValue()), false, true);
    UpdateBCControls(mActiveChannel);
}

void CBriContWindow::OnConfirmDescriptor(void* confirmation) {
    auto* record = static_cast<SFVEditConfirm*>(confirmation);
    if (!record || !record->field)
        return;
    const PaneIDT id = record->field->GetPaneID();
    // The answer goes back to the field through the record: true means the text was refused. For
    // any other field the result is left untouched.
    if (id == kBrightnessField)
        record->result = OnBrightnessEdit(record->interactive);
    else if (id == kContrastField)
        record->result = OnContrastEdit(record->interactive);
}

bool CBriContWindow::OnBrightnessEdit(bool showError) {
    return OnEdit(kBrightnessField, true, showError);
}

bool CBriContWindow::OnContrastEdit(bool showError) {
    return OnEdit(kContrastField, false, showError);
}

// Returns true when the text is refused and false when it is accepted. Typing 40 stores 168 for
// the active channel and leaves its other value alone.
bool CBriContWindow::OnEdit(PaneIDT fieldID, bool brightness, bool showError) {
    LPane* field = FindPaneByID(fieldID);
    const int32_t current = brightness ? mBrightness[mActiveChannel] : mContrast[mActiveChannel];
    const std::string text = FieldText(field);
    char* end = nullptr;
    const long n = std::strtol(text.c_str(), &end, 10);
    // The whole text must be a number, so "12a" fails. Empty text needs its own test, because
    // strtol would stop at the terminator and yield 0.
    const bool number = !text.empty() && end && *end == '\0';
    if (!number || n < -kFieldLimit || n > kFieldLimit) {
        if (showError)
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        // A refused entry is replaced by the value still in force, whether or not a message was
        // shown.
        SetFieldNumber(fieldID, current - kNeutral);
        return true;
    }
    // An unchanged value is only rewritten in plain form, "007" becoming "7", and no curve is
    // recomputed.
    if (n == current - kNeutral) {
        SetFieldNumber(fieldID, n);
    } else {
        if (brightness)
            SetBrightnessContrast(mActiveChannel, uint32_t(n + kNeutral),
                                  uint32_t(mContrast[mActiveChannel]), false, true);
        else
            SetBrightnessContrast(mActiveChannel, uint32_t(mBrightness[mActiveChannel]),
                                  uint32_t(n + kNeutral), false, true);
        UpdateBCControls(mActiveChannel);
    }
    // With the text selected, the next typing replaces it.
    if (auto* edit = dynamic_cast<LEditText*>(field))
        edit->SelectAll();
    UpdateNow();
    return false;
}

void CBriContWindow::OnBrightnessArrow(unsigned long value) {
    // The arrows work on the stored scale, as UpdateBCControls sets them, so no 128 is added here.
    SetBrightnessContrast(mActiveChannel, value, uint32_t(mContrast[mActiveChannel]), false, true);
    if (auto* field = dynamic_cast<LCommander*>(FindPaneByID(kBrightnessField)))
        LCommander::SwitchTarget(field);
    UpdateBCControls(mActiveChannel);
}

void CBriContWindow::OnContrastArrow(unsigned long value) {
    SetBrightnessContrast(mActiveChannel, uint32_t(mBrightness[mActiveChannel]), value, false,
                          true);
    if (auto* field = dynamic_cast<LCommander*>(FindPaneByID(kContrastField)))
        LCommander::SwitchTarget(field);
    UpdateBCControls(mActiveChannel);
}

void CBriContWindow::ApplyChannel(short channel, bool recalc) {
    // Stores the channel's own values again, purely to have its curve rebuilt at once.
    SetBrightnessContrast(channel, uint32_t(mBrightness[channel]), uint32_t(mContrast[channel]),
                          true, recalc);
}

void CBriContWindow::ResetChannel(short channel, bool recalc) {
    SetBrightnessContrast(channel, kNeutral, kNeutral, true, recalc);
}

void CBriContWindow::LoadRecord(const SToneInfo& info, bool restoreChannel) {
    // The channel is chosen first because the controls are later filled from it; a word above 3
    // keeps the current one.
    if (restoreChannel && info.briContChannel < 4)
        mActiveChannel = short(info.briContChannel);
    // All four channels are stored before the first curve is computed, so a reader of
    // GetToneValues during that step never sees a mix of old and new channels.
    for (short ch = 0; ch < 4; ++ch) {
        mBrightness[ch] = info.brightness[ch];
        mContrast[ch] = info.contrast[ch];
    }
    for (short ch = 0; ch < 4; ++ch)
        SetBrightnessContrast(ch, uint32_t(mBrightness[ch]), uint32_t(mContrast[ch]), true, true);
    UpdateBCControls(mActiveChannel);
    // The menu counts from 1, so channel 0 is item 1.
    if (restoreChannel)
        SetQuietly(kChannelPopup, mActiveChannel + 1);
}

void CBriContWindow::GetToneValues(SToneWindowValues& values) const {
    // Fills only this window's two settings and leaves the rest of the shared struct to the other
    // windows.
    for (int ch = 0; ch < 4; ++ch) {
        values.brightness[ch] = mBrightness[ch];
        values.contrast[ch] = mContrast[ch];
    }
}
