/*
 * Wraps the system progress bar control and keeps the indeterminate flag in the object as well as
 * in the control, with both constructors setting it through SetIndeterminateFlag.
 */
#include "classlib/LProgressBar.h"

#include "classlib/LStream.h"

LProgressBar::LProgressBar(const SPaneInfo& inPaneInfo, SInt32 inValue, SInt32 inMinValue,
                           SInt32 inMaxValue, Boolean inIndeterminate)
    : LControlPane(inPaneInfo, kControlProgressBarProc, nullptr, msg_Nothing, inValue, inMinValue,
                   inMaxValue) {
    SetIndeterminateFlag(inIndeterminate);
}

LProgressBar::LProgressBar(LStream* inStream) : LControlPane(inStream, kControlProgressBarProc) {
    UInt8 indeterminate = 0;
    *inStream >> indeterminate;
    // The flag byte comes after the control pane's data, so it is read once the base constructor
    // has taken its part; any nonzero byte counts as set.
    SetIndeterminateFlag(indeterminate != 0);
}

void LProgressBar::SetIndeterminateFlag(Boolean inIndeterminate) {
    mIndeterminate = inIndeterminate;
    const Boolean flag = inIndeterminate;
    SetControlData(GetControlHandle(), kControlEntireControl, kControlProgressBarIndeterminateTag,
                   sizeof(flag), &flag);
}
