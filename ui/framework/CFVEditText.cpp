/*
 * An edit field that tidies its number and has its listeners confirm it. Typing marks the field
 * dirty; Enter, Return or Tab runs Confirm, which tidies the text, asks the listeners through a
 * record and clears the mark. Only when they let the text stand does the key go on, with Tab
 * moving to the next field of the window. Fields enter a shared list when built and leave it when
 * destroyed, which lets FetchEditTextObject find one by its text handle.
 */
#include "ui/framework/CFVEditText.h"

#include "classlib/LStream.h"
#include "classlib/LTabGroup.h"
#include "classlib/LWindow.h"
#include "classlib/StClipRgnState.h"
#include "core/support/NumberText.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <utility>
#include <vector>

CFVEditText::DrawingSuspendedFunc CFVEditText::sDrawingSuspended = nullptr;

std::vector<CFVEditText*>& CFVEditText::EditTextList() {
    // Built on first use, so the list exists however early a field is made.
    static std::vector<CFVEditText*> list;
    return list;
}

// The options are read after the base class has taken its part, so they must follow the base data
// in the stream.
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

// Answers true only if the text was changed: "007" becomes "7", "000" becomes "0" and "00.5"
// becomes "0.5", while "0.5" stays. Empty text becomes "0" unless the options allow it.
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
    // The two ranges may overlap, which memmove permits.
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
    // The result starts as false, so the text stands unless a listener sets it.
    SFVEditConfirm record{this, false, inInteractive};
    BroadcastMessage(msg_Confirm, &record);
    // Cleared after the broadcast, so a change marked while listeners run is cleared as well.
    mDirty = false;
    return record.result;
}

Boolean CFVEditText::HandleKeyPress(const EventRecord& inKeyEvent) {
    const UInt16 ch = static_cast<UInt16>(inKeyEvent.message & charCodeMask);
    if (ch != char_Enter && ch != char_Return && ch != char_Tab)
        return LEditText::HandleKeyPress(inKeyEvent);
    // The value message goes out before the confirmation; Tab sends only the latter.
    if ((ch == char_Enter || ch == char_Return) && mValueMessage != msg_Nothing)
        BroadcastMessage(mValueMessage, this);
    // A text that was rejected or corrected ends the key here, so the target does not move on.
    if (Confirm(true))
        return true;
    // Tab with command, option or control, or within a tab group, is left to the base class; shift
    // goes backward.
    if (ch == char_Tab && !(inKeyEvent.modifiers & (cmdKey | optionKey | controlKey)) &&
        !InTabGroup() && TabToNextField((inKeyEvent.modifiers & shiftKey) != 0))
        return true;
    return LEditText::HandleKeyPress(inKeyEvent);
}

bool CFVEditText::InTabGroup() const {
    for (LCommander* c = GetSuperCommander(); c; c = c->GetSuperCommander())
        if (dynamic_cast<LTabGroup*>(c))
            return true;
    return false;
}

bool CFVEditText::TabToNextField(bool inBackward) {
    LWindow* window = GetWindow();
    if (!window)
        return false;
    // The window's usable fields in reading order: by rows, then from the left.
    std::vector<std::pair<Rect, CFVEditText*>> fields;
    std::function<void(LView*)> collect = [&](LView* view) {
        for (LPane* sub : view->GetSubPanes()) {
            if (auto* field = dynamic_cast<CFVEditText*>(sub)) {
                Rect r{};
                // A field with no visible part is left out, so Tab does not land where the user
                // cannot see it.
                if (field->IsVisible() && field->IsEnabled() && field->CalcRevealedRect(r))
                    fields.emplace_back(r, field);
            } else if (auto* inner = dynamic_cast<LView*>(sub)) {
                collect(inner);
            }
        }
    };
    collect(window);
    if (fields.size() < 2)
        return false;
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        const Rect& p = a.first;
        const Rect& q = b.first;
        // Fields that overlap in height share a row: 10 to 26 and 12 to 28 are ordered by their
        // left edge, while 30 to 46 comes after both.
        if (p.bottom <= q.top || q.bottom <= p.top)
            return p.top < q.top;
        return p.left < q.left;
    });
    size_t at = 0;
    while (at < fields.size() && fields[at].second != this)
        ++at;
    if (at == fields.size())
        return false;
    // Wraps at both ends. Adding the size before taking 1 keeps the unsigned value from going
    // below zero: with three fields, back from 0 gives 2.
    const size_t next = inBackward ? (at + fields.size() - 1) % fields.size()
                                   : (at + 1) % fields.size();
    CFVEditText* field = fields[next].second;
    if (!SwitchTarget(field))
        return false;
    field->SelectAll();
    return true;
}

void CFVEditText::UserChangedText() {
    mDirty = true;
    LEditText::UserChangedText();
}

bool CFVEditText::DrawingSuspended() {
    return sDrawingSuspended && GetWindow() && sDrawingSuspended(GetWindow());
}

void CFVEditText::BeTarget() {
    // While drawing is suspended the base method is passed over; the focus is set and the field is
    // left to be redrawn later.
    if (DrawingSuspended()) {
        SetFocus(true);
        Refresh();
    } else {
        LEditText::BeTarget();
    }
    // Listeners get the address of a local, so they must copy the id during the call.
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
    // Keeps the text inside the visible part of the field until the method returns.
    StClipRgnState clip(revealed);
    LEditText::DrawSelf();
}
