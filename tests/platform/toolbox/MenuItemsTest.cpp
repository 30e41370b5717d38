/*
 * Checks how menu items get their text and properties, and how these survive later edits.
 * AppendMenu interprets metacharacters, while the MenuItemText calls take the text literally,
 * except that a leading dash makes a separator. Items are addressed by an index that starts at 1,
 * so inserting at the front shifts the others.
 */
#include "toolbox/Menus.h"

#include "platform/toolbox/UiTestSupport.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using fv::test::PStr;

std::string ItemText(MenuRef menu, MenuItemIndex item) {
    Str255 text;
    GetMenuItemText(menu, item, text);
    return std::string(reinterpret_cast<const char*>(text + 1), text[0]);
}

bool IsSeparator(MenuRef menu, MenuItemIndex item) {
    MenuItemAttributes attributes = 0;
    GetMenuItemAttributes(menu, item, &attributes);
    return (attributes & kMenuItemAttrSeparator) != 0;
}

} // namespace

TEST(MenuItems, AppendMenuReadsMetacharacters) {
    MenuRef menu = NewMenu(1, PStr("File"));
    // Six items, ended by ";" or a return. "(" disables, "/S" sets the command key, "!x" the mark
    // and a lone "-" a separator; "^1" and "<B" are taken out of the text, leaving "Icon".
    AppendMenu(menu, PStr("(Open;Save/S;!xMarked;-;^1<BIcon\rLast"));
    ASSERT_EQ(CountMenuItems(menu), 6);
    EXPECT_EQ(ItemText(menu, 1), "Open");
    EXPECT_FALSE(IsMenuItemEnabled(menu, 1));
    EXPECT_EQ(ItemText(menu, 2), "Save");
    CharParameter key = 0;
    GetItemCmd(menu, 2, &key);
    EXPECT_EQ(key, 'S');
    CharParameter mark = 0;
    GetItemMark(menu, 3, &mark);
    EXPECT_EQ(mark, 'x');
    EXPECT_EQ(ItemText(menu, 3), "Marked");
    EXPECT_TRUE(IsSeparator(menu, 4));
    EXPECT_EQ(ItemText(menu, 5), "Icon");
    EXPECT_FALSE(IsSeparator(menu, 5));
    EXPECT_EQ(ItemText(menu, 6), "Last");
    DisposeMenu(menu);
}

TEST(MenuItems, TextsBeginningWithADashAreSeparatorsUntilTheAttributeIsCleared) {
    MenuRef menu = NewMenu(2, nullptr);
    AppendMenuItemText(menu, PStr("A;B(C"));
    EXPECT_EQ(ItemText(menu, 1), "A;B(C") << "literal";
    EXPECT_FALSE(IsSeparator(menu, 1));
    SetMenuItemText(menu, 1, PStr("-10 %"));
    EXPECT_TRUE(IsSeparator(menu, 1));
    // The third argument lists attributes to set, the fourth those to clear. Only the attribute
    // goes; the text keeps its dash.
    EXPECT_EQ(ChangeMenuItemAttributes(menu, 1, 0, kMenuItemAttrSeparator), noErr);
    EXPECT_FALSE(IsSeparator(menu, 1));
    EXPECT_EQ(ItemText(menu, 1), "-10 %");
    // Index 0 inserts before the first item, so the new separator becomes item 1.
    InsertMenuItemText(menu, PStr("-"), 0);
    EXPECT_TRUE(IsSeparator(menu, 1));
    SetMenuItemText(menu, 1, PStr("Text"));
    EXPECT_FALSE(IsSeparator(menu, 1));
    EXPECT_EQ(ChangeMenuItemAttributes(menu, 9, kMenuItemAttrSeparator, 0), errMenuItemNotFound);
    DisposeMenu(menu);
}

TEST(MenuItems, ReferenceValuesStayWithTheirItems) {
    MenuRef menu = NewMenu(3, nullptr);
    AppendMenuItemText(menu, PStr("one"));
    AppendMenuItemText(menu, PStr("two"));
    int target = 0;
    EXPECT_EQ(SetMenuItemRefCon(menu, 2, reinterpret_cast<URefCon>(&target)), noErr);
    // Starts at a value that is not the default, so the 0 below proves that the call wrote it.
    URefCon refCon = -1;
    EXPECT_EQ(GetMenuItemRefCon(menu, 1, &refCon), noErr);
    EXPECT_EQ(refCon, 0);
    InsertMenuItemText(menu, PStr("zero"), 0);
    EXPECT_EQ(GetMenuItemRefCon(menu, 3, &refCon), noErr);
    EXPECT_EQ(refCon, reinterpret_cast<URefCon>(&target)) << "the value moves with its item";
    EXPECT_EQ(GetMenuItemRefCon(menu, 4, &refCon), errMenuItemNotFound);
    // A failed lookup also resets the output to 0, wiping the value read before.
    EXPECT_EQ(refCon, 0);
    EXPECT_EQ(SetMenuItemRefCon(menu, 0, 1), errMenuItemNotFound);
    DisposeMenu(menu);
}
