/*
 * Reaches panes by view and id so that callers need not find and cast them. Calls that go through
 * Need throw when the pane is missing, while those that go through Find quietly do nothing or
 * answer 0. The menu calls get their menu from MenuOf and check item numbers, which start at 1,
 * before using them. The last functions work on windows, walking the window list from the front.
 */
#include "ui/framework/UUI.h"

#include "classlib/LBroadcaster.h"
#include "classlib/LCommander.h"
#include "classlib/LException.h"
#include "classlib/LPopupButton.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDrawPorts.h"
#include "ui/framework/CFVEditText.h"

#include <cstring>

namespace {

// FrontWindow passes over windows whose class number is this or higher.
constexpr WindowClass kFirstSkippedClass = 7;

LPane* Find(LView* inView, PaneIDT inPaneID) {
    return inView ? inView->FindPaneByID(inPaneID) : nullptr;
}

LPane* Need(LView* inView, PaneIDT inPaneID) {
    LPane* pane = Find(inView, inPaneID);
    ThrowIfNil_(pane);
    return pane;
}

// The menu of a menu controller pane (null without one).
MenuRef MenuOf(LPane* inPane) {
    auto* controller = dynamic_cast<LMenuController*>(inPane);
    if (!controller)
        return nullptr;
    MenuRef menu = controller->GetMacMenuH();
    // The library's shared empty menu counts as no menu, so that callers do not edit it.
    return menu == LMenuController::GetEmptyMenuH() ? nullptr : menu;
}

// Compares Pascal strings: the length byte first, so memcmp reads only bytes both strings have.
bool SamePString(ConstStringPtr a, ConstStringPtr b) {
    return a[0] == b[0] && std::memcmp(a + 1, b + 1, a[0]) == 0;
}

void MenuChanged(LPane* inPane) {
    if (auto* controller = dynamic_cast<LMenuController*>(inPane))
        controller->MenuChanged();
}

} // namespace

void UUI::Enable(LView* inView, PaneIDT inPaneID) {
    Need(inView, inPaneID)->Enable();
}

void UUI::Enable(LView* inView, PaneIDT inPaneID, unsigned long inEnable) {
    if (inEnable)
        Enable(inView, inPaneID);
    else
        Disable(inView, inPaneID);
}

void UUI::Disable(LView* inView, PaneIDT inPaneID) {
    LPane* pane = Need(inView, inPaneID);
    // Done before disabling, so that keyboard focus does not stay in a pane that is about to be
    // disabled, or in one inside it.
    DisableTarget(pane);
    pane->Disable();
}

void UUI::Show(LView* inView, PaneIDT inPaneID) {
    Need(inView, inPaneID)->Show();
}

void UUI::Hide(LView* inView, PaneIDT inPaneID) {
    Need(inView, inPaneID)->Hide();
}

void UUI::SetValue(LView* inView, PaneIDT inPaneID, SInt32 inValue) {
    Need(inView, inPaneID)->SetValue(inValue);
}

SInt32 UUI::GetValue(LView* inView, PaneIDT inPaneID) {
    return Need(inView, inPaneID)->GetValue();
}

void UUI::SetDescriptor(LView* inView, PaneIDT inPaneID, ConstStringPtr inText,
                        unsigned char inOnlyIfChanged) {
    LPane* pane = Need(inView, inPaneID);
    // Leaves the pane untouched when it already has this text.
    if (inOnlyIfChanged) {
        Str255 current;
        pane->GetDescriptor(current);
        if (SamePString(current, inText))
            return;
    }
    pane->SetDescriptor(inText);
}

void UUI::GetDescriptor(LView* inView, PaneIDT inPaneID, StringPtr outText) {
    Need(inView, inPaneID)->GetDescriptor(outText);
}

bool UUI::IsActive(LView* inView, PaneIDT inPaneID) {
    return Need(inView, inPaneID)->IsActive();
}

bool UUI::IsEnabled(LView* inView, PaneIDT inPaneID) {
    return Need(inView, inPaneID)->IsEnabled();
}

void UUI::AddListener(LView* inView, PaneIDT inPaneID, LListener* inListener) {
    if (auto* broadcaster = dynamic_cast<LBroadcaster*>(Find(inView, inPaneID)))
        broadcaster->AddListener(inListener);
}

void UUI::SwitchTarget(LView* inView, PaneIDT inPaneID) {
    if (auto* commander = dynamic_cast<LCommander*>(Find(inView, inPaneID)))
        LCommander::SwitchTarget(commander);
}

void UUI::SelectAllText(LView* inView, PaneIDT inPaneID) {
    if (auto* field = dynamic_cast<CFVEditText*>(Find(inView, inPaneID)))
        field->SelectAll();
}

// Deletes one item of a pop-up button's menu, or all of them when the number is outside the menu:
// with 3 items, 2 removes the second, while 0 or 4 empties the menu.
void UUI::DeleteMenuItem(LView* inView, PaneIDT inPaneID, SInt16 inItem) {
    LPane* pane = Find(inView, inPaneID);
    MenuRef menu = dynamic_cast<LPopupButton*>(pane) ? MenuOf(pane) : nullptr;
    if (!menu)
        return;
    const SInt16 count = static_cast<SInt16>(CountMenuItems(menu));
    if (inItem >= 1 && inItem <= count) {
        ::DeleteMenuItem(menu, static_cast<MenuItemIndex>(inItem));
    } else {
        // Runs from the end because deleting an item renumbers those after it.
        for (SInt16 i = count; i >= 1; --i)
            ::DeleteMenuItem(menu, static_cast<MenuItemIndex>(i));
    }
    MenuChanged(pane);
}

// Answers the number of the last item after appending, or 0 when there is no pop-up menu, no text
// or nothing was added. The unnamed long is ignored.
SInt16 UUI::AppendMenu(LView* inView, PaneIDT inPaneID, ConstStringPtr inText,
                       unsigned long inRefCon, long, bool inIgnoreMeta, bool inBold) {
    LPane* pane = Find(inView, inPaneID);
    MenuRef menu = dynamic_cast<LPopupButton*>(pane) ? MenuOf(pane) : nullptr;
    if (!menu || !inText)
        return 0;
    const UInt16 before = CountMenuItems(menu);
    // AppendMenuItemText takes the text literally, while the Menu Manager's AppendMenu reads
    // characters such as a semicolon as commands. "A;B" added to 3 items makes 5, and only item 5
    // gets the reference value and the bold style.
    if (inIgnoreMeta)
        AppendMenuItemText(menu, inText);
    else
        ::AppendMenu(menu, inText);
    const UInt16 count = CountMenuItems(menu);
    if (count == before)
        return 0;
    if (inRefCon != 0)
        ::SetMenuItemRefCon(menu, count, static_cast<URefCon>(inRefCon));
    if (inBold)
        SetItemStyle(menu, count, bold);
    MenuChanged(pane);
    return static_cast<SInt16>(count);
}

unsigned long UUI::GetMenuItemRefCon(LView* inView, PaneIDT inPaneID, long inItem) {
    LPane* pane = Find(inView, inPaneID);
    if (!dynamic_cast<LPopupButton*>(pane))
        return 0;
    return GetMenuItemRefCon(pane, inItem);
}

void UUI::GetMenuInfoText(LView* inView, PaneIDT inPaneID, StringPtr outText, SInt16 inItem) {
    // Emptied first, so a pane without a menu or an item out of range yields an empty string.
    outText[0] = 0;
    LPane* pane = Need(inView, inPaneID);
    auto* controller = dynamic_cast<LMenuController*>(pane);
    MenuRef menu = MenuOf(pane);
    if (!controller || !menu)
        return;
    // Item 0 stands for the controller's current item.
    const SInt16 item = inItem != 0 ? inItem : controller->GetCurrentMenuItem();
    if (item >= 1 && item <= CountMenuItems(menu))
        GetMenuItemText(menu, static_cast<MenuItemIndex>(item), outText);
}

void UUI::SetMenuItemRefCon(LPane* inPane, long inItem, unsigned long inRefCon) {
    // Item numbers have 16 bits; without the upper bound, 65537 would be cut to 1 and change the
    // wrong item.
    if (MenuRef menu = MenuOf(inPane); menu && inItem > 0 && inItem <= 0xFFFF)
        ::SetMenuItemRefCon(menu, static_cast<MenuItemIndex>(inItem),
                            static_cast<URefCon>(inRefCon));
}

unsigned long UUI::GetMenuItemRefCon(LPane* inPane, long inItem) {
    MenuRef menu = MenuOf(inPane);
    // The number is checked as a long before the cast, so a large value cannot wrap round to a
    // real item.
    if (!menu || inItem < 1 || inItem > CountMenuItems(menu))
        return 0;
    URefCon refCon = 0;
    ::GetMenuItemRefCon(menu, static_cast<MenuItemIndex>(inItem), &refCon);
    return static_cast<unsigned long>(refCon);
}

void UUI::SetMenuItemText(LPane* inPane, SInt16 inItem, ConstStringPtr inText,
                          unsigned char inOnlyIfChanged) {
    MenuRef menu = MenuOf(inPane);
    if (!menu || !inText || inItem < 1 || inItem > CountMenuItems(menu))
        return;
    if (inOnlyIfChanged) {
        Str255 current;
        GetMenuItemText(menu, static_cast<MenuItemIndex>(inItem), current);
        if (SamePString(current, inText))
            return;
    }
    ::SetMenuItemText(menu, static_cast<MenuItemIndex>(inItem), inText);
    inPane->Refresh();
}

// Moves the command target out of a pane and everything below it. A commander whose duty state is
// anything but off hands the target to its supercommander; one without a supercommander is left as
// it is. The pane itself comes before its subpanes.
void UUI::DisableTarget(LPane* inPane) {
    if (!inPane)
        return;
    if (auto* commander = dynamic_cast<LCommander*>(inPane);
        commander && commander->GetOnDuty() != triState_Off && commander->GetSuperCommander())
        LCommander::SwitchTarget(commander->GetSuperCommander());
    if (auto* view = dynamic_cast<LView*>(inPane)) {
        // Walks a copy of the list, so a change to the subpanes during a target switch cannot
        // upset the loop.
        for (LPane* sub : std::vector<LPane*>(view->GetSubPanes()))
            DisableTarget(sub);
    }
}

void UUI::UpdatePort(LPane* inPane) {
    if (!inPane)
        return;
    if (LWindow* window = inPane->GetWindow())
        window->UpdatePort();
}

// The first visible window from the front whose class can be read and lies below the limit, or
// null when there is none.
WindowRef UUI::FrontWindow() {
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        if (!IsWindowVisible(w))
            continue;
        WindowClass windowClass = 0;
        if (GetWindowClass(w, &windowClass) == noErr && windowClass < kFirstSkippedClass)
            return w;
    }
    return nullptr;
}

void UUI::UpdateFVWindow() {
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        // Windows without a class library object are passed over.
        if (LWindow* window = LWindow::FetchWindowObject(w))
            window->UpdatePort();
    }
}
