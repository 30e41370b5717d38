// What the brightness and contrast window and the gamma window share: per channel a few values
// that make a curve, an active channel whose curve the window's curve view shows, the deferred
// recompute message posted once, and the reset to the neutral values.
//
// A window says how its values make a curve (CalcCurve), how a channel takes its values again
// or its neutral ones, and how its controls show the active channel's values; the channel
// pop-up, the recompute of every channel, the reset and the window's two messages are handled
// here alike.
#pragma once

#include "core/runtime/BusMessages.h"
#include "ui/tone/windows/CToneWindow.h"

#include <cstdint>

class CGammaView;

class CChannelCurveWindow : public CToneWindow, public CMessageHandler, public CBalloonHandler {
public:
    void OnChannel(long value) override;
    void RecomputeCurve() override;
    void OnReset() override;
    void HandleMessage(long message, unsigned long param1, unsigned long param2) override;

    short GetActiveChannel() const { return mActiveChannel; }

protected:
    // `curveView` is the pane of the window's curve; `recomputeMessage` the message that
    // recomputes the active channel's curve, `resetMessage` the one that resets the window.
    CChannelCurveWindow(LStream* inStream, PaneIDT curveView, long recomputeMessage,
                        long resetMessage);

    CGammaView* View() const;
    // Puts a channel's 256-entry curve into the view; with `recalc` the view is drawn and the
    // owner recomputes the scan curves.
    void ShowCurve(short channel, const uint8_t* curve, bool recalc);

    // Makes the channel's curve from its values and shows it.
    virtual void CalcCurve(short channel, bool recalc) = 0;
    // The channel takes its own values again, or its neutral ones, and its curve at once.
    virtual void ApplyChannel(short channel, bool recalc) = 0;
    virtual void ResetChannel(short channel, bool recalc) = 0;
    // The controls show the channel's values.
    virtual void UpdateControls(short channel) = 0;

    short mActiveChannel = 0;

private:
    PaneIDT mCurveView;
    long mRecomputeMessage;
    long mResetMessage;
};
