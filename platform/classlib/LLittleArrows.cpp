/*
 * Turns a held click on the arrows into repeated value steps. TrackControl calls back a static
 * function that gets no object, so ClickSelf leaves the tracked arrows in sTracking for
 * TrackAction. The destructor clears that pointer, so arrows deleted in mid-track get no further
 * steps.
 */
#include "classlib/LLittleArrows.h"

LLittleArrows* LLittleArrows::sTracking = nullptr;

LLittleArrows::LLittleArrows(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                             SInt32 inMinValue, SInt32 inMaxValue)
    : LControlPane(inPaneInfo, kControlLittleArrowsProc, nullptr, inValueMessage, inValue,
                   inMinValue, inMaxValue) {}

LLittleArrows::LLittleArrows(LStream* inStream)
    : LControlPane(inStream, kControlLittleArrowsProc) {}

LLittleArrows::~LLittleArrows() {
    if (sTracking == this)
        sTracking = nullptr;
}

void LLittleArrows::Step(SInt16 inHotSpot) {
    if (inHotSpot == kControlUpButtonPart)
        SetValue(GetValue() + 1);
    else if (inHotSpot == kControlDownButtonPart)
        SetValue(GetValue() - 1);
}

void LLittleArrows::TrackAction(ControlRef, ControlPartCode inPart) {
    // A listener may delete the arrows while they step.
    if (sTracking)
        sTracking->Step(inPart);
}

void LLittleArrows::ClickSelf(const SMouseDownEvent& inMouseDown) {
    LLittleArrows* outer = sTracking;
    sTracking = this;
    TrackControl(GetControlHandle(), inMouseDown.wherePort, &LLittleArrows::TrackAction);
    // If the arrows were deleted during tracking, sTracking no longer equals this and stays as it
    // is; the comparison reads no member.
    if (sTracking == this)
        sTracking = outer;
}
