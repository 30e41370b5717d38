// The framework's controls in a window on an X display (Xvfb), answering a user's clicks,
// drags and keys played through XTest; the window's picture goes to the build tree's screens/.
#include "SampleWindow.h"
#include "Screens.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/LListener.h"
#include "classlib/LLittleArrows.h"
#include "classlib/LPopupButton.h"
#include "classlib/LRadioButton.h"
#include "classlib/LScroller.h"
#include "classlib/LTableView.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MenuWindows.h"
#include "toolbox/QuickDrawGWorlds.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/Timer.h"
#include "ui/framework/CFVEditConfirmAttachment.h"
#include "ui/framework/CFVEditText.h"

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>
#include <memory>
#include <string>
#include <thread>

namespace {

using fv::test::OnDisplay;
using namespace fv::screens;

class SampleTop : public LCommander, public LEventDispatcher {};

class Confirmations : public LListener {
public:
    void ListenToMessage(MessageT message, void*) override {
        if (message == CFVEditText::msg_Confirm)
            ++count;
    }
    int count = 0;
};

class SampleWindowOnDisplayTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
        top_.AddAttachment(new CFVEditConfirmAttachment(msg_Event, true));
        window_.reset(MakeSampleWindow(&top_, 100, 120));
        window_->Show();
        window_->Select();
        window_->UpdatePort();
        display_.Presenter().Sync();
    }
    void TearDown() override {
        window_.reset();
        display_.Close();
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
    }

    // The global point of a window-local one.
    Point At(short h, short v) const { return OnDisplay::GlobalOf(window_->GetMacWindow(), h, v); }
    void Click(short h, short v) { display_.Click(window_->GetMacWindow(), h, v); }
    // Pressed at one window-local point, moved and released at another.
    void Drag(short fromH, short fromV, short toH, short toV) {
        display_.Drag(window_->GetMacWindow(), fromH, fromV, toH, toV);
    }
    // Hands the user's input to the class library until the condition holds (or the input
    // stops coming for the bound, which fails the check that follows).
    void RunUntil(const std::function<bool()>& done) {
        display_.RunUntil(done, [this] { top_.ProcessNextEvent(1); });
    }
    std::string FieldText() const {
        Str255 text;
        window_->FindPaneByID(kSampleResolution)->GetDescriptor(text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    }

    OnDisplay display_;
    SampleTop top_;
    std::unique_ptr<CFVWindow> window_;
};

TEST_F(SampleWindowOnDisplayTest, ControlsAnswerRealClicksDragsAndKeys) {
    auto* field = dynamic_cast<CFVEditText*>(window_->FindPaneByID(kSampleResolution));
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID(kSampleMode));
    auto* group = dynamic_cast<LRadioGroupView*>(window_->FindPaneByID(kSampleSource));
    auto* scroller = dynamic_cast<LScroller*>(window_->FindPaneByID(kSampleScroller));
    auto* table = dynamic_cast<LTableView*>(window_->FindPaneByID(kSampleTable));
    ASSERT_TRUE(field && popup && group && scroller && table);
    Confirmations confirmations;
    field->AddListener(&confirmations);

    // The field: a click after its text, three backspaces, "00600" (a letter is refused), Tab.
    Click(170, 24);
    RunUntil([&] { return field->IsTarget(); });
    ASSERT_TRUE(field->IsTarget());
    for (const char* key : {"BackSpace", "BackSpace", "BackSpace", "0", "0", "x", "6", "0", "0"})
        display_.Probe().Type(key);
    RunUntil([&] { return FieldText() == "00600"; });
    EXPECT_EQ(FieldText(), "00600");
    display_.Probe().Type("Tab");
    RunUntil([&] { return confirmations.count > 0; });
    EXPECT_EQ(FieldText(), "600") << "tidied on confirmation";
    EXPECT_EQ(confirmations.count, 1);

    // The little arrows: the up arrow, then the down arrow twice.
    LPane* arrows = window_->FindPaneByID(kSampleArrows);
    ASSERT_NE(arrows, nullptr);
    Click(234, 17);
    RunUntil([&] { return arrows->GetValue() == 6; });
    EXPECT_EQ(arrows->GetValue(), 6);
    Click(234, 31);
    Click(234, 31);
    RunUntil([&] { return arrows->GetValue() == 4; });
    EXPECT_EQ(arrows->GetValue(), 4);

    // The pop-up: pressed on it, released two rows below on "Black and white".
    Drag(190, 55, 190, 99);
    RunUntil([&] { return popup->GetValue() != 1; });
    EXPECT_EQ(popup->GetValue(), 3);

    // The radio group: a click on "Film".
    Click(215, 89);
    RunUntil([&] { return group->GetCurrentRadioID() == kSampleFilm; });
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT(kSampleFilm));
    EXPECT_EQ(window_->FindPaneByID(kSampleFlatbed)->GetValue(), 0);

    // The scroller: two clicks on the down arrow scroll two rows; the thumb dragged to the end
    // of the track shows the last rows.
    Click(308, 236);
    Click(308, 236);
    RunUntil([&] { return table->GetScrollTop() == 36; });
    EXPECT_EQ(table->GetScrollTop(), 36);
    const SInt32 hidden = table->GetImageHeight() - 130;
    const short thumbTop = short(112 + 15 + (130 - 45) * 36 / hidden);
    Drag(308, short(thumbTop + 7), 308, 250);
    RunUntil([&] { return table->GetScrollTop() == hidden; });
    EXPECT_EQ(table->GetScrollTop(), hidden);
    EXPECT_EQ(scroller->GetVerticalBar()->GetValue(), hidden);

    // The table: a click selects a row, a drag moves the selection, the up arrow moves it on.
    Click(40, 120);
    RunUntil([&] { return table->GetSelectedCell().row != 0; });
    // The row under the click: 8 pixels into the table's frame, scrolled by `hidden`.
    const SInt32 clicked = (hidden + 120 - 112) / 18 + 1;
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{clicked, 1}));
    Drag(40, 120, 200, 160);
    RunUntil([&] { return table->GetSelectedCell().col == 2; });
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{clicked + 2, 2}));
    display_.Probe().Type("Up");
    RunUntil([&] { return table->GetSelectedCell().row == clicked + 1; });
    EXPECT_EQ(table->GetSelectedCell(), (STableCell{clicked + 1, 2}));

    // What the display shows is what the window drew.
    window_->UpdatePort();
    const Image drawn = CaptureWindow(window_->GetMacWindow());
    EXPECT_EQ(display_.Shown(window_->GetMacWindow()),
              fv::test::PortPixels(window_->GetMacWindow()));
    fv::test::WriteScreenPng("framework-sample-on-display", drawn);
}

// The pop-up's menu is a window of its own on the display: a click opens it and leaves it
// open, keys and a second click choose, a click outside closes it. The user's side runs on a
// thread of its own, since the menu holds the class library until it closes.
TEST_F(SampleWindowOnDisplayTest, PopupMenuOpensAsAWindowOfItsOwn) {
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID(kSampleMode));
    ASSERT_NE(popup, nullptr);
    ASSERT_EQ(popup->GetValue(), 1);
    Rect content{};
    GetWindowBounds(window_->GetMacWindow(), kWindowContentRgn, &content);
    // Where the menu opens: "Colour" (the current item) over the button at (110, 44).
    fv::menus::PopupPlacement place;
    place.anchor = Rect{short(content.top + 44), short(content.left + 110), short(content.top + 66),
                        short(content.left + 270)};
    const Rect menuBounds = fv::menus::PopupBounds(popup->GetMacMenuH(), place);
    display_.Probe().WatchMaps();

    // Waits (a bounded while) until the condition holds on the display.
    auto waitFor = [](const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until)
            std::this_thread::yield();
        return done();
    };
    struct Seen {
        uint32_t menu = 0;
        bool overrideRedirect = false;
        bool drawn = false;
        std::vector<uint32_t> screen; // the window's content and the menu, as shown
    };
    // The user: a click on the button, the menu looked at, then `choose` carried out. The
    // menu opens with the current item over the button, highlighted.
    uint32_t openMenu = 0; // the menu window `choose` acts on
    auto user = [&](const std::function<void()>& choose) {
        const int highlighted = 1 + (popup->GetValue() - 1) * 22 + 11;
        return std::async(std::launch::async, [&, choose, highlighted] {
            Seen seen;
            const Point at = At(190, 55);
            display_.Probe().Click(at.h, at.v);
            seen.menu = display_.Probe().NextMapped();
            seen.overrideRedirect = display_.Probe().OverrideRedirect(seen.menu);
            // The current item is highlighted once the menu's pixels arrived.
            seen.drawn = waitFor([&] {
                const std::vector<uint32_t> row =
                    display_.Probe().Pixels(seen.menu, 150, highlighted, 1, 1);
                return row.size() == 1 && row[0] == 0x224499;
            });
            seen.screen =
                display_.Probe().Pixels(display_.Probe().Root(), content.left, content.top,
                                        content.right - content.left, content.bottom - content.top);
            openMenu = seen.menu;
            choose();
            seen.drawn =
                seen.drawn && waitFor([&] { return !display_.Probe().Viewable(seen.menu); });
            return seen;
        });
    };
    auto run = [&](std::future<Seen>& job, SInt32 value) {
        RunUntil([&] {
            return job.wait_for(std::chrono::seconds(0)) == std::future_status::ready &&
                   popup->GetValue() == value;
        });
        return job.get();
    };

    // The keys: down to "Grey", Return.
    auto job = user([&] {
        display_.Probe().Type("Down");
        display_.Probe().Type("Return");
    });
    Seen seen = run(job, 2);
    EXPECT_NE(seen.menu, 0u);
    EXPECT_TRUE(seen.overrideRedirect);
    EXPECT_TRUE(seen.drawn) << "the menu showed its items and closed";
    EXPECT_EQ(popup->GetValue(), 2);
    int x = 0, y = 0, width = 0, height = 0;
    EXPECT_FALSE(display_.Probe().Geometry(seen.menu, &x, &y, &width, &height))
        << "the menu window goes";

    // The picture: the window with its menu open over it.
    {
        Image shown;
        shown.width = content.right - content.left;
        shown.height = content.bottom - content.top;
        shown.pixels = seen.screen;
        ASSERT_EQ(shown.pixels.size(), size_t(shown.width) * size_t(shown.height));
        // The menu's border and highlighted first row where the menu was placed.
        const int left = menuBounds.left - content.left;
        const int top = menuBounds.top - content.top;
        EXPECT_EQ(shown.pixels[size_t(top) * size_t(shown.width) + size_t(left + 5)], 0x555555u);
        EXPECT_EQ(shown.pixels[size_t(top + 10) * size_t(shown.width) + size_t(left + 150)],
                  0x224499u);
        fv::test::WriteScreenPng("framework-popup-menu-on-display", shown);
    }

    // A second click, on "Black and white": the row below "Grey", now over the button.
    job = user([&] {
        const Point item = At(190, 44 + 22 + 11);
        display_.Probe().Click(item.h, item.v);
    });
    seen = run(job, 3);
    EXPECT_TRUE(seen.drawn);
    EXPECT_EQ(popup->GetValue(), 3);

    // A click outside the menu closes it with nothing chosen.
    job = user([&] {
        const Point outside = At(380, 150);
        display_.Probe().Click(outside.h, outside.v);
    });
    seen = run(job, 3);
    EXPECT_TRUE(seen.drawn);
    EXPECT_EQ(popup->GetValue(), 3);

    // A click on the current item, which opened over the button where the first click was:
    // the menu closes with that item still chosen (Escape only ends a menu that stayed open).
    bool closedByTheClick = false;
    job = user([&] {
        const Point current = At(190, 55);
        display_.Probe().Click(current.h, current.v);
        closedByTheClick = waitFor([&] { return !display_.Probe().Viewable(openMenu); });
        if (!closedByTheClick)
            display_.Probe().Type("Escape");
    });
    seen = run(job, 3);
    EXPECT_TRUE(closedByTheClick) << "the menu stayed open at a click on its current item";
    EXPECT_EQ(popup->GetValue(), 3);
}

} // namespace
