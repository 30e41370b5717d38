// Pane utilities: the windows and pages of the data source address their controls by the
// four-character pane ids of their layouts. Each operation finds a pane by id in a view and
// does one thing to it. Operations marked "guarded" do nothing (and answer 0) when the pane
// is missing or not of the kind they need; the others need an existing pane and throw the
// class library's 'nilP' exception without one.
#pragma once

#include "classlib/LListener.h"
#include "classlib/LView.h"
#include "classlib/LWindow.h"

class UUI {
public:
    static void Enable(LView* inView, PaneIDT inPaneID);
    static void Enable(LView* inView, PaneIDT inPaneID, unsigned long inEnable);
    // Moves the keyboard target out of the pane first.
    static void Disable(LView* inView, PaneIDT inPaneID);
    static void Show(LView* inView, PaneIDT inPaneID);
    static void Hide(LView* inView, PaneIDT inPaneID);
    static void SetValue(LView* inView, PaneIDT inPaneID, SInt32 inValue);
    static SInt32 GetValue(LView* inView, PaneIDT inPaneID);
    // With `inOnlyIfChanged`, a text equal byte for byte to the pane's leaves the pane alone.
    static void SetDescriptor(LView* inView, PaneIDT inPaneID, ConstStringPtr inText,
                              unsigned char inOnlyIfChanged);
    static void GetDescriptor(LView* inView, PaneIDT inPaneID, StringPtr outText);
    static bool IsActive(LView* inView, PaneIDT inPaneID);
    static bool IsEnabled(LView* inView, PaneIDT inPaneID);
    // Guarded (a broadcaster).
    static void AddListener(LView* inView, PaneIDT inPaneID, LListener* inListener);
    // Guarded (a commander).
    static void SwitchTarget(LView* inView, PaneIDT inPaneID);
    // Guarded (a numeric edit field).
    static void SelectAllText(LView* inView, PaneIDT inPaneID);
    // Guarded (a pop-up with a menu): deletes the item when it is between 1 and the count,
    // else every item.
    static void DeleteMenuItem(LView* inView, PaneIDT inPaneID, SInt16 inItem);
    // Guarded (a pop-up with a menu): appends the item (metacharacters taken literally when
    // asked), stores a non-zero reference constant, makes it bold when asked; answers the new
    // item's number, 0 when nothing was appended. `inUnused` has no effect.
    static SInt16 AppendMenu(LView* inView, PaneIDT inPaneID, ConstStringPtr inText,
                             unsigned long inRefCon, long inUnused, bool inIgnoreMeta,
                             bool inBold);
    // Guarded: 0 when the item is beyond the count.
    static unsigned long GetMenuItemRefCon(LView* inView, PaneIDT inPaneID, long inItem);
    // The text of the item (of the current item for 0) of a menu controller.
    static void GetMenuInfoText(LView* inView, PaneIDT inPaneID, StringPtr outText,
                                SInt16 inItem);

    // Guarded (a menu controller with a menu).
    static void SetMenuItemRefCon(LPane* inPane, long inItem, unsigned long inRefCon);
    static unsigned long GetMenuItemRefCon(LPane* inPane, long inItem);
    static void SetMenuItemText(LPane* inPane, SInt16 inItem, ConstStringPtr inText,
                                unsigned char inOnlyIfChanged);
    // Every commander on duty at or below the pane hands the target to its supercommander.
    static void DisableTarget(LPane* inPane);
    // Redraws the window of the pane at once and hands it to the screen.
    static void UpdatePort(LPane* inPane);

    // The front-most visible window of a class below 7 (alerts, modals, floating and document
    // windows); null when none.
    static WindowRef FrontWindow();
    // UpdatePort for every window of the class library.
    static void UpdateFVWindow();
};
