// The custom-size window on an X display (Xvfb), driven by a user's clicks and keys played
// through XTest: a size is added, a second one added and deleted, the window saved; the saved
// sizes come back in the output-size menu of a purpose item built again from the files. The
// window's picture goes to the build tree's screens/.
#include "CustomWindowFixture.h"
#include "Screens.h"

#include "core/messages/ShowMessage.h"
#include "support/OnDisplay.h"
#include "support/ScreenPng.h"
#include "toolbox/Menus.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
#include "ui/framework/CSimpleList.h"
#include "ui/simple/custom/CustomSizeFiles.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include <chrono>

namespace {

using namespace fv::test;
using W = CCustomItemWindow;

class CustomItemWindowOnDisplayTest : public CustomWindowFixture {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        CustomWindowFixture::SetUp();
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
    }
    void TearDown() override {
        if (!display_.IsOpen())
            return;
        CustomWindowFixture::TearDown();
        display_.Close();
    }

    Point At(PaneIDT id, short dh = 0, short dv = 0) const {
        Rect r{};
        window_->FindPaneByID(id)->CalcPortFrameRect(r);
        const short h = dh ? short(r.left + dh) : short((r.left + r.right) / 2);
        const short v = dv ? short(r.top + dv) : short((r.top + r.bottom) / 2);
        return OnDisplay::GlobalOf(window_->GetMacWindow(), h, v);
    }
    void Click(PaneIDT id, short dh = 0, short dv = 0) {
        const Point p = At(id, dh, dv);
        display_.Probe().Click(p.h, p.v);
    }
    void RunUntil(const std::function<bool()>& done) {
        // A real-time bound: the tests' clock may be simulated, the X server answers in real time.
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < until)
            top_.ProcessNextEvent(6);
        for (int i = 0; i < 50 && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
            top_.ProcessNextEvent(0);
    }
    std::string Text(PaneIDT id) const { return PaneText(window_->FindPaneByID(id)); }
    // Clicks after the field's text, clears it and types the keys (X key names; "Shift+p" with
    // the shift key held).
    void TypeInto(PaneIDT id, const std::vector<std::string>& keys, const std::string& expect) {
        auto* field = dynamic_cast<CFVEditText*>(window_->FindPaneByID(id));
        Rect r{};
        field->CalcPortFrameRect(r);
        Click(id, short(r.right - r.left - 4));
        RunUntil([&] { return field->IsTarget(); });
        ASSERT_TRUE(field->IsTarget());
        for (size_t i = 0; i < 12; ++i)
            display_.Probe().Type("BackSpace");
        for (const std::string& key : keys) {
            if (key.rfind("Shift+", 0) == 0)
                display_.Probe().Type(key.substr(6), {"Shift_L"});
            else
                display_.Probe().Type(key);
        }
        RunUntil([&] { return Text(id) == expect; });
        ASSERT_EQ(Text(id), expect);
        display_.Probe().Type("Tab");
        RunUntil([&] { return !field->IsDirty(); });
    }

    OnDisplay display_;
    CCustomItemWindow* window_ = nullptr;
};

TEST_F(CustomItemWindowOnDisplayTest, RealClicksAndKeysAddAndDeleteASize) {
    std::string folder;
    ASSERT_EQ(CustomSizeFolder("English", folder), noErr);
    log_.onVerdict = [&](const SCustomItemData& data) {
        if (!data.changed)
            return;
        CSimItem sizes;
        for (auto* list : {data.printItems, data.screenItems})
            for (COutputSizeItem* item : *list)
                sizes.AddSubItem(item);
        EXPECT_EQ(SaveCustomSizes(sizes, folder, "English"), noErr);
    };
    window_ = Open(W::kAdvancedLayout, 0, 300);
    ASSERT_NE(window_, nullptr);
    window_->UpdatePort();
    display_.Presenter().Sync();

    // "Poster", 8 x 10 inches, added with a click on Add.
    TypeInto(W::kNameField, {"Shift+p", "o", "s", "t", "e", "r"}, "Poster");
    TypeInto(W::kWidthField, {"8"}, "8");
    TypeInto(W::kHeightField, {"1", "0"}, "10");
    Click(W::kAddButton);
    RunUntil([&] { return window_->GetPrintItems().size() == 1; });
    ASSERT_EQ(window_->GetPrintItems().size(), 1u);
    EXPECT_EQ(ItemName(window_->GetPrintItems()[0]), "Poster");
    EXPECT_EQ(window_->GetPrintItems()[0]->GetItemID(), 0x47000001u);
    EXPECT_DOUBLE_EQ(window_->GetPrintItems()[0]->GetWidth(), 9600.0);
    EXPECT_DOUBLE_EQ(window_->GetPrintItems()[0]->GetHeight(), 12000.0);

    // The proposed entry as it stands.
    Click(W::kAddButton);
    RunUntil([&] { return window_->GetPrintItems().size() == 2; });
    ASSERT_EQ(window_->GetPrintItems().size(), 2u);

    // The second row selected with a click and deleted (the confirmation answered Yes).
    auto* list = dynamic_cast<CSimpleList*>(window_->FindPaneByID(W::kSizeList));
    Click(W::kSizeList, 30, 18 + 9);
    RunUntil([&] { return list->GetSelectedCell().row == 2; });
    ASSERT_EQ(list->GetSelectedCell().row, 2);
    EXPECT_EQ(Text(W::kNameField), "Custom");
    {
        StDisableErr yes;
        Click(W::kDeleteButton);
        RunUntil([&] { return window_->GetPrintItems().size() == 1; });
    }
    ASSERT_EQ(window_->GetPrintItems().size(), 1u);

    // What the display shows is what the window drew.
    window_->UpdatePort();
    display_.Presenter().Sync();
    const fv::screens::Image drawn = fv::screens::CaptureWindow(window_->GetMacWindow());
    fv::test::WriteScreenPng("custom-size-on-display", drawn);

    Click(W::kSaveButton);
    RunUntil([&] { return !log_.verdicts.empty() && GetWindowList() == nullptr; });
    ASSERT_EQ(log_.verdicts.size(), 1u);
    EXPECT_TRUE(log_.verdicts[0].changed);
    window_ = nullptr;

    // Opened again: the purpose item is built anew and reads the files.
    CPurposeItem* again = MakePurpose(0xA0000008);
    AppendCustomSizes(again, folder, "English");
    MenuRef menu = NewMenu(1, reinterpret_cast<const unsigned char*>("\0"));
    again->BuildMenu(menu, 0);
    const UInt16 count = CountMenuItems(menu);
    Str255 last{};
    GetMenuItemText(menu, count, last);
    DisposeMenu(menu);
    EXPECT_EQ(count, 6);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(last + 1), last[0]), "Poster");
}

} // namespace
