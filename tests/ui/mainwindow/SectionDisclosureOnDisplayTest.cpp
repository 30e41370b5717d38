// The advanced page's sections on an X display (Xvfb), clicked through XTest: a section's header
// is a disclosure triangle beside its title, pointing right while the section is folded and
// down once a click unfolds it, and the section's own on/off choice then shows as a control of
// its own, enabled. The triangle's direction is read from the screen's pixels: the dark pixels
// of a right-pointing triangle lie mostly in its left half, those of a down-pointing one in
// its top half (a check box's are even on every side).
#include "MainWindowOnDisplayFixture.h"

#include "classlib/LPopupButton.h"
#include "ui/advanced/page/CPageAdvanced.h"

#include <vector>

namespace {
namespace section_disclosure_on_display_test {

struct Halves {
    int left = 0, right = 0, top = 0, bottom = 0;
};

// Dark pixels of a width x height area, counted by halves.
Halves DarkHalves(const std::vector<uint32_t>& px, int width, int height) {
    Halves h;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const uint32_t p = px[size_t(y * width + x)];
            const int luma = (int((p >> 16) & 0xFF) * 3 + int((p >> 8) & 0xFF) * 6 + int(p & 0xFF)) / 10;
            if (luma >= 128)
                continue;
            (x < width / 2 ? h.left : h.right) += 1;
            (y < height / 2 ? h.top : h.bottom) += 1;
        }
    return h;
}

class SectionDisclosureOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        ASSERT_NO_FATAL_FAILURE(ShowWindow());
        page_ = ClickAdvancedTab();
        ASSERT_NE(page_, nullptr);
    }

    LView* Section(PaneIDT id) {
        for (LView* section : page_->GetSections())
            if (section->GetPaneID() == id)
                return section;
        return nullptr;
    }
    Halves Triangle(LPane* disclosure, std::vector<uint32_t>* pixels = nullptr) {
        Rect r{};
        disclosure->CalcPortFrameRect(r);
        const int w = r.right - r.left, h = r.bottom - r.top;
        std::vector<uint32_t> px = Pixels(window_, r.left, r.top, w, h);
        EXPECT_EQ(px.size(), size_t(w * h));
        if (px.size() != size_t(w * h))
            return {};
        if (pixels)
            *pixels = px;
        return DarkHalves(px, w, h);
    }

    CPageAdvanced* page_ = nullptr;
};

TEST_F(SectionDisclosureOnDisplayTest, AHeaderIsATriangleThatUnfoldsTheSectionAndItsOwnChoice) {
    // Sharpness: its choices are the unsharp mask's and the descreen's pop-ups.
    LView* section = Section('Vie8');
    ASSERT_NE(section, nullptr);
    LPane* disclosure = section->FindPaneByID('vExp');
    ASSERT_NE(disclosure, nullptr);
    ASSERT_EQ(disclosure->GetUserCon(), 0) << "sections start folded";
    ASSERT_TRUE(disclosure->IsVisible());

    const Halves folded = Triangle(disclosure);
    EXPECT_GT(folded.left, 0);
    EXPECT_GT(folded.left, 2 * folded.right) << "folded: the triangle points right";
    Picture(window_, "section-folded");

    ClickOn(window_, disclosure);
    RunUntil([&] { return disclosure->GetUserCon() == 1; });
    ASSERT_EQ(disclosure->GetUserCon(), 1);
    const Halves unfolded = Triangle(disclosure);
    EXPECT_GT(unfolded.top, 2 * unfolded.bottom) << "unfolded: the triangle points down";

    // The on/off choice is a control of its own, shown and enabled under the header.
    auto* unsharp = dynamic_cast<LPopupButton*>(section->FindPaneByID('unSh'));
    ASSERT_NE(unsharp, nullptr);
    EXPECT_TRUE(unsharp->IsVisible());
    EXPECT_TRUE(unsharp->IsEnabled());
    Rect header{}, choice{};
    disclosure->CalcPortFrameRect(header);
    unsharp->CalcPortFrameRect(choice);
    EXPECT_GE(choice.top, header.bottom) << "the choice lies below the header";
    Picture(window_, "section-unfolded");

    // A second click folds it again and the triangle points right once more.
    ClickOn(window_, disclosure);
    RunUntil([&] { return disclosure->GetUserCon() == 0; });
    ASSERT_EQ(disclosure->GetUserCon(), 0);
    EXPECT_FALSE(unsharp->IsVisible());
    const Halves again = Triangle(disclosure);
    EXPECT_GT(again.left, 2 * again.right);
}

} // namespace section_disclosure_on_display_test
} // namespace
