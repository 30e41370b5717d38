#include "classlib/LEditText.h"

#include "classlib/LStream.h"
#include "classlib/LTabGroup.h"
#include "classlib/LWindow.h"
#include "classlib/UCursor.h"
#include "toolbox/Appearance.h"
#include "toolbox/Events.h"
#include "toolbox/QuickDrawDrawing.h"
#include "toolbox/QuickDrawGeometry.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The toolbox field lies one pixel inside the pane, so that its frame (drawn around the
// field) stays on the pane; its text sits 2 and 1 pixels further in.
constexpr short kFieldInset = 1;
constexpr short kTextInsetH = kFieldInset + 2;
constexpr short kTextInsetV = kFieldInset + 1;

short PrefixWidth(const TERec& rec, SInt16 count) {
    Str255 prefix;
    prefix[0] = static_cast<unsigned char>(std::clamp<SInt16>(count, 0, rec.teLength));
    std::memcpy(prefix + 1, rec.text, prefix[0]);
    Point size{0, 0};
    SInt16 baseline = 0;
    fv::appearance::MeasureText(prefix, kThemeSystemFont, kThemeStateActive, false, &size,
                                &baseline);
    return size.h;
}

// The last press in a field: a second press on the same field soon after and near it is a
// double click (the word under it is selected), a third a triple click (the whole text).
struct SLastFieldClick {
    const LEditText* field = nullptr;
    UInt32 when = 0;
    Point where{0, 0};
    int count = 0;
};
SLastFieldClick gLastFieldClick;

// A word of a field: letters and digits with the decimal marks inside a number.
bool InWord(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == ',';
}

} // namespace

LEditText::LEditText(const SPaneInfo& inPaneInfo, LCommander* inSuper, ConstStringPtr inText,
                     SInt16 inMaxChars, MessageT inValueMessage, TEKeyFilterFunc inKeyFilter)
    : LControlPane(inPaneInfo, kControlEditTextProc, inText, inValueMessage, 0, 0, 0),
      LCommander(inSuper), mMaxChars(std::clamp<SInt16>(inMaxChars, 1, 255)),
      mKeyFilter(inKeyFilter) {
    FrameChanged();
    SetDescriptor(inText);
}

LEditText::LEditText(LStream* inStream)
    : LControlPane(inStream, kControlEditTextProc), LCommander(GetContainingCommander()) {
    *inStream >> mMaxChars;
    if (mMaxChars < 1 || mMaxChars > 255)
        Throw_(err_AssertFailed);
    FrameChanged();
    // The control holds the layout's first text.
    Str255 text{};
    Size size = 0;
    GetControlData(GetControlHandle(), kControlEntireControl, kControlEditTextTextTag, 255,
                   text + 1, &size);
    text[0] = static_cast<unsigned char>(std::min<Size>(size, 255));
    SetDescriptor(text);
}

void LEditText::FrameChanged() {
    Rect field = mFrame;
    InsetRect(&field, kFieldInset, kFieldInset);
    if (ControlRef control = GetControlHandle())
        SetControlBounds(control, &field);
}

void LEditText::SetMaxChars(SInt16 inMaxChars) {
    mMaxChars = std::clamp<SInt16>(inMaxChars, 1, 255);
}

void LEditText::SetDescriptor(ConstStringPtr inDescriptor) {
    const SInt16 length = inDescriptor ? std::min<SInt16>(inDescriptor[0], mMaxChars) : 0;
    if (length > 0)
        std::memcpy(mTERec.text, inDescriptor + 1, size_t(length));
    mTERec.teLength = length;
    mTERec.text[length] = 0;
    // New text puts the caret at its end.
    mTERec.selStart = mTERec.selEnd = length;
    TextChanged();
}

StringPtr LEditText::GetDescriptor(Str255 outDescriptor) const {
    outDescriptor[0] = static_cast<unsigned char>(mTERec.teLength);
    std::memcpy(outDescriptor + 1, mTERec.text, size_t(mTERec.teLength));
    return outDescriptor;
}

SInt32 LEditText::GetValue() const {
    return static_cast<SInt32>(std::strtol(mTERec.text, nullptr, 10));
}

void LEditText::SetValue(SInt32 inValue) {
    const std::string text = std::to_string(inValue);
    Str255 p;
    p[0] = static_cast<unsigned char>(text.size());
    std::memcpy(p + 1, text.data(), text.size());
    SetDescriptor(p);
}

void LEditText::TextChanged() {
    if (ControlRef control = GetControlHandle())
        SetControlData(control, kControlEntireControl, kControlEditTextTextTag, mTERec.teLength,
                       mTERec.text);
    Refresh();
}

void LEditText::SelectAll() {
    SetSelectionRange(0, mTERec.teLength);
}

void LEditText::SetSelectionRange(SInt16 inStart, SInt16 inEnd) {
    UKeyFilters::SetSelect(mTERec, inStart, inEnd);
    Refresh();
}

Boolean LEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
    UInt16 ch = static_cast<UInt16>(inKeyEvent.message & charCodeMask);
    const UInt16 keyCode = static_cast<UInt16>((inKeyEvent.message & keyCodeMask) >> 8);
    if (!IsEnabled())
        return LCommander::HandleKeyPress(inKeyEvent);
    // Command-A (Control-A on this desktop) selects the whole text.
    if ((inKeyEvent.modifiers & cmdKey) && (ch == 'a' || ch == 'A' || ch == 1)) {
        SelectAll();
        return true;
    }
    const bool extend = (inKeyEvent.modifiers & shiftKey) != 0;
    TEKeyFilterFunc filter = mKeyFilter ? mKeyFilter : &UKeyFilters::PrintingCharField;
    switch (filter(GetMacTEH(), keyCode, ch, inKeyEvent.modifiers)) {
    case keyStatus_Input: {
        const char byte = static_cast<char>(ch);
        if (UKeyFilters::ReplaceSelection(mTERec, &byte, 1, mMaxChars)) {
            TextChanged();
            UserChangedText();
        }
        return true;
    }
    case keyStatus_TEDelete: {
        if (mTERec.selStart == mTERec.selEnd) {
            if (ch == char_Backspace)
                UKeyFilters::SetSelect(mTERec, mTERec.selStart - 1, mTERec.selEnd);
            else
                UKeyFilters::SetSelect(mTERec, mTERec.selStart, mTERec.selEnd + 1);
        }
        if (UKeyFilters::ReplaceSelection(mTERec, nullptr, 0, mMaxChars)) {
            TextChanged();
            UserChangedText();
        }
        return true;
    }
    case keyStatus_TECursor: {
        if (extend) {
            // Shift with an arrow moves the selection's free end; the other stays.
            SInt32 start = mTERec.selStart, end = mTERec.selEnd;
            if (ch == char_LeftArrow)
                start = std::max<SInt32>(0, start - 1);
            else if (ch == char_RightArrow)
                end = std::min<SInt32>(mTERec.teLength, end + 1);
            else if (ch == char_UpArrow)
                start = 0;
            else
                end = mTERec.teLength;
            SetSelectionRange(static_cast<SInt16>(start), static_cast<SInt16>(end));
            return true;
        }
        SInt32 caret = mTERec.selStart;
        if (ch == char_LeftArrow)
            caret = mTERec.selStart == mTERec.selEnd ? mTERec.selStart - 1 : mTERec.selStart;
        else if (ch == char_RightArrow)
            caret = mTERec.selStart == mTERec.selEnd ? mTERec.selEnd + 1 : mTERec.selEnd;
        else if (ch == char_UpArrow)
            caret = 0;
        else
            caret = mTERec.teLength;
        SetSelectionRange(static_cast<SInt16>(caret), static_cast<SInt16>(caret));
        return true;
    }
    case keyStatus_ExtraEdit: {
        const bool toStart = ch == char_Home || ch == char_PageUp;
        const SInt16 caret = toStart ? 0 : mTERec.teLength;
        if (extend)
            SetSelectionRange(toStart ? 0 : mTERec.selStart, toStart ? mTERec.selEnd : caret);
        else
            SetSelectionRange(caret, caret);
        return true;
    }
    case keyStatus_Reject:
        // A refused key is swallowed, as the system's field does (with a beep where one sounds).
        return true;
    case keyStatus_PassUp:
    default:
        return LCommander::HandleKeyPress(inKeyEvent);
    }
}

void LEditText::UserChangedText() {
    if (mValueMessage != msg_Nothing)
        BroadcastMessage(mValueMessage, this);
}

void LEditText::BeTarget() {
    mHasFocus = true;
    Refresh();
}

void LEditText::DontBeTarget() {
    mHasFocus = false;
    Refresh();
}

void LEditText::DrawSelf() {
    LControlPane::DrawSelf();
    // A dimmed field shows no caret or selection: it takes no typing.
    if (!mHasFocus || !IsActive() || !IsEnabled())
        return;
    // The selection shows inverted; an empty one as a one-pixel caret.
    Rect box = mFrame;
    InsetRect(&box, kTextInsetH, kTextInsetV);
    const short left = static_cast<short>(box.left + PrefixWidth(mTERec, mTERec.selStart));
    const short right = static_cast<short>(box.left + PrefixWidth(mTERec, mTERec.selEnd));
    Rect mark{static_cast<short>(box.top + 1), left, static_cast<short>(box.bottom - 1),
              static_cast<short>(std::max<short>(right, static_cast<short>(left + 1)))};
    mark.right = std::min(mark.right, box.right);
    if (mark.left < mark.right)
        InvertRect(&mark);
    DrawThemeFocusRect(&mFrame, true);
}

Boolean LEditText::ObeyCommand(CommandT inCommand, void* ioParam) {
    if (inCommand == msg_TabSelect)
        return IsVisible() && IsEnabled();
    return LCommander::ObeyCommand(inCommand, ioParam);
}

void LEditText::AdjustMouseSelf(Point, const EventRecord&, RgnHandle) {
    if (IsEnabled())
        UCursor::SetIBeam();
    else
        UCursor::SetArrow();
}

void LEditText::ClickSelf(const SMouseDownEvent& inMouseDown) {
    if (!SwitchTarget(this))
        return;
    // The caret goes between the characters nearest the click.
    const short x = static_cast<short>(inMouseDown.wherePort.h - mFrame.left - kTextInsetH);
    SInt16 caret = 0;
    while (caret < mTERec.teLength &&
           (PrefixWidth(mTERec, caret) + PrefixWidth(mTERec, caret + 1)) / 2 < x)
        ++caret;
    // Timed by the press itself, not by when it is handled.
    const UInt32 now = inMouseDown.macEvent.when;
    const Point at = inMouseDown.wherePort;
    const bool again = gLastFieldClick.field == this &&
                       now - gLastFieldClick.when <= GetDblTime() &&
                       std::abs(at.h - gLastFieldClick.where.h) <= 4 &&
                       std::abs(at.v - gLastFieldClick.where.v) <= 4;
    gLastFieldClick = {this, now, at, again ? gLastFieldClick.count + 1 : 1};
    if (gLastFieldClick.count >= 3) {
        SelectAll();
    } else if (gLastFieldClick.count == 2) {
        // The word under the press; between two words, the one before.
        SInt16 start = caret, end = caret;
        if (start > 0 && (start == mTERec.teLength || !InWord(mTERec.text[start])))
            --start, --end;
        if (start >= 0 && start < mTERec.teLength && InWord(mTERec.text[start])) {
            while (start > 0 && InWord(mTERec.text[start - 1]))
                --start;
            while (end < mTERec.teLength && InWord(mTERec.text[end]))
                ++end;
        } else {
            start = end = caret;
        }
        SetSelectionRange(start, end);
    } else if (inMouseDown.macEvent.modifiers & shiftKey) {
        // Shift-click moves the selection's nearer end to the press.
        const SInt16 anchor = caret <= mTERec.selStart ? mTERec.selEnd : mTERec.selStart;
        SetSelectionRange(std::min(anchor, caret), std::max(anchor, caret));
    } else {
        SetSelectionRange(caret, caret);
    }
}
