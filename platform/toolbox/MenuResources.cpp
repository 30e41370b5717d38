// Menus read from 'MENU' resources.
//
// The resource, big-endian: the menu id (16 bits), width and height (16 bits each, worked out
// when shown), the definition procedure's id (16 bits) and a filler word, the enable flags
// (32 bits: bit 0 the whole menu, bit n item n; items past 31 are enabled), the title (a
// Pascal string), then one record per item ending with an empty text: the text (a Pascal
// string), icon, command key, mark and style (a byte each).
#include "toolbox/Menus.h"

#include "toolbox/Memory.h"
#include "toolbox/Resources.h"

#include <cstring>

namespace fv::menus {

MenuRef MenuFromResourceData(const uint8_t* data, size_t size) {
    constexpr size_t kHeader = 14;
    if (!data || size < kHeader + 1)
        return nullptr;
    auto word = [&](size_t at) { return static_cast<SInt16>((data[at] << 8) | data[at + 1]); };
    const MenuID id = word(0);
    const UInt32 enableFlags = (UInt32(data[10]) << 24) | (UInt32(data[11]) << 16) |
                               (UInt32(data[12]) << 8) | UInt32(data[13]);
    size_t at = kHeader;
    if (at + 1 + data[at] > size)
        return nullptr;
    Str255 title;
    std::memcpy(title, data + at, size_t(data[at]) + 1);
    at += size_t(data[at]) + 1;
    MenuRef menu = NewMenu(id, title);
    for (;;) {
        if (at >= size) { // the terminating empty text is missing
            DisposeMenu(menu);
            return nullptr;
        }
        const size_t length = data[at];
        if (length == 0)
            break;
        if (at + 1 + length + 4 > size || CountMenuItems(menu) >= 0x7FFF) {
            DisposeMenu(menu);
            return nullptr;
        }
        Str255 text;
        std::memcpy(text, data + at, length + 1);
        AppendMenuItemText(menu, text);
        const auto item = static_cast<MenuItemIndex>(CountMenuItems(menu));
        const uint8_t key = data[at + 1 + length + 1];
        const uint8_t mark = data[at + 1 + length + 2];
        const uint8_t style = data[at + 1 + length + 3];
        if (key > ' ')
            SetItemCmd(menu, item, key);
        if (mark)
            SetItemMark(menu, item, mark);
        if (style)
            SetItemStyle(menu, item, style & 0x7F);
        if (item <= 31 && !(enableFlags & (1u << item)))
            DisableMenuItem(menu, item);
        at += 1 + length + 4;
    }
    if (!(enableFlags & 1))
        DisableMenuItem(menu, 0);
    return menu;
}

} // namespace fv::menus

MenuRef GetMenu(SInt16 resourceID) {
    Handle h = GetResource('MENU', resourceID);
    if (!h || !*h)
        return nullptr;
    return fv::menus::MenuFromResourceData(reinterpret_cast<const uint8_t*>(*h),
                                           size_t(GetHandleSize(h)));
}
