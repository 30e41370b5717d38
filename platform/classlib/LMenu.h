// A menu of commands: each item carries the command it stands for. The LMenu owns its menu.
#pragma once

#include "classlib/PP_Types.h"
#include "toolbox/Menus.h"

class LMenu {
public:
    // From the 'MENU' resource; throws (the resource's absence: resNotFound) when there is none
    // or it is damaged.
    explicit LMenu(ResIDT inMENUid);
    // An empty menu.
    LMenu(ResIDT inMenuID, ConstStringPtr inTitle);
    ~LMenu();
    LMenu(const LMenu&) = delete;
    LMenu& operator=(const LMenu&) = delete;

    MenuRef GetMacMenuH() const { return mMacMenuH; }
    ResIDT GetMenuID() const { return ::GetMenuID(mMacMenuH); }
    SInt16 GetCount() const { return static_cast<SInt16>(CountMenuItems(mMacMenuH)); }

    // The command of an item (cmd_Nothing for an item without one or out of range).
    CommandT CommandFromIndex(SInt16 inIndex) const;
    // The first item with the command; 0 when none has it.
    SInt16 IndexFromCommand(CommandT inCommand) const;
    void SetCommand(SInt16 inIndex, CommandT inCommand);
    // Inserts an item (literal text) with its command after `inAfterItem` (0: first; past the
    // count: last) and answers its number.
    SInt16 InsertCommand(ConstStringPtr inText, CommandT inCommand, SInt16 inAfterItem);
    void RemoveCommand(CommandT inCommand);
    void RemoveItem(SInt16 inIndex);

    Boolean ItemIsEnabled(SInt16 inIndex) const;
    void EnableItem(SInt16 inIndex);
    void DisableItem(SInt16 inIndex);

    // Pops the menu up at a global point with item `inCurrent` over it and tracks it; the
    // command of the item chosen, cmd_Nothing when none was.
    CommandT PopUp(Point inGlobalWhere, SInt16 inCurrent);

private:
    MenuRef mMacMenuH = nullptr;
};
