/*
 * Fixes the range at 0 to 1 and flips the value on a click.
 */
#include "classlib/LCheckBox.h"

LCheckBox::LCheckBox(const SPaneInfo& inPaneInfo, MessageT inValueMessage, SInt32 inValue,
                     ConstStringPtr inTitle)
    : LControlPane(inPaneInfo, checkBoxProc, inTitle, inValueMessage, inValue, 0, 1) {}

LCheckBox::LCheckBox(LStream* inStream) : LControlPane(inStream, checkBoxProc) {}

// Replaces the inherited broadcast, because SetValue already sends the message when the value
// flips.
void LCheckBox::HotSpotResult(SInt16) {
    SetValue(GetValue() == 0 ? 1 : 0);
}
