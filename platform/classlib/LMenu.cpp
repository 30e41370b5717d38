/*
 * Wraps a Menu Manager menu whose items are numbered from 1 and carry command IDs. The item calls
 * check an index against the live count first, so one out of range does nothing or answers
 * cmd_Nothing or false. Commands are found by scanning the items, so no separate table has to
 * follow insertions and removals.
 */
#include "classlib/LMenu.h"

#include "classlib/LException.h"
#include "toolbox/Resources.h"

#include <algorithm>

LMenu::LMenu(ResIDT inMENUid) : mMacMenuH(GetMenu(inMENUid)) {
    if (!mMacMenuH)
        Throw_(resNotFound);
}

LMenu::LMenu(ResIDT inMenuID, ConstStringPtr inTitle) : mMacMenuH(NewMenu(inMenuID, inTitle)) {}

LMenu::~LMenu() {
    DisposeMenu(mMacMenuH);
}

CommandT LMenu::CommandFromIndex(SInt16 inIndex) const {
    MenuCommand command = 0;
    if (inIndex < 1 || inIndex > GetCount() ||
        GetMenuItemCommandID(mMacMenuH, static_cast<MenuItemIndex>(inIndex), &command) != noErr)
        return cmd_Nothing;
    return static_cast<CommandT>(command);
}

SInt16 LMenu::IndexFromCommand(CommandT inCommand) const {
    // CommandFromIndex also answers cmd_Nothing for items without a command, so a search for it
    // would match one of those.
    if (inCommand == cmd_Nothing)
        return 0;
    for (SInt16 i = 1; i <= GetCount(); ++i) {
        if (CommandFromIndex(i) == inCommand)
            return i;
    }
    return 0;
}

void LMenu::SetCommand(SInt16 inIndex, CommandT inCommand) {
    if (inIndex >= 1 && inIndex <= GetCount())
        SetMenuItemCommandID(mMacMenuH, static_cast<MenuItemIndex>(inIndex),
                             static_cast<MenuCommand>(inCommand));
}

SInt16 LMenu::InsertCommand(ConstStringPtr inText, CommandT inCommand, SInt16 inAfterItem) {
    // In a menu of 3 items, -5 becomes 0 and the new item is number 1; 9 becomes 3 and the new
    // item is number 4.
    const SInt16 after = inAfterItem < 0 ? 0 : std::min(inAfterItem, GetCount());
    if (InsertMenuItemText(mMacMenuH, inText, static_cast<MenuItemIndex>(after)) != noErr)
        return 0;
    SetCommand(static_cast<SInt16>(after + 1), inCommand);
    return static_cast<SInt16>(after + 1);
}

void LMenu::RemoveCommand(CommandT inCommand) {
    // Removes the first match only; later items with the same command stay.
    if (const SInt16 index = IndexFromCommand(inCommand))
        RemoveItem(index);
}

void LMenu::RemoveItem(SInt16 inIndex) {
    if (inIndex >= 1 && inIndex <= GetCount())
        DeleteMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inIndex));
}

Boolean LMenu::ItemIsEnabled(SInt16 inIndex) const {
    return inIndex >= 1 && inIndex <= GetCount() &&
           IsMenuItemEnabled(mMacMenuH, static_cast<MenuItemIndex>(inIndex));
}

void LMenu::EnableItem(SInt16 inIndex) {
    if (inIndex >= 1 && inIndex <= GetCount())
        EnableMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inIndex));
}

void LMenu::DisableItem(SInt16 inIndex) {
    if (inIndex >= 1 && inIndex <= GetCount())
        DisableMenuItem(mMacMenuH, static_cast<MenuItemIndex>(inIndex));
}

CommandT LMenu::PopUp(Point inGlobalWhere, SInt16 inCurrent) {
    // The toolbox takes the vertical coordinate before the horizontal one.
    const long chosen =
        PopUpMenuSelect(mMacMenuH, inGlobalWhere.v, inGlobalWhere.h, inCurrent > 0 ? inCurrent : 1);
    // The result holds the menu ID in the high word and the item in the low word: 0x00800003 is
    // item 3 of menu 128. Zero means nothing was chosen.
    return chosen ? CommandFromIndex(static_cast<SInt16>(chosen & 0xFFFF)) : cmd_Nothing;
}
