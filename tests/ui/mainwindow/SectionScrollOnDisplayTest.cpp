// The advanced page's sections stay inside their scroll area, on an X display (Xvfb) with clicks
// played through XTest: with "Tone adjustments" open, the sections scrolled to their end and
// "Threshold and calibration" opened with a click, nothing is drawn over the page's settings
// above the area or over the Preview, Zoom, Clear and Scan buttons below it, also when the
// whole window is drawn again.
#include "MainWindowOnDisplayFixture.h"

#include "classlib/LScroller.h"
#include "ui/advanced/page/CPageAdvanced.h"

#include <vector>

namespace {
namespace section_scroll_on_display_test {

class SectionScrollOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        page_ = ClickAdvancedTab();
        ASSERT_NE(page_, nullptr);
        area_ = page_->FindPaneByID('imaP');
        ASSERT_NE(area_, nullptr);
    }

    LView* Section(PaneIDT id) {
        for (LView* section : page_->GetSections())
            if (section->GetPaneID() == id)
                return section;
        return nullptr;
    }
    // The user's click on a section's disclosure box.
    void Toggle(PaneIDT id) {
        LView* section = Section(id);
        ASSERT_NE(section, nullptr);
        LPane* box = section->FindPaneByID('vExp');
        ASSERT_NE(box, nullptr);
        Rect r{};
        box->CalcPortFrameRect(r);
        const long before = box->GetUserCon();
        const Point p = fv::test::OnDisplay::GlobalOf(window_->GetMacWindow(), short(r.left + 8),
                                                      short((r.top + r.bottom) / 2));
        display_.Probe().Click(p.h, p.v);
        RunUntil([&] { return box->GetUserCon() != before; });
        ASSERT_NE(box->GetUserCon(), before);
    }
    // What the display shows above the scroll area (the page's settings) and below it (the
    // window's buttons).
    std::vector<uint32_t> Above() {
        Rect r{};
        area_->CalcPortFrameRect(r);
        return Pixels(window_, r.left, r.top - 90, r.right - r.left, 90);
    }
    std::vector<uint32_t> Below() {
        Rect r{};
        window_->FindPaneByID('PrvB')->CalcPortFrameRect(r);
        Rect scan{};
        window_->FindPaneByID('Scan')->CalcPortFrameRect(scan);
        return Pixels(window_, r.left, r.top - 4, scan.right - r.left + 4, r.bottom - r.top + 8);
    }

    CPageAdvanced* page_ = nullptr;
    LPane* area_ = nullptr;
};

TEST_F(SectionScrollOnDisplayTest, SectionsScrolledToTheirEndDrawOnlyInsideTheirArea) {
    const std::vector<uint32_t> above = Above();
    const std::vector<uint32_t> below = Below();
    ASSERT_FALSE(above.empty());
    ASSERT_FALSE(below.empty());

    ASSERT_NO_FATAL_FAILURE(Toggle('Vie6')); // Tone adjustments
    auto* bar = dynamic_cast<LScrollBar*>(page_->FindPaneByID(CPageAdvanced::kSectionScrollBar));
    ASSERT_NE(bar, nullptr) << "the open sections are taller than their area";
    ASSERT_TRUE(bar->IsVisible());
    // Scrolled to the end, as the bar's thumb dragged down sets it.
    bar->SetValue(bar->GetMaxValue());
    RunUntil([] { return false; }, 6);
    ASSERT_NO_FATAL_FAILURE(Toggle('Vie4')); // Threshold and calibration
    RunUntil([] { return false; }, 6);

    EXPECT_TRUE(Above() == above) << "nothing of the sections over the page's settings";
    EXPECT_TRUE(Below() == below) << "nothing of the sections over Preview, Zoom, Clear, Scan";
    Picture(window_, "sections-scrolled");

    // The whole window drawn again (as after a preview).
    window_->Refresh();
    EXPECT_TRUE(Above() == above) << "a full redraw keeps the scrolled-out sections hidden";
    EXPECT_TRUE(Below() == below);
}

} // namespace section_scroll_on_display_test
} // namespace
