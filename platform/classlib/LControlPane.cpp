/*
 * Mirrors the pane's state into a Control Manager control. The LControl fields are the master
 * copy: changes are made there first and then sent to the toolbox. In a click the flow reverses,
 * and the value the toolbox tracked is brought back through SetValue.
 */
#include "classlib/LControlPane.h"

#include "classlib/LStream.h"

LControlPane::LControlPane(const SPaneInfo& inPaneInfo, SInt16 inProcID, ConstStringPtr inTitle,
                           MessageT inValueMessage, SInt32 inValue, SInt32 inMinValue,
                           SInt32 inMaxValue)
    : LControl(inPaneInfo, inValueMessage, inValue, inMinValue, inMaxValue) {
    MakeControl(inProcID, inTitle);
}

LControlPane::LControlPane(LStream* inStream, SInt16 inProcID) : LControl(inStream) {
    Str255 title;
    inStream->ReadPString(title);
    MakeControl(inProcID, title);
}

LControlPane::~LControlPane() {
    DisposeControl(mControl);
}

void LControlPane::MakeControl(SInt16 inProcID, ConstStringPtr inTitle) {
    // The toolbox control lives in a window, so the pane must already be in one when it is
    // constructed.
    WindowRef window = GetMacWindow();
    if (!window)
        Throw_(err_NilPointer);
    // Created hidden and with an empty range, because these parameters are only 16 bits wide; the
    // 32-bit calls below set the real range and value, and SuperStateChanged then shows it if the
    // pane is visible.
    mControl = NewControl(window, &mFrame, inTitle, false, 0, 0, 0, inProcID, 0);
    ThrowIfNil_(mControl);
    SetControl32BitMaximum(mControl, mMaxValue);
    SetControl32BitMinimum(mControl, mMinValue);
    SetControl32BitValue(mControl, mValue);
    SuperStateChanged();
}

void LControlPane::SetDescriptor(ConstStringPtr inDescriptor) {
    SetControlTitle(mControl, inDescriptor);
}

StringPtr LControlPane::GetDescriptor(Str255 outDescriptor) const {
    GetControlTitle(mControl, outDescriptor);
    return outDescriptor;
}

void LControlPane::SetMinValue(SInt32 inMinValue) {
    // May move the maximum and the value as well, so all three are sent on. ValueChanged may
    // already have sent the value while the toolbox had its old range, so it goes again last.
    LControl::SetMinValue(inMinValue);
    SetControl32BitMinimum(mControl, mMinValue);
    SetControl32BitMaximum(mControl, mMaxValue);
    SetControl32BitValue(mControl, mValue);
}

void LControlPane::SetMaxValue(SInt32 inMaxValue) {
    LControl::SetMaxValue(inMaxValue);
    SetControl32BitMaximum(mControl, mMaxValue);
    SetControl32BitMinimum(mControl, mMinValue);
    SetControl32BitValue(mControl, mValue);
}

void LControlPane::SimulateHotSpotClick(SInt16 inHotSpot) {
    if (!IsEnabled())
        return;
    LControl::SimulateHotSpotClick(inHotSpot);
}

// The toolbox control draws only while the pane and every view around it are visible,
// and answers clicks only while they are enabled and active.
void LControlPane::SuperStateChanged() {
    if (!mControl)
        return;
    if (IsVisible()) {
        ShowControl(mControl);
    } else {
        HideControl(mControl);
    }
    if (IsEnabled())
        EnableControl(mControl);
    else
        DisableControl(mControl);
    if (IsActive())
        ActivateControl(mControl);
    else
        DeactivateControl(mControl);
}

void LControlPane::DrawSelf() {
    DrawControlInCurrentPort(mControl);
}

void LControlPane::ClickSelf(const SMouseDownEvent& inMouseDown) {
    const ControlPartCode part = TrackControl(mControl, inMouseDown.wherePort, nullptr);
    if (part == kControlNoPart)
        return;
    // Tracking may have moved the toolbox value (sliders, popups).
    const SInt32 tracked = GetControl32BitValue(mControl);
    // SetValue broadcasts the change, so returning here keeps HotSpotResult from acting on the
    // same click again. When the value did not move, as with a check box, HotSpotResult decides
    // what the click does.
    if (tracked != mValue) {
        SetValue(tracked);
        return;
    }
    HotSpotResult(part);
}

void LControlPane::ValueChanged() {
    // Runs inside SetValue before the broadcast, so the toolbox control is up to date when
    // listeners hear of the change.
    SetControl32BitValue(mControl, mValue);
}

void LControlPane::HotSpotAction(SInt16 inHotSpot, Boolean inCurrInside, Boolean) {
    // Part code 0 removes the highlight, so a simulated click highlights the part and then clears
    // it.
    HiliteControl(mControl, inCurrInside ? inHotSpot : ControlPartCode(kControlNoPart));
}

void LControlPane::FrameChanged() {
    SetControlBounds(mControl, &mFrame);
}
