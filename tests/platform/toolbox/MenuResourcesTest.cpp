/*
 * Builds the bytes of a menu resource by hand and checks that parsing them gives the right items,
 * or no menu at all when they are damaged. InfoMenu supplies the valid bytes; the damage test cuts
 * or alters copies of them, so its offsets depend on that exact layout.
 */
#include "toolbox/Menus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

// The length goes into a single byte, so s must be at most 255 characters long.
void PString(Bytes& b, const std::string& s) {
    b.push_back(uint8_t(s.size()));
    b.insert(b.end(), s.begin(), s.end());
}

// Menu 20000 "Info": "Copy" (Command-C), "Hidden" (disabled), "Bold" (bold, checked).
Bytes InfoMenu() {
    // 0x4E20 is the id 20000, high byte first. The closing 0x0B is binary 1011: bit 2 is clear,
    // which disables item 2, "Hidden".
    Bytes b{0x4E, 0x20, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x00, 0x0B};
    PString(b, "Info");
    for (auto [text, key, mark, style] :
         {std::tuple<std::string, uint8_t, uint8_t, uint8_t>{"Copy", 'C', 0, 0},
          {"Hidden", 0, 0, 0},
          {"Bold", 0, 0x12, 1}}) {
        PString(b, text);
        b.insert(b.end(), {0, key, mark, style});
    }
    // An empty string in place of an item's text ends the list.
    b.push_back(0);
    return b;
}

std::string ItemTextOf(MenuRef menu, MenuItemIndex item) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

TEST(MenuResourcesTest, AMenuResourceGivesItsItemsKeysMarksStylesAndEnabling) {
    const Bytes bytes = InfoMenu();
    MenuRef menu = fv::menus::MenuFromResourceData(bytes.data(), bytes.size());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuID(menu), 20000);
    ASSERT_EQ(CountMenuItems(menu), 3);
    EXPECT_EQ(ItemTextOf(menu, 1), "Copy");
    EXPECT_EQ(ItemTextOf(menu, 3), "Bold");
    CharParameter key = 0;
    GetItemCmd(menu, 1, &key);
    EXPECT_EQ(key, 'C');
    EXPECT_TRUE(IsMenuItemEnabled(menu, 1));
    EXPECT_FALSE(IsMenuItemEnabled(menu, 2));
    EXPECT_TRUE(IsMenuItemEnabled(menu, 3));
    CharParameter mark = 0;
    GetItemMark(menu, 3, &mark);
    EXPECT_EQ(mark, checkMark);
    Style style = 0;
    GetItemStyle(menu, 3, &style);
    EXPECT_EQ(style, 1);
    DisposeMenu(menu);
}

TEST(MenuResourcesTest, DamagedMenuResourcesAreRefused) {
    const Bytes whole = InfoMenu();
    struct Case {
        const char* what;
        Bytes bytes;
    };
    Bytes titleTooLong = whole;
    // Offset 14 follows the header and holds the length of "Info". The title takes bytes 14 to 18,
    // so the first item starts at 19.
    titleTooLong[14] = 200;
    Bytes itemTooLong = whole;
    itemTooLong[19] = 250; // "Copy"'s length
    // The cut at 26 falls inside the first item: "Copy" ends at byte 23 and its four fields need
    // bytes 24 to 27.
    const Case cases[] = {
        {"empty", {}},
        {"header only", Bytes(whole.begin(), whole.begin() + 14)},
        {"no terminating item", Bytes(whole.begin(), whole.end() - 1)},
        {"an item's fields cut", Bytes(whole.begin(), whole.begin() + 26)},
        {"title past the end", titleTooLong},
        {"item past the end", itemTooLong},
    };
    for (const Case& c : cases)
        EXPECT_EQ(fv::menus::MenuFromResourceData(c.bytes.data(), c.bytes.size()), nullptr)
            << c.what;
    EXPECT_EQ(GetMenu(32001), nullptr) << "no such resource";
}

} // namespace
