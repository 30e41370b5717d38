// The curve editor's drawing, read back from its window's pixels: frame, plot, grid, the
// channel curves in their colours and the handles.
#include "ui/tone/curve/CCurveEditView.h"

#include "classlib/LWindow.h"
#include "platform/toolbox/QdTestSupport.h"
#include "toolbox/MacWindows.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using fv::test::PixelOf;

constexpr uint32_t kWhite = 0xFFFFFF;
constexpr uint32_t kBlack = 0x000000;

class CurveDrawing : public testing::Test {
protected:
    void SetUp() override {
        SPaneInfo windowInfo;
        windowInfo.width = 240;
        windowInfo.height = 200;
        windowInfo.left = 40;
        windowInfo.top = 60;
        window = std::make_unique<LWindow>(windowInfo, SWindowInfo{}, nullptr);
        SPaneInfo info;
        info.left = 10;
        info.top = 20;
        info.width = 200; // plot 196 × 148
        info.height = 152;
        info.superView = window.get();
        view = new CCurveEditView(info);
        view->FinishCreate();
        window->Show();
    }

    uint32_t At(int h, int v) const {
        return PixelOf(GetWindowPort(window->GetMacWindow()), short(h), short(v));
    }
    // Whether the colour is drawn at, or next to, a logical point of the plot (the curve is
    // painted pixel by pixel, so a level's own pixel may sit one step aside).
    bool NearLevel(int16_t v, int16_t h, uint32_t colour) const {
        const Point d = view->LPtoDP(Point{v, h});
        for (int dv = -1; dv <= 1; ++dv)
            for (int dh = -1; dh <= 1; ++dh)
                if (At(d.h + 12 + dh, d.v + 22 + dv) == colour)
                    return true;
        return false;
    }

    std::unique_ptr<LWindow> window;
    CCurveEditView* view = nullptr; // owned by the window
};

TEST_F(CurveDrawing, AMasterCurveOverTheGridWithItsHandles) {
    view->AddPoint(0, Point{200, 100});
    view->GenerateCurve(0, false);
    view->Draw(nullptr);
    // Frame ring in black inside the bevel, white paper, gray grid 37 pixels apart.
    EXPECT_EQ(kBlack, At(11, 60));
    EXPECT_EQ(kWhite, At(12 + 20, 22 + 10));
    EXPECT_EQ(0xBBBBBB, At(12 + 37, 22 + 10));
    EXPECT_EQ(0xBBBBBB, At(12 + 5, 22 + 74));
    // The curve runs through its levels over the grid.
    for (int16_t h : {20, 74, 150, 230})
        EXPECT_TRUE(NearLevel(int16_t(view->GetGraphData(0)[h]), h, kBlack)) << h;
    EXPECT_FALSE(NearLevel(150, 150, kBlack));
    // A framed handle: black ring, white inside, black centre.
    const Point c = view->LPtoDP(Point{200, 100});
    EXPECT_EQ(kBlack, At(c.h + 12 - 2, c.v + 22));
    EXPECT_EQ(kWhite, At(c.h + 12 - 1, c.v + 22 - 1));
    EXPECT_EQ(kBlack, At(c.h + 12, c.v + 22));
}

TEST_F(CurveDrawing, OnAColourChannelTheOtherColoursShowAndTheMasterDoesNot) {
    // Red bends up, blue down, the master stays straight; green is active.
    view->AddPoint(1, Point{200, 80});
    view->AddPoint(3, Point{40, 170});
    view->AddPoint(2, Point{128, 128});
    for (int16_t ch = 0; ch < 4; ++ch)
        view->GenerateCurve(ch, false);
    view->SetActiveChannel(2);
    view->Draw(nullptr);
    EXPECT_TRUE(NearLevel(int16_t(view->GetGraphData(1)[40]), 40, 0xFF0000));
    EXPECT_TRUE(NearLevel(int16_t(view->GetGraphData(3)[220]), 220, 0x0000FF));
    EXPECT_TRUE(NearLevel(int16_t(view->GetGraphData(2)[60]), 60, 0x00FF00));
    // Red's own point has no handle on the green channel; the master's line is not drawn.
    const Point red = view->LPtoDP(Point{200, 80});
    EXPECT_EQ(0xFF0000u, At(red.h + 12, red.v + 22));
    EXPECT_FALSE(NearLevel(60, 60, kBlack));
}

TEST_F(CurveDrawing, TheSelectedHandleIsFilled) {
    view->StartTrack(Point{int16_t(22 + 74), int16_t(12 + 98)});
    const int16_t s = view->GetSelectedPoint();
    ASSERT_GE(s, 0);
    const Point* points = nullptr;
    view->GetPoints(0, &points);
    const Point c = view->LPtoDP(points[s]);
    view->Draw(nullptr);
    for (int dv = -2; dv <= 2; ++dv)
        for (int dh = -2; dh <= 2; ++dh)
            ASSERT_EQ(kBlack, At(c.h + 12 + dh, c.v + 22 + dv)) << dh << ", " << dv;
}

} // namespace
