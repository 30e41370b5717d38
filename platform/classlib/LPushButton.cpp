/*
 * Wraps the system push button control and records whether it is the default button both in the
 * object and in the control, so that the flag can be answered without asking the control.
 */
#include "classlib/LPushButton.h"

#include "classlib/LStream.h"

LPushButton::LPushButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage,
                         ConstStringPtr inTitle, Boolean inDefault)
    : LControlPane(inPaneInfo, pushButProc, inTitle, inValueMessage, 0, 0, 1) {
    SetDefaultButton(inDefault);
}

LPushButton::LPushButton(LStream* inStream) : LControlPane(inStream, pushButProc) {
    UInt8 isDefault = 0;
    *inStream >> isDefault;
    // Any nonzero byte in the layout makes this the default button.
    SetDefaultButton(isDefault != 0);
}

void LPushButton::SetDefaultButton(Boolean inDefault) {
    mDefault = inDefault;
    const Boolean flag = inDefault;
    SetControlData(GetControlHandle(), kControlEntireControl, kControlPushButtonDefaultTag,
                   sizeof(flag), &flag);
}
