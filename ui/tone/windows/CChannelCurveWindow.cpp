/*
 * Drives a tone window's per-channel curves through the virtual methods a derived window supplies.
 * A pop-up choice, a recompute message or a reset leads to those methods, and a finished curve
 * comes back through ShowCurve to the view and, with recalc set, to the owner.
 */
#include "ui/tone/windows/CChannelCurveWindow.h"

#include "ui/tone/owner/CAdvTone.h"
#include "ui/tone/windows/CGammaView.h"

CChannelCurveWindow::CChannelCurveWindow(LStream* inStream, PaneIDT curveView,
                                         long recomputeMessage, long resetMessage)
    : CToneWindow(inStream), mCurveView(curveView), mRecomputeMessage(recomputeMessage),
      mResetMessage(resetMessage) {}

CGammaView* CChannelCurveWindow::View() const {
    return FindGammaView(mCurveView);
}

void CChannelCurveWindow::ShowCurve(short channel, const uint8_t* curve, bool recalc) {
    CGammaView* view = View();
    if (view)
        view->SetCurve(channel, curve, false);
    if (!recalc)
        return;
    if (view && view->IsVisible() && view->GetMacWindow())
        view->Draw(nullptr);
    if (mAdvTone)
        mAdvTone->OnCalcToneCurve(true);
}

void CChannelCurveWindow::OnChannel(long value) {
    if (value < 1 || value > 4)
        return;
    mActiveChannel = short(value - 1);
    ShowActiveChannel(View(), mActiveChannel);
    UpdateControls(mActiveChannel);
}

void CChannelCurveWindow::RecomputeCurve() {
    if (mActiveChannel == 0) {
        ApplyChannel(0, true);
        return;
    }
    // The other colour channels go first with recalc off and the active one last with it on: with
    // channel 2 active the order is 1, 3, 2.
    for (short ch = 1; ch < 4; ++ch)
        if (ch != mActiveChannel)
            ApplyChannel(ch, false);
    ApplyChannel(mActiveChannel, true);
}

void CChannelCurveWindow::OnReset() {
    mActiveChannel = 0;
    // Counting down leaves channel 0 for last, so recalc is requested once, after the colour
    // channels are neutral.
    for (short ch = 3; ch >= 0; --ch)
        ResetChannel(ch, ch == 0);
    SetQuietly(kChannelPopup, 1);
    OnChannel(1);
    UpdateNow();
}

void CChannelCurveWindow::HandleMessage(long message, unsigned long param1, unsigned long param2) {
    if (message == mRecomputeMessage)
        CalcCurve(mActiveChannel, true);
    else if (message == mResetMessage)
        OnReset();
    else
        HandleSharedMessage(message, param1, param2);
}
