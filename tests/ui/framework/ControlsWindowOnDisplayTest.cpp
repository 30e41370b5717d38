// The framework's own controls in a window on an X display (Xvfb), answering a user's clicks
// played through XTest: a tab, a flat button, the picture button and a row of the simple
// list; the window's picture goes to the build tree's screens/.
#include "ControlsWindow.h"
#include "Screens.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/LListener.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/EventQueue.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Timer.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CSimpleList.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace {

using fv::test::OnDisplay;
using namespace fv::screens;

// One object serves as top commander, as the commander the window is made under and as the source
// of events, so the fixture needs only top_ to run the window.
class ControlsTop : public LCommander, public LEventDispatcher {};

// Tallies messages by number. Looking up a message that was never heard yields 0, so a test can
// check for silence as easily as for a count.
class Heard : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void*) override { ++count[inMessage]; }
    std::map<MessageT, int> count;
};

class ControlsWindowOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A skip leaves SetUp here, but googletest still calls TearDown, which then finds no
        // window and res_ at its initial value.
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
        ASSERT_EQ(noErr, fv::test::OpenFrameworkResources(&res_));
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        made_ = MakeControlsWindow(&top_, 100, 120);
        made_.window->Show();
        made_.window->Select();
        made_.window->UpdatePort();
        display_.Presenter().Sync();
    }
    void TearDown() override {
        // The window goes first, while the display, the top commander and the class table it was
        // made with are still in place.
        made_.window.reset();
        made_.icons.reset();
        display_.Close();
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        // res_ still holds kResFileNotOpened when SetUp ended before the resource file was opened,
        // and then there is nothing to close.
        if (res_ != kResFileNotOpened)
            CloseResFile(res_);
    }
    void Click(short h, short v) { display_.Click(made_.window->GetMacWindow(), h, v); }
    // Between checks of the condition the dispatcher handles events, which is how a played click
    // reaches the controls. No result comes back, so the tests check the condition again after
    // each wait.
    void RunUntil(const std::function<bool()>& done) {
        display_.RunUntil(done, [this] { top_.ProcessNextEvent(1); });
    }

    OnDisplay display_;
    ResFileRefNum res_ = kResFileNotOpened;
    ControlsTop top_;
    // Declared after top_, so it would also be destroyed before the commander it was made under.
    ControlsWindow made_;
};

TEST_F(ControlsWindowOnDisplayTest, ControlsAnswerRealClicks) {
    CFVWindow* window = made_.window.get();
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(kControlsTabs));
    auto* list = dynamic_cast<CSimpleList*>(window->FindPaneByID(kControlsList));
    ASSERT_TRUE(tabs && list);
    Heard heard;
    tabs->AddListener(&heard);
    list->AddListener(&heard);
    for (PaneIDT id : {kControlsFold, kControlsUnfold, kControlsScan})
        dynamic_cast<LBroadcaster*>(window->FindPaneByID(id))->AddListener(&heard);

    // The third tab, in the middle of its body.
    Rect third;
    // The rectangle comes from the control itself, so the click follows the tab if the layout
    // moves. Tabs count from one: index 3 is the tab whose selection gives the value 3.
    tabs->GetImp()->GetTabButtonByIndex(3)->CalcTabButtonRect(third);
    Click(short((third.left + third.right) / 2), short(third.top + 6));
    RunUntil([&] { return tabs->GetValue() == 3; });
    EXPECT_EQ(tabs->GetValue(), 3);
    // The control broadcasts its own pane id as the message, and one click must give exactly one.
    EXPECT_EQ(heard.count[kControlsTabs], 1);

    // The second flat button, the picture button and the list's third row.
    Click(366 + 20, 80 + 20);
    // These buttons are followed by their message rather than a value; the zero for the first
    // button shows that the click at (386, 100) did not reach its neighbour.
    RunUntil([&] { return heard.count[kControlsUnfold] > 0; });
    EXPECT_EQ(heard.count[kControlsUnfold], 1);
    EXPECT_EQ(heard.count[kControlsFold], 0);
    Click(12 + 210 + 36, 12 + 160 + 13);
    RunUntil([&] { return heard.count[kControlsScan] > 0; });
    EXPECT_EQ(heard.count[kControlsScan], 1);
    Click(12 + 16 + 40, 12 + 38 + 2 * 18 + 9);
    // The click's height is 12 + 38 + 2 * 18 + 9 = 95: past two rows of 18 and 9 into the next,
    // the middle of row 3, with rows counted from one.
    RunUntil([&] { return list->GetSelectedCell().row == 3; });
    EXPECT_EQ(list->GetSelectedCell().row, 3);
    // The click has to make the list the target as well as select the row.
    EXPECT_TRUE(list->IsTarget());
    EXPECT_EQ(heard.count[CSimpleList::msg_SelectionChanged], 1);

    // What the display shows is what the window drew.
    window->UpdatePort();
    const Image drawn = CaptureWindow(window->GetMacWindow());
    // A mismatch does not end the test, so the picture is still written and can be looked at.
    EXPECT_EQ(display_.Shown(window->GetMacWindow()), fv::test::PortPixels(window->GetMacWindow()));
    fv::test::WriteScreenPng("framework-controls-on-display", drawn);
}

} // namespace
