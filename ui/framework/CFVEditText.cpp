#include "ui/framework/CFVEditText.h"

#include "classlib/LStream.h"
#include "classlib/StClipRgnState.h"
#include "classlib/LWindow.h"
#include "core/support/NumberText.h"

#include <algorithm>
#include <cstring>

CFVEditText::DrawingSuspendedFunc CFVEditText::sDrawingSuspended = nullptr;

std::vector<CFVEditText*>& CFVEditText::EditTextList() {
    static std::vector<CFVEditText*> list;
    return list;
}

CFVEditText::CFVEditText(LStream* inStream) : LEditText(inStream) {
    *inStream >> mOptions;
    Register();
}

CFVEditText::CFVEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
                         SInt16 inMaxChars, MessageT inValueMessage, UInt32 inOptions)
    : LEditText(inPaneInfo, inSuper, inText, inMaxChars, inValueMessage), mOptions(inOptions) {
    Register();
}

void CFVEditText::Register() {
    EditTextList().push_back(this);
}

CFVEditText::~CFVEditText() {
    std::erase(EditTextList(), this);
}

CFVEditText* CFVEditText::FetchEditTextObject(TEHandle inMacTEH) {
    if (!inMacTEH)
        return nullptr;
    for (CFVEditText* field : EditTextList()) {
        if (field->GetMacTEH() == inMacTEH)
            return field;
    }
    return nullptr;
}

bool CFVEditText::TidyText(Str255 ioText) const {
    if (ioText[0] == 0) {
        if (mOptions & kOptionAllowEmpty)
            return false;
        ioText[0] = 1;
        ioText[1] = '0';
        return true;
    }
    const int length = ioText[0];
    int zeros = 0;
    while (zeros < length && ioText[1 + zeros] == '0')
        ++zeros;
    if (zeros == 0 || length == 1)
        return false;
    if (zeros == length)
        --zeros; // all zeros: one stays
    else if (ioText[1 + zeros] == static_cast<unsigned char>(GetLocalizedDecPointChar()))
        --zeros; // a zero stays before the decimal point
    if (zeros == 0)
        return false;
    std::memmove(ioText + 1, ioText + 1 + zeros, size_t(length - zeros));
    ioText[0] = static_cast<unsigned char>(length - zeros);
    return true;
}

bool CFVEditText::Confirm(bool inInteractive) {
    if (mOptions & kOptionTidy) {
        Str255 text;
        GetDescriptor(text);
        if (TidyText(text)) {
            // No commander holds the keys while the new text goes in.
            SwitchTarget(nullptr);
            SetDescriptor(text);
            SwitchTarget(this);
        }
    }
    SelectAll();
    SFVEditConfirm record{this, false, inInteractive};
    BroadcastMessage(msg_Confirm, &record);
    mDirty = false;
    return record.result;
}

Boolean CFVEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
    const UInt16 ch = static_cast<UInt16>(inKeyEvent.message & charCodeMask);
    if (ch != char_Enter && ch != char_Return && ch != char_Tab)
        return LEditText::HandleKeyPress(inKeyEvent);
    if ((ch == char_Enter || ch == char_Return) && mValueMessage != msg_Nothing)
        BroadcastMessage(mValueMessage, this);
    if (Confirm(true))
        return true;
    return LEditText::HandleKeyPress(inKeyEvent);
}

void CFVEditText::UserChangedText() {
    mDirty = true;
    LEditText::UserChangedText();
}

bool CFVEditText::DrawingSuspended() {
    return sDrawingSuspended && GetWindow() && sDrawingSuspended(GetWindow());
}

void CFVEditText::BeTarget() {
    if (DrawingSuspended()) {
        SetFocus(true);
        Refresh();
    } else {
        LEditText::BeTarget();
    }
    PaneIDT id = GetPaneID();
    BroadcastMessage(msg_BecameTarget, &id);
}

void CFVEditText::DontBeTarget() {
    if (DrawingSuspended()) {
        SetFocus(false);
        Refresh();
    } else {
        LEditText::DontBeTarget();
    }
}

void CFVEditText::DrawSelf() {
    Rect revealed{};
    if (!CalcRevealedRect(revealed))
        return;
    StClipRgnState clip(revealed);
    LEditText::DrawSelf();
}
