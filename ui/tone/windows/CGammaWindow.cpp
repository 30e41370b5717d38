/*
 * Keeps a gamma and its reciprocal for each of four channels in step with a slider, two text
 * fields and their arrows. Slider moves and accepted entries end in SetGamma, which rounds both
 * numbers and either builds the curve at once or posts the recompute message. Arrow clicks take a
 * detour: they write the new text into the field and confirm it, leaving the stored values to the
 * edit path. The curve is made from the gamma alone, and the reciprocal is held for the fields and
 * the saved values.
 */
#include "ui/tone/windows/CGammaWindow.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/BusMessages.h"
#include "core/support/NumberText.h"
#include "pipeline/imageops/UImage.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/UUIKeyFilters.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CFVSlider.h"

#include <cmath>

namespace {

constexpr PaneIDT kGammaSlider = 'TnGa';
constexpr PaneIDT kGammaField = 'TnMG';
constexpr PaneIDT kReciprocalField = 'TnFV';
constexpr PaneIDT kGammaArrows = 'ArMG';
constexpr PaneIDT kReciprocalArrows = 'ArFV';
constexpr MessageT kGammaArrowMsg = 'ArrM';
constexpr MessageT kReciprocalArrowMsg = 'ArrS';
constexpr PaneIDT kCurveView = 'TnV2';
constexpr double kStep = 0.01;

const SBalloonTip kTips[] = {
    {'vExp', 16104, 27}, {'Rset', 16104, 28}, {'Clse', 16104, 29},
    {'Chnl', 16104, 6},  {'TnGa', 16104, 13}, {'TnFV', 16104, 11},
    {'TnMG', 16104, 12}, {'ArMG', 16104, 12}, {'ArFV', 16104, 11},
};

// Two decimals, to the nearest: gamma 1.8 is held with reciprocal 0.56.
double Round2(double value) {
    return std::round(value * 100.0) / 100.0;
}

// The text of a value held to two decimals. The number text cuts its digits, so a value held
// as 0.5599999... is nudged past the cut first.
void TwoDecimals(double value, Str255 text) {
    DoubleToStr(value + 0.001, text, 2);
}

// The bounds apply to a gamma and to a reciprocal alike, since 1 / 0.1 is 10 and 1 / 10 is 0.1.
bool InRange(double g) {
    // Typed values are compared as they read; 10.001 is out, 10.00 in.
    return g >= CGammaWindow::kMinGamma - 1e-9 && g <= CGammaWindow::kMaxGamma + 1e-9;
}

} // namespace

CGammaWindow::CGammaWindow(LStream* inStream)
    : CChannelCurveWindow(inStream, kCurveView, kMsgGammaRecompute, kMsgResetGamma) {}

CGammaWindow::~CGammaWindow() = default;

void CGammaWindow::FinishCreateSelf() {
    CToneWindow::FinishCreateSelf();
    LinkToControls();
    UIcons::SetIcon(this, 'TCha', 20114);
    // A layout without the slider leaves this null, so each use tests it first.
    mGammaSlider = dynamic_cast<CFVSlider*>(FindPaneByID(kGammaSlider));
    for (PaneIDT id : {kGammaField, kReciprocalField})
        if (auto* field = dynamic_cast<LEditText*>(FindPaneByID(id)))
            field->SetKeyFilter(&UUIKeyFilters::DecimalField);
    OnExpandView(0);
}

SInt32 CGammaWindow::SliderValue(double gamma) {
    // Rounding matters because 0.29 * 100 comes out just below 29 in floating point, and a plain
    // cast would give 28.
    return SInt32(std::lround(gamma * 100.0));
}

void CGammaWindow::InitializeSelf() {
    MakeHelpTags(kTips, short(std::size(kTips)), this);
    SetGamma(mActiveChannel, mGamma[mActiveChannel], false, true, true);
    UpdateGammaControls(mActiveChannel);
}

void CGammaWindow::SetGamma(short channel, double value, bool isReciprocal, bool now, bool recalc) {
    // The value given is the one kept, and the other is derived from it before rounding. A gamma
    // of 1.8 gives the reciprocal 0.56, but a reciprocal of 0.56 gives the gamma 1.79, so which
    // side was entered matters. The value must not be zero.
    if (isReciprocal) {
        mGammaReciprocal[channel] = Round2(value);
        mGamma[channel] = Round2(1.0 / value);
    } else {
        mGamma[channel] = Round2(value);
        mGammaReciprocal[channel] = Round2(1.0 / value);
    }
    // The posted message carries neither channel nor recalc: its handler computes the active
    // channel with recalc on. A deferred call therefore suits the active channel only.
    if (now)
        CalcCurveFromGamma(channel, recalc);
    else
        PostOnce(kMsgGammaRecompute);
}

void CGammaWindow::CalcCurveFromGamma(short channel, bool recalc) {
    uint8_t curve[256];
    UImage::CurveFromBCG(curve, 128, 128, mGamma[channel], nullptr);
    ShowCurve(channel, curve, recalc);
}

void CGammaWindow::UpdateGammaControls(short channel) {
    // Listening is off while the controls are filled, so a broadcast they send meanwhile is not
    // taken for user input.
    StStopListening quiet(this);
    if (mGammaSlider)
        mGammaSlider->SetValue(SliderValue(mGamma[channel]));
    Str255 text;
    TwoDecimals(mGamma[channel], text);
    SetFieldText(kGammaField, text);
    TwoDecimals(mGammaReciprocal[channel], text);
    SetFieldText(kReciprocalField, text);
}

void CGammaWindow::ListenToMessage(MessageT inMessage, void* ioParam) {
    CToneWindow::ListenToMessage(inMessage, ioParam);
    switch (inMessage) {
    case kGammaSlider:
        OnGamma();
        break;
    case kGammaArrowMsg:
        if (ioParam)
            OnGammaMGArrow(*static_cast<SInt32*>(ioParam));
        break;
    case kReciprocalArrowMsg:
        if (ioParam)
            OnGammaFVArrow(*static_cast<SInt32*>(ioParam));
        break;
    case CFVEditText::msg_Confirm:
        OnConfirmDescriptor(ioParam);
        break;
    default:
        break;
    }
}

void CGammaWindow::OnGamma() {
    // A slider at zero or below is ignored, because SetGamma divides by the value. Position 180
    // stands for a gamma of 1.8.
    if (!mGammaSlider || mGammaSlider->GetValue() <= 0)
        return;
    SetGamma(mActiveChannel, mGammaSlider->GetValue() / 100.0, false, false, true);
    UpdateGammaControls(mActiveChannel);
}

void CGammaWindow::OnConfirmDescriptor(void* confirmation) {
    auto* record = static_cast<SFVEditConfirm*>(confirmation);
    if (!record || !record->field)
        return;
    const PaneIDT id = record->field->GetPaneID();
    // The result is true when the entry was refused and false when it was taken.
    if (id == kGammaField)
        record->result = OnGammaMGEdit(record->interactive);
    else if (id == kReciprocalField)
        record->result = OnGammaFVEdit(record->interactive);
}

bool CGammaWindow::OnGammaMGEdit(bool showError) {
    return OnEdit(kGammaField, false, showError);
}

bool CGammaWindow::OnGammaFVEdit(bool showError) {
    return OnEdit(kReciprocalField, true, showError);
}

bool CGammaWindow::OnEdit(PaneIDT fieldID, bool reciprocal, bool showError) {
    LPane* field = FindPaneByID(fieldID);
    const double held = reciprocal ? mGammaReciprocal[mActiveChannel] : mGamma[mActiveChannel];
    Str255 text;
    if (field)
        field->GetDescriptor(text);
    else
        text[0] = 0;
    // A missing field or empty text counts as 0, which is out of range, so the held value is shown
    // again.
    const double g = text[0] ? StrToDouble(text, 1) : 0.0;
    Str255 shown;
    if (!InRange(g)) {
        if (showError)
            ShowMessage(kValueRangeErr, nullptr, 0, 0);
        TwoDecimals(held, shown);
        SetFieldText(fieldID, shown);
        return true;
    }
    TwoDecimals(Round2(g), shown);
    SetFieldText(fieldID, shown);
    // Confirming an unchanged entry must not recompute: with gamma 1.8 held, confirming the
    // reciprocal 0.56 again would otherwise move the gamma to 1.79.
    if (Round2(g) != held) {
        SetGamma(mActiveChannel, g, reciprocal, false, true);
        UpdateGammaControls(mActiveChannel);
    }
    return false;
}

void CGammaWindow::OnGammaMGArrow(long direction) {
    OnArrow(kGammaField, kGammaArrows, false, direction);
}

void CGammaWindow::OnGammaFVArrow(long direction) {
    OnArrow(kReciprocalField, kReciprocalArrows, true, direction);
}

void CGammaWindow::OnArrow(PaneIDT fieldID, PaneIDT arrowsID, bool reciprocal, long direction) {
    CFVEditText* field = nullptr;
    {
        StStopListening quiet(this);
        field = dynamic_cast<CFVEditText*>(FindPaneByID(fieldID));
        if (field)
            LCommander::SwitchTarget(field);
        // The arrows go back to 0 because they report a direction, not a value.
        SetQuietly(arrowsID, 0);
    }
    const double held = reciprocal ? mGammaReciprocal[mActiveChannel] : mGamma[mActiveChannel];
    // A direction of 1 or more adds 0.01 and anything else subtracts it. A step from 10.00 to
    // 10.01 is dropped without a message.
    const double value = Round2(held + (direction >= 1 ? kStep : -kStep));
    if (!InRange(value) || !field)
        return;
    Str255 text;
    TwoDecimals(value, text);
    SetFieldText(fieldID, text);
    // Nothing has been stored up to here; OnEdit does that when the field's confirm message
    // arrives, with the same checks as for typed text.
    field->Confirm(false);
}

void CGammaWindow::ApplyChannel(short channel, bool recalc) {
    SetGamma(channel, mGamma[channel], false, true, recalc);
}

void CGammaWindow::ResetChannel(short channel, bool recalc) {
    // The neutral gamma is 1.8 for channel 0, which also sets its reciprocal to 0.56, and 1.0 for
    // the colour channels.
    SetGamma(channel, channel == 0 ? 1.8 : 1.0, false, true, recalc);
}

void CGammaWindow::LoadRecord(const SToneInfo& info, bool restoreChannel) {
    // A recorded channel of 4 or more is ignored, since it would index past the four-entry arrays.
    if (restoreChannel && info.gammaChannel < 4)
        mActiveChannel = short(info.gammaChannel);
    for (short ch = 0; ch < 4; ++ch) {
        mGamma[ch] = info.gamma[ch];
        mGammaReciprocal[ch] = info.gammaReciprocal[ch];
    }
    // SetGamma derives the reciprocal anew, so the recorded one stays only where the gamma is zero
    // or below. Those channels are skipped because of the division, and their curve is left as it
    // was.
    for (short ch = 0; ch < 4; ++ch)
        if (mGamma[ch] > 0)
            SetGamma(ch, mGamma[ch], false, true, true);
    UpdateGammaControls(mActiveChannel);
    // The pop-up counts from 1, the channels from 0.
    if (restoreChannel)
        SetQuietly(kChannelPopup, mActiveChannel + 1);
}

void CGammaWindow::GetToneValues(SToneWindowValues& values) const {
    for (int ch = 0; ch < 4; ++ch) {
        values.gamma[ch] = mGamma[ch];
        values.reciprocal[ch] = mGammaReciprocal[ch];
    }
}
