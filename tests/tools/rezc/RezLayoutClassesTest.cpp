// Layouts with pop-ups, little arrows, radio groups and multi-panel views, compiled and then
// read back by the class library's reanimator.
#include "RezCompiler.h"

#include "classlib/LDataStream.h"
#include "classlib/LEditText.h"
#include "classlib/LLittleArrows.h"
#include "classlib/LMultiPanelView.h"
#include "classlib/LPopupButton.h"
#include "classlib/LRadioButton.h"
#include "classlib/LTabGroup.h"
#include "classlib/LWindow.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Gives null when the text does not compile, yields other than one resource, or reads back as
// something other than a window. Only the compiler writes to error, so it may be empty after a
// null result.
std::unique_ptr<LWindow> Build(const std::string& text, std::string& error) {
    std::vector<fv::rezc::CompiledResource> out;
    if (!fv::rezc::CompileResourceText(text, "layout.r", out, error) || out.size() != 1)
        return nullptr;
    // These bytes last only until Build returns, so the window must be read completely from the
    // stream before then.
    std::vector<uint8_t> data = out[0].entry.data;
    LDataStream stream(data.data(), SInt32(data.size()));
    return std::unique_ptr<LWindow>(
        dynamic_cast<LWindow*>(UReanimator::ObjectsFromStream(&stream, nullptr)));
}

TEST(RezLayoutClasses, TheNewPanesReadBackAsTheirClasses) {
    // The reanimator creates objects through the registered class table, so registration has to
    // precede Build.
    UControlRegistry::RegisterClasses();
    std::string error;
    std::unique_ptr<LWindow> window = Build(R"(
        resource 'PPob' (4000) {
            window {
                size 400 300  title "Preferences"
                popupButton 'Mode' { frame 10 10 160 20  value 2
                                     item "Colour"  item "(Grey"  item "-"  item "Black" }
                littleArrows 'OfSp' { frame 200 10 13 22  min -1  max 1 }
                radioGroup 'Srce' { frame 10 40 200 20  current 'Film'
                    radioButton 'Flat' { frame 0 0 90 18  title "Flatbed" }
                    radioButton 'Film' { frame 100 0 90 18  title "Film" }
                }
                multiPanelView 4001 { frame 10 70 380 200  message 'Tabs'
                                      panel 4010  panel 4011 }
            }
        }
    )",
                                            error);
    ASSERT_NE(window, nullptr) << error;
    auto* popup = dynamic_cast<LPopupButton*>(window->FindPaneByID('Mode'));
    ASSERT_NE(popup, nullptr);
    // The separator counts as an item, so "Black" is item 4.
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 4);
    EXPECT_EQ(popup->GetValue(), 2);
    // The opening parenthesis in "(Grey" disables the item and is not part of its name. The value
    // 2 above still selects it, so a disabled item can be the current one.
    EXPECT_FALSE(IsMenuItemEnabled(popup->GetMacMenuH(), 2));
    EXPECT_TRUE(IsMenuItemSeparator(popup->GetMacMenuH(), 3));
    // The layout gives the pop-up no message, and its pane id serves as one.
    EXPECT_EQ(popup->GetValueMessage(), MessageT('Mode'));

    auto* arrows = dynamic_cast<LLittleArrows*>(window->FindPaneByID('OfSp'));
    ASSERT_NE(arrows, nullptr);
    EXPECT_EQ(arrows->GetMinValue(), -1);
    EXPECT_EQ(arrows->GetMaxValue(), 1);
    // The layout states no value, only the limits -1 and 1, and the arrows start at 0 between
    // them.
    EXPECT_EQ(arrows->GetValue(), 0);

    auto* group = dynamic_cast<LRadioGroupView*>(window->FindPaneByID('Srce'));
    ASSERT_NE(group, nullptr);
    // The current button is named by its pane id, here the second button, so a group that simply
    // took its first would fail.
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT('Film'));

    auto* panels = dynamic_cast<LMultiPanelView*>(window->FindPaneByID(4001));
    ASSERT_NE(panels, nullptr);
    EXPECT_EQ(panels->GetSwitchMessage(), MessageT('Tabs'));
    EXPECT_EQ(panels->GetPanelCount(), 2);
    // Panels count from 1, so index 2 is the second one listed.
    EXPECT_EQ(panels->GetPanelLayoutID(2), 4011);
    // The window is destroyed while its classes are still registered, and the table goes
    // afterwards.
    window.reset();
    URegistrar::DisposeClassTable();
}

// Tab goes round the fields of a tab group in the order the layout names them, those inside a
// view of the group too, and never to a field outside the group.
TEST(RezLayoutClasses, ATabGroupTakesTheFieldsInsideIt) {
    UControlRegistry::RegisterClasses();
    std::string error;
    // Declared before the window, so it is destroyed after it. The window becomes its subordinate,
    // which lets the end of the test see whether anything stayed attached; Build passes no
    // commander and could not show that.
    LCommander top;
    std::vector<fv::rezc::CompiledResource> out;
    ASSERT_TRUE(fv::rezc::CompileResourceText(R"(
        resource 'PPob' (4100) {
            window {
                size 300 200  title "Offsets"
                editText 'Out ' { frame 10 160 80 18 }
                tabGroup 'Grp ' { frame 0 0 300 150
                    editText 'EdC ' { frame 10 10 80 18 }
                    view { frame 0 40 300 60
                        editText 'EdA ' { frame 10 10 80 18 }
                    }
                    editText 'EdB ' { frame 10 110 80 18 }
                }
            }
        }
    )",
                                              "layout.r", out, error))
        << error;
    ASSERT_EQ(out.size(), 1u);
    std::vector<uint8_t> data = out[0].entry.data;
    LDataStream stream(data.data(), SInt32(data.size()));
    std::unique_ptr<LWindow> window(
        dynamic_cast<LWindow*>(UReanimator::ObjectsFromStream(&stream, &top)));
    ASSERT_NE(window, nullptr);
    auto* group = dynamic_cast<LTabGroupView*>(window->FindPaneByID('Grp '));
    // Gives null for a missing pane or one of another class, hence the check of the four fields
    // before they are used.
    auto field = [&](PaneIDT id) { return dynamic_cast<LEditText*>(window->FindPaneByID(id)); };
    ASSERT_TRUE(group && field('EdA ') && field('EdB ') && field('EdC ') && field('Out '));
    EXPECT_EQ(group->GetSuperCommander(), window.get());
    // The plain view around 'EdA ' takes no part in the command chain: the field answers to the
    // group directly, as a field placed straight in the group would.
    EXPECT_EQ(field('EdA ')->GetSuperCommander(), group);
    EXPECT_EQ(field('Out ')->GetSuperCommander(), window.get());

    // Keys go to the current target, so the round needs a known start: the group's first field in
    // the layout.
    ASSERT_TRUE(LCommander::SwitchTarget(field('EdC ')));
    EventRecord tab{};
    tab.what = keyDown;
    tab.message = '\t';
    // Sends the key to whichever field is the target now and returns the target afterwards, so
    // successive calls walk on from where the last one stopped.
    auto press = [&](EventModifiers modifiers) {
        tab.modifiers = modifiers;
        LCommander::GetTarget()->ProcessKeyPress(tab);
        return LCommander::GetTarget();
    };
    // The layout's order is 'EdC ', 'EdA ', 'EdB '. The ids sort differently, so an order taken
    // from them would fail here.
    EXPECT_EQ(press(0), field('EdA '));
    EXPECT_EQ(press(0), field('EdB '));
    EXPECT_EQ(press(0), field('EdC ')) << "round again, never to the field outside";
    // Shift reverses the direction, and going back from the first field wraps to the last.
    EXPECT_EQ(press(shiftKey), field('EdB '));
    // Closing the window takes the group and its fields with it.
    window.reset();
    EXPECT_EQ(top.GetSubCommanders().GetCount(), 0u);
    URegistrar::DisposeClassTable();
}

TEST(RezLayoutClasses, PropertiesStayWithTheirPanes) {
    struct Case {
        const char* pane;
        const char* fault;
    };
    // 'panel', 'item' and 'current' are accepted in other panes of these layouts, so their
    // rejection here depends on the pane they stand in. The number 40000 exceeds 32767, the most a
    // signed 16-bit id can hold.
    const Case cases[] = {
        {"popupButton { panel 3 }", "'panel' is not a property"},
        {"littleArrows { item \"a\" }", "'item' is not a property"},
        {"multiPanelView { panel 40000 }", "out of range"},
        {"multiPanelView { caption { } }", "only windows and views hold panes"},
        {"radioButton { current 1 }", "'current' is not a property"},
    };
    for (const Case& c : cases) {
        // Fresh for every case, so an earlier message cannot satisfy a later check.
        std::vector<fv::rezc::CompiledResource> out;
        std::string error;
        const std::string text =
            std::string("resource 'PPob' (1) { window { size 10 10 ") + c.pane + " } }";
        EXPECT_FALSE(fv::rezc::CompileResourceText(text, "layout.r", out, error)) << c.pane;
        // Looks for the fault anywhere in the message, which leaves the compiler free to put other
        // text around it.
        EXPECT_NE(error.find(c.fault), std::string::npos) << c.pane << ": " << error;
    }
}

} // namespace
