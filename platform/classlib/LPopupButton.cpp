/*
 * Runs a pop-up control whose value is the number of the chosen menu item. The menu half holds the
 * menu and whether it must dispose of it; setting a menu or appending an item ends in MenuChanged,
 * which the button overrides to hand the menu to the control and reset the range. The menu half
 * stores no current item: it reads and writes the control's value through two virtual methods, so
 * there is only one place where the choice lives.
 */
#include "classlib/LPopupButton.h"

#include "classlib/LStream.h"

LMenuController::~LMenuController() {
    if (mOwnsMenu && mMenuH)
        DisposeMenu(mMenuH);
}

MenuRef LMenuController::GetEmptyMenuH() {
    static MenuRef empty = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
    return empty;
}

void LMenuController::SetMacMenuH(MenuRef inMenuH, bool inOwnsMenu) {
    if (inMenuH == mMenuH) {
        // Being given the same menu again changes only who owns it; disposing of it here would
        // destroy the menu still in use.
        mOwnsMenu = inOwnsMenu && inMenuH != GetEmptyMenuH();
        MenuChanged();
        return;
    }
    if (mOwnsMenu && mMenuH)
        DisposeMenu(mMenuH);
    if (!inMenuH) {
        inMenuH = GetEmptyMenuH();
        inOwnsMenu = false;
    }
    mMenuH = inMenuH;
    // Ownership of the shared empty menu is refused even when asked for, since disposing of it
    // would pull it from under every other holder.
    mOwnsMenu = inOwnsMenu && inMenuH != GetEmptyMenuH();
    MenuChanged();
}

SInt16 LMenuController::GetCurrentMenuItem() const {
    return static_cast<SInt16>(CurrentItemValue());
}

void LMenuController::SetCurrentMenuItem(SInt16 inItem) {
    SetCurrentItemValue(inItem);
}

LPopupButton::LPopupButton(const SPaneInfo& inPaneInfo, MessageT inValueMessage,
                           ConstStringPtr inTitle, MenuRef inMenu, bool inOwnsMenu)
    : LControlPane(inPaneInfo, kControlPopupButtonProc, inTitle, inValueMessage, 0, 0, 0) {
    // Without a menu the button starts with an empty one of its own.
    if (!inMenu) {
        inMenu = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
        inOwnsMenu = true;
    }
    // In a constructor this reaches LPopupButton's own SetMacMenuH and MenuChanged; overrides in a
    // derived class do not run yet.
    SetMacMenuH(inMenu, inOwnsMenu);
}

LPopupButton::LPopupButton(LStream* inStream) : LControlPane(inStream, kControlPopupButtonProc) {
    // The layout's value waits until the items are in: while the menu is empty the range is 0 to
    // 0, and an item number such as 3 would lie outside it.
    const SInt32 initial = mLayoutValue;
    MenuRef menu = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
    SetMacMenuH(menu, true);
    UInt16 count = 0;
    *inStream >> count;
    for (UInt16 i = 0; i < count; ++i) {
        Str255 text;
        inStream->ReadPString(text);
        // AppendMenu interprets metacharacters in the text, whereas AppendItem below adds its text
        // literally.
        AppendMenu(menu, text);
    }
    // The items went straight into the menu, so the control's range must be brought up to date
    // before the value is set.
    MenuChanged();
    SetValue(initial);
}

LPopupButton::~LPopupButton() {
    // The control goes first, so that it never shows a menu already gone.
    if (ControlRef control = GetControlHandle()) {
        // Bases are destroyed in reverse order, so LMenuController disposes of an owned menu
        // before LControlPane's destructor runs. The control must let go of the menu before that.
        MenuRef none = nullptr;
        SetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag, sizeof(none),
                       &none);
    }
}

void LPopupButton::SetMacMenuH(MenuRef inMenuH, bool inOwnsMenu) {
    LMenuController::SetMacMenuH(inMenuH, inOwnsMenu);
}

void LPopupButton::MenuChanged() {
    MenuRef menu = GetMacMenuH();
    if (ControlRef control = GetControlHandle())
        SetControlData(control, kControlEntireControl, kControlPopupButtonMenuRefTag, sizeof(menu),
                       &menu);
    const SInt32 count = menu ? CountMenuItems(menu) : 0;
    SetMinValue(count > 0 ? 1 : 0);
    SetMaxValue(count);
    Refresh();
}

SInt16 LPopupButton::AppendItem(ConstStringPtr inText, URefCon inRefCon) {
    MenuRef menu = GetMacMenuH();
    // An item added to the shared empty menu would turn up in every pop-up holding it, so the
    // button first gets a menu of its own.
    if (!menu || menu == GetEmptyMenuH()) {
        menu = NewMenu(0, reinterpret_cast<const unsigned char*>("\0"));
        SetMacMenuH(menu, true);
    }
    AppendMenuItemText(menu, inText);
    const SInt16 item = static_cast<SInt16>(CountMenuItems(menu));
    if (inRefCon)
        SetMenuItemRefCon(menu, static_cast<MenuItemIndex>(item), inRefCon);
    MenuChanged();
    return item;
}

StringPtr LPopupButton::GetDescriptor(Str255 outDescriptor) const {
    outDescriptor[0] = 0;
    MenuRef menu = GetMacMenuH();
    // A value of 0 or one beyond the last item leaves the empty string set above.
    if (menu && mValue >= 1 && mValue <= CountMenuItems(menu))
        GetMenuItemText(menu, static_cast<MenuItemIndex>(mValue), outDescriptor);
    return outDescriptor;
}

void LPopupButton::ClickSelf(const SMouseDownEvent& inMouseDown) {
    LControlPane::ClickSelf(inMouseDown);
}
