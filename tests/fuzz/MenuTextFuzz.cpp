// Menu item texts with metacharacters, as pop-up fills and layouts give them: every item
// keeps at most 255 bytes of text, the item count stays in range, and the items can be read,
// changed and deleted again. The same bytes read as a 'MENU' resource give a menu or a
// refusal, never a read past their end.
#include "toolbox/Menus.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (MenuRef read = fv::menus::MenuFromResourceData(data, size)) {
        for (UInt16 i = 1; i <= CountMenuItems(read); ++i) {
            Str255 text;
            GetMenuItemText(read, i, text);
            if (text[0] == 0)
                __builtin_trap(); // an empty text ends the items
        }
        DisposeMenu(read);
    }
    MenuRef menu = NewMenu(1, reinterpret_cast<const unsigned char*>("\0"));
    size_t at = 0;
    while (at < size) {
        const size_t length = std::min<size_t>(size - at, 255);
        Str255 text;
        text[0] = static_cast<unsigned char>(length);
        std::memcpy(text + 1, data + at, length);
        if (data[at] & 1)
            AppendMenu(menu, text);
        else
            InsertMenuItemText(menu, text, static_cast<MenuItemIndex>(data[at] >> 1));
        at += length;
    }
    const UInt16 count = CountMenuItems(menu);
    if (count > 0xFFFE)
        __builtin_trap();
    for (UInt16 i = 1; i <= count; ++i) {
        Str255 text;
        GetMenuItemText(menu, i, text);
        Style style = 0;
        GetItemStyle(menu, i, &style);
        SetMenuItemRefCon(menu, i, i);
        URefCon refCon = 0;
        if (GetMenuItemRefCon(menu, i, &refCon) != noErr || refCon != i)
            __builtin_trap();
    }
    while (CountMenuItems(menu) > 0)
        DeleteMenuItem(menu, 1);
    DisposeMenu(menu);
    return 0;
}
