// The framework's controls written in a layout text, compiled by rezc and built by the class
// library's reanimator: every control reads exactly the fields the compiler writes.
#include "FrameworkFixture.h"

#include "RezCompiler.h"
#include "classlib/LDataStream.h"
#include "classlib/UReanimator.h"
#include "support/FrameworkResources.h"
#include "ui/framework/CFVIconControl.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CFlatButton.h"
#include "ui/framework/CIconDB.h"
#include "ui/framework/CPictButton.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/FrameworkClasses.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fv::test;

// A layout text goes through CompileResourceText to bytes, and UReanimator builds those bytes into
// a window under top_. The checks then read the controls back by pane ID and compare them with the
// numbers in the text. The resources, classes and icons are set up before the build, and the
// window is destroyed before the resource file closes.
TEST_F(FrameworkTest, ControlsComeFromALayoutText) {
    ResFileRefNum res = kResFileNotOpened;
    ASSERT_EQ(noErr, OpenFrameworkResources(&res));
    // The classes the framework hands the controller when it is loaded.
    fv::ui::RegisterFrameworkClasses();
    // The controls are never passed this database, yet the buttons below are expected to hold the
    // very icons it returns. Both IDs named in the layout are therefore registered before the
    // window is built.
    CIconDB icons('UIof', res);
    const SInt32 ids[] = {30100, 30200};
    icons.RegisterIcons(2, ids);

    std::vector<fv::rezc::CompiledResource> out;
    std::string error;
    ASSERT_TRUE(fv::rezc::CompileResourceText(R"(
        resource 'PPob' (4200) {
            window {
                size 420 260  title "Controls"
                tabsControl 'Tabs' { frame 10 10 300 200  tabs 4100  east  margin 2
                                     tabColor 0x3333 0x6666 0x9999  panelColor 0xF000 0xF000 0xF000
                    simpleList 'List' { frame 10 10 120 90  rowHeight 16 }
                    pictButton 'Scan' { frame 150 120 80 32  picture 17100  mask 17101
                                        title "Scan"  message 'Go  ' }
                }
                flatButton 'Fold' { frame 320 20 40 40  icon 30100  rolloverIcon 30200  large }
                iconControl 'Icon' { frame 320 80 32 32  icon 30200 }
            }
        }
    )", "layout.r", out, error)) << error;
    ASSERT_EQ(out.size(), 1u);
    // The stream takes a bare pointer and a length, so the bytes sit in a local that outlives the
    // reading.
    std::vector<uint8_t> data = out[0].entry.data;
    LDataStream stream(data.data(), SInt32(data.size()));
    std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&stream, &top_));
    auto* window = dynamic_cast<LWindow*>(root.get());
    ASSERT_NE(window, nullptr);

    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID('Tabs'));
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetImp()->GetTabButtonCount(), 5);
    EXPECT_TRUE(tabs->GetImp()->IsEast());
    EXPECT_TRUE(tabs->GetImp()->WantsLargeTab());
    EXPECT_EQ(tabs->GetValue(), 1);
    EXPECT_EQ(tabs->GetImp()->GetPanelColor().red, 0xF000);
    Str255 input{5, 'I', 'n', 'p', 'u', 't'};
    // The layout's margin of 2 counts once on each side, plus a fixed 24: a text 30 pixels wide
    // gives 30 + 4 + 24 = 58.
    EXPECT_EQ(tabs->GetImp()->CalcTabButtonWidth(input, false),
              StringWidth(input) + 2 * 2 + 24);
    auto* list = dynamic_cast<CSimpleList*>(window->FindPaneByID('List'));
    ASSERT_NE(list, nullptr);
    // The list is written inside the braces of the tabs control, so that control is its superview,
    // not the window.
    EXPECT_EQ(list->GetSuperView(), tabs);
    EXPECT_EQ(list->GetScrollUnit(), 16);
    EXPECT_EQ(list->GetRowCount(), 0);
    auto* scan = dynamic_cast<CPictButton*>(window->FindPaneByID('Scan'));
    ASSERT_NE(scan, nullptr);
    EXPECT_NE(scan->GetMaskRegion(), nullptr);
    EXPECT_EQ(scan->GetValueMessage(), MessageT('Go  '));
    auto* fold = dynamic_cast<CFlatButton*>(window->FindPaneByID('Fold'));
    ASSERT_NE(fold, nullptr);
    // The icons are compared only after FinishCreate, which the test calls itself for this button
    // and for the icon control below.
    fold->FinishCreate();
    EXPECT_EQ(fold->GetIconSize(), 32);
    EXPECT_EQ(fold->GetNormalIcon(), icons.GetIcon(30100));
    EXPECT_EQ(fold->GetRolloverIcon(), icons.GetIcon(30200));
    auto* icon = dynamic_cast<CFVIconControl*>(window->FindPaneByID('Icon'));
    ASSERT_NE(icon, nullptr);
    icon->FinishCreate();
    EXPECT_EQ(icon->GetIconRef(), icons.GetIcon(30200));
    // Left to the end of the scope, the window would be destroyed after CloseResFile, while its
    // controls may still refer to resources of that file.
    root.reset();
    CloseResFile(res);
}

} // namespace
