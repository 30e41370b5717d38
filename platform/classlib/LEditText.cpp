#include "classlib/LEditText.h"

#include "classlib/LStream.h"
#include "classlib/LWindow.h"

#include <algorithm>

namespace {

constexpr unsigned char kBackspace = 8;
constexpr unsigned char kDelete = 0x7F;

} // namespace

LEditText::LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
                     SInt16 inMaxChars)
    : LControlPane(inPaneInfo, kControlEditTextProc, inText, msg_Nothing, 0, 0, 0),
      LCommander(inSuper), mMaxChars(std::clamp<SInt16>(inMaxChars, 1, 255)) {}

LEditText::LEditText(LStream* inStream)
    : LControlPane(inStream, kControlEditTextProc), LCommander(GetWindow()) {
    *inStream >> mMaxChars;
    if (mMaxChars < 1 || mMaxChars > 255)
        Throw_(err_AssertFailed);
}

void LEditText::SetDescriptor(ConstStringPtr inDescriptor) {
    const unsigned char length =
        inDescriptor ? std::min<unsigned char>(inDescriptor[0], mMaxChars) : 0;
    SetControlData(GetControlHandle(), kControlEntireControl, kControlEditTextTextTag, length,
                   inDescriptor ? inDescriptor + 1 : nullptr);
}

StringPtr LEditText::GetDescriptor(Str255 outDescriptor) const {
    Size size = 0;
    GetControlData(GetControlHandle(), kControlEntireControl, kControlEditTextTextTag, 255,
                   outDescriptor + 1, &size);
    outDescriptor[0] = static_cast<unsigned char>(size > 255 ? 255 : size);
    return outDescriptor;
}

Boolean LEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
    const unsigned char ch = static_cast<unsigned char>(inKeyEvent.message & charCodeMask);
    const bool editing =
        !(inKeyEvent.modifiers & cmdKey) && (ch == kBackspace || ch == kDelete || ch >= 0x20);
    if (!editing || !IsEnabled())
        return LCommander::HandleKeyPress(inKeyEvent);
    Str255 text;
    GetDescriptor(text);
    if (ch >= 0x20 && ch != kDelete && text[0] >= mMaxChars)
        return true; // full: the key is swallowed
    HandleControlKey(GetControlHandle(),
                     static_cast<SInt16>((inKeyEvent.message & keyCodeMask) >> 8), ch,
                     inKeyEvent.modifiers);
    return true;
}

void LEditText::ClickSelf(const SMouseDownEvent&) {
    SwitchTarget(this);
}
