/*
 * Tests a menu that pairs each item with a command number, looked up in both directions, and the
 * pop-up call that answers the chosen command. Positions count from 1, with 0 for a command that
 * is not there. The pop-up test queues its mouse or key events first, since the call does not
 * return until a choice is made or cancelled.
 */
#include "classlib/LMenu.h"

#include "classlib/LException.h"
#include "platform/toolbox/UiTestSupport.h"

#include <gtest/gtest.h>

namespace {

using fv::test::PStr;

TEST(LMenuTest, ItemsCarryTheirCommands) {
    LMenu menu(300, PStr("Actions"));
    EXPECT_EQ(menu.GetMenuID(), 300);
    EXPECT_EQ(menu.InsertCommand(PStr("Scan"), 1001, 0), 1);
    // Inserting after position 0 puts the item in front, so the order becomes Preview, Scan.
    EXPECT_EQ(menu.InsertCommand(PStr("Preview"), 1002, 0), 1) << "first";
    EXPECT_EQ(menu.InsertCommand(PStr("Close"), cmd_Close, 99), 3) << "past the count: last";
    EXPECT_EQ(menu.GetCount(), 3);
    EXPECT_EQ(menu.CommandFromIndex(1), 1002);
    EXPECT_EQ(menu.CommandFromIndex(2), 1001);
    EXPECT_EQ(menu.CommandFromIndex(4), cmd_Nothing);
    EXPECT_EQ(menu.IndexFromCommand(cmd_Close), 3);
    EXPECT_EQ(menu.IndexFromCommand(4711), 0);
    menu.DisableItem(2);
    EXPECT_FALSE(menu.ItemIsEnabled(2));
    EXPECT_FALSE(menu.ItemIsEnabled(0));
    menu.RemoveCommand(1002);
    EXPECT_EQ(menu.GetCount(), 2);
    // Removing the first item moves Close from 3 to 2.
    EXPECT_EQ(menu.IndexFromCommand(cmd_Close), 2);
}

TEST(LMenuTest, APopUpAnswersTheCommandChosen) {
    FlushEventQueue(GetMainEventQueue());
    LMenu menu(301, PStr(""));
    menu.InsertCommand(PStr("Small"), 11, 99);
    menu.InsertCommand(PStr("Large"), 12, 99);
    // Opened at (200, 100) with "Small" there: "Large" is the row below (rows of 18).
    const Point large{short(100 + 18 + 9), 220};
    fv::test::PostMouse(kEventMouseDown, large);
    fv::test::PostMouse(kEventMouseUp, large);
    EXPECT_EQ(menu.PopUp(Point{100, 200}, 1), 12);
    // Escape closes the menu without a choice.
    fv::test::PostKeyDown(27);
    EXPECT_EQ(menu.PopUp(Point{100, 200}, 1), cmd_Nothing);
}

TEST(LMenuTest, AMissingMenuResourceThrows) {
    EXPECT_THROW(LMenu menu(32002), LException);
}

} // namespace
