// An open pop-up menu: a window of the window server's own (kMenuWindowClass) that shows a
// menu's items in rows, follows the mouse and the keys, and closes on a choice or a cancel.
//
// Pressed and dragged, the menu chooses the item under the release. Released where it was
// opened (the mouse never left the row it started on), the menu stays open: a later click
// chooses the item under it, a click outside the menu closes it with nothing chosen. The up
// and down arrows move the highlight over the enabled items, Return or Enter chooses the
// highlighted one, Escape or Command-period closes the menu. Without a display nobody can
// click later: a menu left open once the queued input has run out closes with nothing chosen.
#pragma once

#include "toolbox/Menus.h"

namespace fv::menus {

struct PopupPlacement {
    // Where the row of `item` goes on the screen (global; its height is the row height, its
    // width the menu's least width).
    Rect anchor{0, 0, 0, 0};
    MenuItemIndex item = 1;
    // The global point of the press that opened the menu.
    Point start{0, 0};
    // Whether the press is still held (a click in a pop-up button); a menu opened without a
    // press waits for a click.
    bool pressed = true;
};

// The global bounds of the menu window for a placement: the item's row over the anchor,
// a pixel of border around the rows, kept on the main screen.
Rect PopupBounds(MenuRef menu, const PopupPlacement& place);

// Shows the menu, tracks it and takes it away again; answers the item chosen (an enabled
// item, not a separator) or 0.
MenuItemIndex TrackPopup(MenuRef menu, const PopupPlacement& place);

} // namespace fv::menus
