/*
 * Keeps menus in memory as heap objects, each holding its items in a vector, and reads or changes
 * them by 1-based item number. Nearly every item call goes through one bounds-checked lookup, so a
 * null menu or a number out of range finds no item instead of reaching outside the vector. Texts
 * arrive and leave as Pascal strings and are held as std::string between. A shared list of menu
 * pointers forms the menu bar; the command key search walks it in order, so a menu must be
 * inserted there before its keys are found. No lock guards the menus or the bar.
 */
#include "toolbox/Menus.h"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

// The defaults describe a plain enabled item. Since `command` starts at 0, a search for command id
// 0 finds items that were never given one.
struct MenuItemData {
    std::string text;
    bool enabled = true;
    CharParameter mark = noMark;
    MenuCommand command = 0;
    CharParameter cmdChar = 0;
    URefCon refCon = 0;
    MenuItemAttributes attributes = 0;
    Style style = normal;
};

// `enabled` is separate from the items' own flags: disabling the menu leaves those as they are,
// and they count again once it is enabled.
struct OpaqueMenuRef {
    MenuID id = 0;
    std::string title;
    bool enabled = true;
    std::vector<MenuItemData> items;
};

namespace {

// The first byte is the length and the text follows without a terminator, so "\3Cut" gives the
// three characters "Cut". A null pointer reads as empty text.
std::string FromPascal(ConstStr255Param s) {
    if (!s)
        return {};
    return std::string(reinterpret_cast<const char*>(s + 1), s[0]);
}

void ToPascal(const std::string& text, Str255 out) {
    // The length has to fit in one byte, so a longer text is cut: 300 characters are written as
    // 255. No terminating zero is added.
    const size_t n = text.size() > 255 ? 255 : text.size();
    out[0] = static_cast<unsigned char>(n);
    text.copy(reinterpret_cast<char*>(out + 1), n);
}

// Holds plain pointers in search order; taking one out of the list does not free the menu.
std::vector<MenuRef>& MenuBar() {
    // Never destroyed (see Controls.cpp): windows torn down at exit still use it.
    static auto* bar = new std::vector<MenuRef>;
    return *bar;
}

// A text beginning with '-' shows as a separator line.
void SetTextOf(MenuItemData& item, std::string&& text) {
    // The flag is worked out again at each change of text, so changing "-" to "Open" turns a
    // separator back into an ordinary item. The test has to come before the text is moved away.
    if (!text.empty() && text[0] == '-')
        item.attributes |= kMenuItemAttrSeparator;
    else
        item.attributes &= ~MenuItemAttributes(kMenuItemAttrSeparator);
    item.text = std::move(text);
}

// The pointer leads into the vector's storage: inserting or deleting items can leave it dangling,
// so use it at once and do not keep it. Item 0 gives null here; callers for which 0 means the
// whole menu test for it first.
MenuItemData* ItemOf(MenuRef menu, MenuItemIndex item) {
    if (!menu || item == 0 || item > menu->items.size())
        return nullptr;
    return &menu->items[item - 1];
}

} // namespace

MenuRef NewMenu(MenuID menuID, ConstStr255Param menuTitle) {
    // The unique_ptr frees the menu if copying the title throws; release then hands it to the
    // caller.
    auto menu = std::make_unique<OpaqueMenuRef>();
    menu->id = menuID;
    menu->title = FromPascal(menuTitle);
    return menu.release();
}

void DisposeMenu(MenuRef theMenu) {
    // The bar must forget the menu before it is freed, or the next MenuKey would follow a dangling
    // pointer.
    std::erase(MenuBar(), theMenu);
    delete theMenu;
}

MenuID GetMenuID(MenuRef menu) {
    return menu ? menu->id : 0;
}

void GetMenuTitle(MenuRef menu, Str255 title) {
    ToPascal(menu ? menu->title : "", title);
}

OSStatus AppendMenuItemText(MenuRef menu, ConstStr255Param inString) {
    // The item count is kept to 0xFFFE at most, so 0xFFFF always lies beyond it and means the end.
    return InsertMenuItemText(menu, inString, 0xFFFF);
}

OSStatus InsertMenuItemText(MenuRef menu, ConstStr255Param inString, MenuItemIndex afterItem) {
    if (!menu)
        return paramErr;
    // The limit keeps each item number within the 16 bits of MenuItemIndex and leaves 0xFFFF free
    // for appending.
    if (menu->items.size() >= 0xFFFE)
        return paramErr;
    // The number of the item to insert after equals the vector position of the new one: after item
    // 2 means position 2, which becomes item 3.
    const size_t at = afterItem > menu->items.size() ? menu->items.size() : afterItem;
    MenuItemData item;
    SetTextOf(item, FromPascal(inString));
    menu->items.insert(menu->items.begin() + static_cast<std::ptrdiff_t>(at), std::move(item));
    return noErr;
}

void DeleteMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (!ItemOf(theMenu, item))
        return;
    // Later items move down by one, so item numbers a caller has kept beyond this one now name
    // their neighbours.
    theMenu->items.erase(theMenu->items.begin() + (item - 1));
}

UInt16 CountMenuItems(MenuRef theMenu) {
    return theMenu ? static_cast<UInt16>(theMenu->items.size()) : 0;
}

void SetMenuItemText(MenuRef theMenu, MenuItemIndex item, ConstStr255Param itemString) {
    if (MenuItemData* data = ItemOf(theMenu, item))
        SetTextOf(*data, FromPascal(itemString));
}

void GetMenuItemText(MenuRef theMenu, MenuItemIndex item, Str255 itemString) {
    const MenuItemData* data = ItemOf(theMenu, item);
    ToPascal(data ? data->text : "", itemString);
}

void EnableMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (theMenu && item == 0)
        theMenu->enabled = true;
    else if (MenuItemData* data = ItemOf(theMenu, item))
        data->enabled = true;
}

void DisableMenuItem(MenuRef theMenu, MenuItemIndex item) {
    if (theMenu && item == 0)
        theMenu->enabled = false;
    else if (MenuItemData* data = ItemOf(theMenu, item))
        data->enabled = false;
}

Boolean IsMenuItemEnabled(MenuRef menu, MenuItemIndex item) {
    // A disabled menu makes each of its items read as disabled, whatever their own flags say.
    if (!menu || !menu->enabled)
        return false;
    if (item == 0)
        return true;
    const MenuItemData* data = ItemOf(menu, item);
    return data && data->enabled;
}

void CheckMenuItem(MenuRef theMenu, MenuItemIndex item, Boolean checked) {
    // Check mark and other marks share one field, so unchecking also removes a mark set by
    // SetItemMark.
    SetItemMark(theMenu, item, checked ? checkMark : noMark);
}

void SetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter markChar) {
    if (MenuItemData* data = ItemOf(theMenu, item))
        data->mark = markChar;
}

void GetItemMark(MenuRef theMenu, MenuItemIndex item, CharParameter* markChar) {
    const MenuItemData* data = ItemOf(theMenu, item);
    if (markChar)
        *markChar = data ? data->mark : CharParameter(noMark);
}

OSErr SetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand inCommandID) {
    MenuItemData* data = ItemOf(inMenu, inItem);
    if (!data)
        return errMenuItemNotFound;
    data->command = inCommandID;
    return noErr;
}

OSErr GetMenuItemCommandID(MenuRef inMenu, MenuItemIndex inItem, MenuCommand* outCommandID) {
    const MenuItemData* data = ItemOf(inMenu, inItem);
    // On failure the caller's variable is left untouched, unlike GetMenuItemRefCon, which writes
    // 0.
    if (!data)
        return errMenuItemNotFound;
    if (outCommandID)
        *outCommandID = data->command;
    return noErr;
}

OSStatus GetIndMenuItemWithCommandID(MenuRef inMenu, MenuCommand inCommandID, UInt32 inItemIndex,
                                     MenuRef* outMenu, MenuItemIndex* outIndex) {
    if (!inMenu)
        return paramErr;
    UInt32 seen = 0;
    // The index counts matches from 1, and 0 is taken as 1.
    const UInt32 wanted = inItemIndex == 0 ? 1 : inItemIndex;
    for (size_t i = 0; i < inMenu->items.size(); ++i) {
        // `seen` goes up only on a match, because || skips the right side otherwise. With commands
        // A, B, A and index 2 wanted, item 1 makes it 1 and is passed over, item 2 is not counted,
        // and item 3 makes it 2 and is the answer.
        if (inMenu->items[i].command != inCommandID || ++seen < wanted)
            continue;
        if (outMenu)
            *outMenu = inMenu;
        if (outIndex)
            *outIndex = static_cast<MenuItemIndex>(i + 1);
        return noErr;
    }
    return errMenuItemNotFound;
}

void HiliteMenu(MenuID) {}

void InsertMenu(MenuRef theMenu, MenuID beforeID) {
    if (!theMenu)
        return;
    auto& bar = MenuBar();
    // Removing the menu first means inserting it again moves it instead of listing it twice. This
    // must precede the search, since erasing invalidates iterators.
    std::erase(bar, theMenu);
    auto at = std::find_if(bar.begin(), bar.end(), [beforeID](MenuRef m) {
        return beforeID != 0 && m->id == beforeID;
    });
    // When beforeID is 0 or no menu in the bar has it, `at` is the end and the menu goes last.
    bar.insert(at, theMenu);
}

void DeleteMenu(MenuID menuID) {
    std::erase_if(MenuBar(), [menuID](MenuRef m) { return m->id == menuID; });
}

void ClearMenuBar() {
    MenuBar().clear();
}

void SetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter cmdChar) {
    if (MenuItemData* data = ItemOf(theMenu, item))
        data->cmdChar = cmdChar;
}

void GetItemCmd(MenuRef theMenu, MenuItemIndex item, CharParameter* cmdChar) {
    const MenuItemData* data = ItemOf(theMenu, item);
    if (cmdChar)
        *cmdChar = data ? data->cmdChar : 0;
}

SInt32 MenuKey(CharParameter ch) {
    const auto upper = [](CharParameter c) {
        return c >= 'a' && c <= 'z' ? static_cast<CharParameter>(c - 'a' + 'A') : c;
    };
    // A key of 0 stands for no key and must not match.
    if (ch == 0)
        return 0;
    for (MenuRef menu : MenuBar()) {
        if (!menu->enabled)
            continue;
        for (size_t i = 0; i < menu->items.size(); ++i) {
            const MenuItemData& item = menu->items[i];
            // The first match in bar order wins. Menu 128 with its third item gives 0x00800003. A
            // negative menu id makes the result negative, so compare it with 0 for inequality.
            if (item.enabled && item.cmdChar != 0 && upper(item.cmdChar) == upper(ch))
                return (static_cast<SInt32>(menu->id) << 16) | static_cast<SInt32>(i + 1);
        }
    }
    return 0;
}

void AppendMenu(MenuRef menu, ConstStr255Param data) {
    if (!menu || !data)
        return;
    const std::string all = FromPascal(data);
    size_t start = 0;
    // "Open/O;(-;Quit/Q" gives Open with key O, a disabled separator, and Quit with key Q. Using
    // <= lets an empty text, or the end after a final ';', still add one item with empty text.
    while (start <= all.size() && menu->items.size() < 0xFFFE) {
        size_t end = all.find_first_of(";\r", start);
        if (end == std::string::npos)
            end = all.size();
        MenuItemData item;
        std::string text;
        for (size_t i = start; i < end; ++i) {
            const char c = all[i];
            // A metacharacter that ends its item has nothing to take and stays in the text: "A/;B"
            // gives "A/" and "B".
            const bool hasNext = i + 1 < end;
            if (c == '(') {
                item.enabled = false;
            } else if ((c == '!' || c == '/' || c == '^' || c == '<') && hasNext) {
                // Advancing `i` here consumes the parameter, so it never reaches the text; for '^'
                // it is simply dropped. Styles accumulate: "<B<I" is bold and italic, and an
                // unknown letter adds nothing.
                const auto next = static_cast<CharParameter>(static_cast<unsigned char>(all[++i]));
                if (c == '!')
                    item.mark = next;
                else if (c == '/')
                    item.cmdChar = next;
                else if (c == '<')
                    item.style = static_cast<Style>(item.style | (next == 'B'   ? bold
                                                                  : next == 'I' ? italic
                                                                  : next == 'U' ? underline
                                                                                : 0));
            } else {
                text += c;
            }
        }
        SetTextOf(item, std::move(text));
        menu->items.push_back(std::move(item));
        start = end + 1;
    }
}

OSStatus SetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon refCon) {
    MenuItemData* data = ItemOf(menu, item);
    if (!data)
        return errMenuItemNotFound;
    data->refCon = refCon;
    return noErr;
}

OSStatus GetMenuItemRefCon(MenuRef menu, MenuItemIndex item, URefCon* refCon) {
    const MenuItemData* data = ItemOf(menu, item);
    if (refCon)
        *refCon = data ? data->refCon : 0;
    if (!data)
        return errMenuItemNotFound;
    return noErr;
}

OSStatus ChangeMenuItemAttributes(MenuRef menu, MenuItemIndex item,
                                  MenuItemAttributes setTheseAttributes,
                                  MenuItemAttributes clearTheseAttributes) {
    MenuItemData* data = ItemOf(menu, item);
    if (!data)
        return errMenuItemNotFound;
    // Clearing comes last, so a bit named in both sets ends up clear.
    data->attributes = (data->attributes | setTheseAttributes) & ~clearTheseAttributes;
    return noErr;
}

OSStatus GetMenuItemAttributes(MenuRef menu, MenuItemIndex item,
                               MenuItemAttributes* outAttributes) {
    const MenuItemData* data = ItemOf(menu, item);
    if (outAttributes)
        *outAttributes = data ? data->attributes : 0;
    if (!data)
        return errMenuItemNotFound;
    return noErr;
}

void SetItemStyle(MenuRef theMenu, MenuItemIndex item, StyleParameter chStyle) {
    if (MenuItemData* data = ItemOf(theMenu, item))
        data->style = static_cast<Style>(chStyle);
}

void GetItemStyle(MenuRef theMenu, MenuItemIndex item, Style* chStyle) {
    MenuItemData* data = ItemOf(theMenu, item);
    if (chStyle)
        *chStyle = data ? data->style : Style(normal);
}

Boolean IsMenuItemSeparator(MenuRef theMenu, MenuItemIndex item) {
    MenuItemAttributes attributes = 0;
    // A missing item gives an error status and so counts as no separator.
    return GetMenuItemAttributes(theMenu, item, &attributes) == noErr &&
           (attributes & kMenuItemAttrSeparator) != 0;
}
