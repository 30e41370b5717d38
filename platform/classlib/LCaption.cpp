/*
 * Holds one Pascal string and paints it in the pane's frame. SetDescriptor replaces the string and
 * asks for a redraw; DrawSelf paints whatever is stored by then.
 */
#include "classlib/LCaption.h"

#include "classlib/LStream.h"
#include "toolbox/Appearance.h"
#include "toolbox/QuickDrawDrawing.h"

LCaption::LCaption(const SPaneInfo& inPaneInfo, ConstStringPtr inText, SInt16 inJustification)
    : LPane(inPaneInfo), mJustification(inJustification) {
    if (inText)
        fv::pstr::Copy(inText, mText);
}

LCaption::LCaption(LStream* inStream) : LPane(inStream) {
    inStream->ReadPString(mText);
    *inStream >> mJustification;
}

void LCaption::SetDescriptor(ConstStringPtr inDescriptor) {
    // Stays empty for a null descriptor, which therefore clears the caption.
    Str255 text{};
    if (inDescriptor)
        fv::pstr::Copy(inDescriptor, text);
    if (fv::pstr::Equal(text, mText))
        return;
    fv::pstr::Copy(text, mText);
    Refresh();
}

StringPtr LCaption::GetDescriptor(Str255 outDescriptor) const {
    fv::pstr::Copy(mText, outDescriptor);
    return outDescriptor;
}

void LCaption::DrawSelf() {
    // Clears the old text first, since a shorter new one would not cover it.
    EraseRect(&mFrame);
    const ThemeDrawState state =
        IsActive() && IsEnabled() ? kThemeStateActive : kThemeStateInactive;
    fv::appearance::DrawTextBox(mText, kThemeSystemFont, state, true, mFrame, mJustification);
}
