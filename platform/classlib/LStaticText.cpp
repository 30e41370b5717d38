/*
 * Wraps the system static text control. The text lives in the control alone, so the descriptor
 * methods convert between Pascal strings and the separate size and bytes that control data uses.
 */
#include "classlib/LStaticText.h"

#include "classlib/LStream.h"

LStaticText::LStaticText(const SPaneInfo& inPaneInfo, ConstStringPtr inText, SInt16 inJustification)
    : LControlPane(inPaneInfo, kControlStaticTextProc, inText, msg_Nothing, 0, 0, 0) {
    SetJustification(inJustification);
}

LStaticText::LStaticText(LStream* inStream) : LControlPane(inStream, kControlStaticTextProc) {
    SInt16 justification = 0;
    *inStream >> justification;
    SetJustification(justification);
}

void LStaticText::SetJustification(SInt16 inJustification) {
    SetControlData(GetControlHandle(), kControlEntireControl, kControlStaticTextJustificationTag,
                   sizeof(inJustification), &inJustification);
}

void LStaticText::SetDescriptor(ConstStringPtr inDescriptor) {
    // The length byte becomes the size and the text starts one byte later; null sends size 0,
    // which clears the text.
    SetControlData(GetControlHandle(), kControlEntireControl, kControlStaticTextTextTag,
                   inDescriptor ? inDescriptor[0] : 0, inDescriptor ? inDescriptor + 1 : nullptr);
}

StringPtr LStaticText::GetDescriptor(Str255 outDescriptor) const {
    // Starting at 0 yields an empty string if the call fails without setting a size.
    Size size = 0;
    GetControlData(GetControlHandle(), kControlEntireControl, kControlStaticTextTextTag, 255,
                   outDescriptor + 1, &size);
    // The reported size can exceed the 255 bytes asked for, so a text of 300 gets a length byte of
    // 255 instead of a wrapped 44.
    outDescriptor[0] = static_cast<unsigned char>(size > 255 ? 255 : size);
    return outDescriptor;
}
