// Menu Manager, as far as popup buttons and key lookups need it: menus of items with texts,
// marks, enabling and command ids. Nothing is drawn as a menu bar; popup buttons show their
// current item themselves, and an open pop-up menu is a window of its own (MenuWindows.h).
#pragma once

#include "toolbox/MacErrors.h"
#include "toolbox/MacTypes.h"
#include "toolbox/QuickDrawTypes.h"

#include <cstddef>
#include <cstdint>

struct OpaqueMenuRef;
using MenuRef = OpaqueMenuRef*;
using MenuHandle = MenuRef;
using MenuID = SInt16;
using MenuItemIndex = UInt16;
using MenuCommand = UInt32;
using CharParameter = SInt16;
using MenuItemAttributes = UInt32;
using URefCon = long;

enum : OSStatus {
    errMenuItemNotFound = -5620,
};

enum : MenuItemAttributes {
    kMenuItemAttrSeparator = 1 << 6,
};

enum : CharParameter {
    noMark = 0,
    checkMark = 0x12,
};

// A new, empty menu; DisposeMenu frees it.
MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle);
void DisposeMenu(MenuRef theMenu);
MenuID GetMenuID(MenuRef menu);
void GetMenuTitle(MenuRef menu, Str255 title);

// Items are 1-based. Inserting after 0 puts the item first; after a number beyond the count,
// last. Texts are stored as given (no metacharacters), except that a text beginning with '-'
// makes the item a separator (kMenuItemAttrSeparator), as setting a text does.
OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param inString);
OSStatus InsertMenuItemText(MenuRef menu, ConstStr255Param inString, MenuItemIndex afterItem);
void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item);
UInt16 CountMenuItems(MenuRef theMenu);

void SetMenuItemText(MenuRef theMenu, MenuItemIndex item, ConstStr255Param itemString);
void GetMenuItemText(MenuRef theMenu, MenuItemIndex item, Str255 itemString);
// Item 0 stands for the whole menu.
void EnableMenuItem(MenuRef theMenu, MenuItemIndex item);
void DisableMenuItem(MenuRef theMenu, MenuItemIndex item);
Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item);
void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked);
void SetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter markChar);
void GetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter* markChar);
OSErr SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommandID);
OSErr GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommandID);
// The first item with the command id; errMenuItemNotFound (-5620) when there is none.
OSStatus GetIndMenuItemWithCommandID(MenuRef inMenu, MenuCommand inCommandID, UInt32 inItemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex);
// The item's text style (bold, italic, ...; '<B', '<I', '<U' in AppendMenu's text).
void SetItemStyle(MenuRef theMenu, MenuItemIndex item, StyleParameter chStyle);
void GetItemStyle(MenuRef theMenu, MenuItemIndex item, Style* chStyle);
// Whether the item is a separator line.
Boolean IsMenuItemSeparator(MenuRef theMenu, MenuItemIndex item);

// Opens the menu at a global point with the item `popUpItem` over it (as a window of its own)
// and tracks it: the chosen item is answered with the menu id in the high 16 bits and the
// item in the low ones, 0 when nothing was chosen.
long PopUpMenuSelect(MenuRef menu, short top, short left, short popUpItem);

// A new menu read from the 'MENU' resource (the caller disposes of it); null when there is
// none or it is damaged.
MenuRef GetMenu(SInt16 resourceID);

namespace fv::menus {
// A menu from a 'MENU' resource's bytes; null when they are damaged.
MenuRef MenuFromResourceData(const uint8_t* data, size_t size);
} // namespace fv::menus

// Headless: no menu title is ever shown hilited, so this only records the request.
void HiliteMenu(MenuID menuID);

// The menu bar, as far as key shortcuts need it: the application's menus, in order, whose
// items may have a command key. The bar does not own its menus; DisposeMenu takes a menu off.
// beforeID 0 appends.
void InsertMenu(MenuRef theMenu, MenuID beforeID);
void DeleteMenu(MenuID menuID);
void ClearMenuBar();
// The command key of an item (0: none); letters match in either case.
void SetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter cmdChar);
void GetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter* cmdChar);
// The enabled item of an enabled menu in the bar with the command key: its menu id in the high
// 16 bits and its item number in the low ones; 0 when none has it.
SInt32 MenuKey(CharParameter ch);

// Appends items from a text with the menu metacharacters in force: ';' and return separate
// items; in an item, '(' disables it, '!' and the next character set its mark, '/' and the next
// its command key, '<' and the next its style (B, I, U), '^' and the next (an icon) are taken
// off; an item
// whose text begins with '-' is a separator.
void AppendMenu(MenuRef menu, ConstStr255Param data);

// A value the menu's owner keeps with an item (0 until set); for an item that does not exist
// nothing is kept and 0 is read.
OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon);
OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon);

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item,
                                  MenuItemAttributes setTheseAttributes,
                                  MenuItemAttributes clearTheseAttributes);
OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item, MenuItemAttributes* outAttributes);
