// Every window of the framework's resource file as its layout builds it, without a display: no
// visible control lies outside the view that holds it or over a visible sibling; the scanning
// window on both its pages, the advanced page with every section open, the preferences window
// on each of its pages.
#include "ui/framework/DialogFixture.h"

#include "Geometry.h"

#include "core/controller/MainWindowRegistry.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/prefs/CPrefsWindow.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using fv::screens::FindGeometryFaults;

std::string Faults(const LView* root) {
    std::string text;
    for (const fv::screens::GeometryFault& f : FindGeometryFaults(root))
        text += f.Describe() + "; ";
    return text;
}

class LayoutGeometryTest : public fv::test::DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        fv::ui::RunMainWindowRegistrations();
        Iop().RegisterIcons();
    }
    std::unique_ptr<LWindow> Make(ResIDT id) {
        return std::unique_ptr<LWindow>(LWindow::CreateWindow(id, &Iop()));
    }
};

// A layout with a control over its neighbour and one past its view's edge: the check finds
// both, and only those.
TEST_F(LayoutGeometryTest, FindsAControlOverItsSiblingAndOnePastItsViewsEdge) {
    SPaneInfo info;
    info.width = 200;
    info.height = 120;
    LView root(info);
    auto control = [&](PaneIDT id, SInt32 left, SInt32 top, SInt16 width, SInt16 height) {
        return new LControl(PaneInfoIn(&root, id, left, top, width, height), 0, 0, 0, 1);
    };
    control('okay', 10, 10, 60, 20);
    control('over', 50, 20, 60, 20);   // meets 'okay' from x 50 to 70, y 20 to 30
    control('edge', 170, 90, 40, 20);  // reaches x 210 of a view 200 wide
    control('fine', 10, 90, 60, 20);
    const std::vector<fv::screens::GeometryFault> faults = FindGeometryFaults(&root);
    ASSERT_EQ(faults.size(), 2u) << Faults(&root);
    EXPECT_EQ(faults[0].pane->GetPaneID(), PaneIDT('okay'));
    EXPECT_EQ(faults[0].other->GetPaneID(), PaneIDT('over'));
    EXPECT_FALSE(faults[0].outside);
    EXPECT_EQ(faults[1].pane->GetPaneID(), PaneIDT('edge'));
    EXPECT_TRUE(faults[1].outside);
}

TEST_F(LayoutGeometryTest, TheScanningWindowOnBothPagesWithEverySectionOpen) {
    std::unique_ptr<LWindow> window = Make(CFarvellaUI::kLayoutID);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(Faults(window.get()), "") << "the simple page";
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CFarvellaUI::kModeTabs));
    ASSERT_NE(tabs, nullptr);
    tabs->SetValue(2);
    EXPECT_EQ(Faults(window.get()), "") << "the advanced page";
    auto* page = dynamic_cast<CPageAdvanced*>(window->FindPaneByID(130));
    ASSERT_NE(page, nullptr);
    for (LView* section : page->GetSections()) {
        section->Show();
        if (LPane* box = section->FindPaneByID('vExp'))
            box->SetValue(1);
        EXPECT_EQ(Faults(section), "") << "section " << fv::screens::PaneIdText(section->GetPaneID());
    }
}

TEST_F(LayoutGeometryTest, ThePreferencesWindowOnEachPage) {
    std::unique_ptr<LWindow> window = Make(CPrefsWindow::kLayoutID);
    ASSERT_NE(window, nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(window->FindPaneByID(CPrefsWindow::kTabs));
    ASSERT_NE(tabs, nullptr);
    for (SInt32 tab = 1; tab <= 4; ++tab) {
        tabs->SetValue(tab);
        EXPECT_EQ(Faults(window.get()), "") << "page " << tab;
    }
}

TEST_F(LayoutGeometryTest, EveryOtherWindowOfTheResourceFile) {
    const SInt16 count = Count1Resources('PPob');
    int windows = 0;
    for (SInt16 i = 1; i <= count; ++i) {
        Handle h = Get1IndResource('PPob', i);
        ASSERT_NE(h, nullptr);
        ResID id = 0;
        ResType type = 0;
        Str255 name;
        GetResInfo(h, &id, &type, name);
        const auto* bytes = reinterpret_cast<const uint8_t*>(*h);
        const uint32_t root = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 |
                              uint32_t(bytes[2]) << 8 | bytes[3];
        // Panels and sections are checked inside their windows.
        if (root == 'view' || root == 'PgSm' || root == 'PgAd' || root == 'SndD')
            continue;
        std::unique_ptr<LWindow> window = Make(id);
        ASSERT_NE(window, nullptr) << "layout " << id;
        EXPECT_EQ(Faults(window.get()), "")
            << "layout " << id << " " << std::string(reinterpret_cast<char*>(name + 1), name[0]);
        ++windows;
    }
    EXPECT_GT(windows, 20);
}

// Every control of the small dialogs (the progress windows, the waits, the scanner test, the
// about box, the confirmations), shown or kept hidden until its opener shows it, keeps a margin
// of at least 10 pixels from the window's edges, as a dialog's buttons and texts do.
TEST_F(LayoutGeometryTest, TheSmallDialogsKeepTheirControlsOffTheEdges) {
    constexpr int kMargin = 10;
    for (ResIDT id : {200, 204, 205, 206, 207, 208, 209, 210, 301, 302, 303, 304, 602}) {
        std::unique_ptr<LWindow> window = Make(id);
        ASSERT_NE(window, nullptr) << "layout " << id;
        SDimension16 size{};
        window->GetFrameSize(size);
        std::vector<const LPane*> panes;
        std::function<void(const LView*)> collect = [&](const LView* view) {
            for (const LPane* pane : view->GetSubPanes()) {
                if (const auto* inner = dynamic_cast<const LView*>(pane))
                    collect(inner);
                else
                    panes.push_back(pane);
            }
        };
        collect(window.get());
        for (const LPane* pane : panes) {
            Rect r{};
            pane->CalcPortFrameRect(r);
            EXPECT_TRUE(r.left >= kMargin && r.top >= kMargin && r.right <= size.width - kMargin &&
                        r.bottom <= size.height - kMargin)
                << "layout " << id << ": " << fv::screens::PaneIdText(pane->GetPaneID())
                << " at " << r.left << "," << r.top << " to " << r.right << "," << r.bottom
                << " in " << size.width << " x " << size.height;
        }
    }
}

} // namespace
