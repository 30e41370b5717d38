/*
 * Turns Tab key presses into a move of the keyboard target among a commander's sub-commanders.
 * Each candidate is asked through msg_TabSelect before the target is switched to it; other keys go
 * on to LCommander.
 */
#include "classlib/LTabGroup.h"

#include "classlib/UKeyFilters.h"

LTabGroup::LTabGroup(LCommander* inSuper) : LCommander(inSuper) {}

void LTabGroup::AddMember(LCommander* inMember) {
    if (inMember && inMember != this)
        inMember->SetSuperCommander(this);
}

Boolean LTabGroup::HandleKeyPress(const EventRecord& inKeyEvent) {
    const auto ch = static_cast<unsigned char>(inKeyEvent.message & charCodeMask);
    // Tab with Command, Option or Control held is left to LCommander. A plain or shifted Tab
    // counts as handled even when no member takes the target.
    if (ch == char_Tab && !(inKeyEvent.modifiers & (cmdKey | optionKey | controlKey))) {
        RotateTarget((inKeyEvent.modifiers & shiftKey) != 0);
        return true;
    }
    return LCommander::HandleKeyPress(inKeyEvent);
}

Boolean LTabGroup::RotateTarget(Boolean inBackward) {
    const TArray<LCommander*>& members = GetSubCommanders();
    const auto count = static_cast<ArrayIndexT>(members.GetCount());
    if (count == 0)
        return false;
    // The member holding the target (or the one that last held it).
    ArrayIndexT current = 0;
    for (ArrayIndexT i = 1; i <= count; ++i) {
        if (members[i] == GetLatentSub() || members[i]->IsOnDuty())
            current = i;
    }
    for (ArrayIndexT step = 1; step <= count; ++step) {
        ArrayIndexT next = 0;
        if (current == 0)
            next = inBackward ? count - step + 1 : step;
        else if (inBackward)
            next = ((current - 1 + count - step) % count) + 1;
        else
            next = ((current - 1 + step) % count) + 1;
        LCommander* member = members[next];
        if (next != current && member->ProcessCommand(msg_TabSelect))
            return SwitchTarget(member);
    }
    return false;
}

LTabGroupView::LTabGroupView(const SPaneInfo& inPaneInfo, LCommander* inSuper)
    : LView(inPaneInfo), LTabGroup(inSuper) {}

LTabGroupView::LTabGroupView(LStream* inStream)
    : LView(inStream), LTabGroup(GetContainingCommander()) {}
