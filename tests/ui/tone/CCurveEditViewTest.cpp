// The curve editor's points, tables, coordinate mapping and mouse handling, on a pane whose
// plot is 196 pixels wide and 148 high.
#include "ui/tone/curve/CCurveEditView.h"

#include "classlib/LListener.h"

#include <gtest/gtest.h>

#include <ostream>
#include <vector>

// Found by argument lookup for the platform's point.
inline bool operator==(const Point& a, const Point& b) {
    return a.v == b.v && a.h == b.h;
}
// GoogleTest finds this by argument lookup and uses it in failure messages. Without it a mismatch
// between point lists would print raw bytes.
inline void PrintTo(const Point& p, std::ostream* os) {
    *os << "(v " << p.v << ", h " << p.h << ")";
}

namespace {

// Keeps the broadcasts in order, with heard[i] and params[i] belonging to the same message. The
// parameters stay bare pointers, so a test compares addresses and not what they held at the time.
struct Ear : LListener {
    void ListenToMessage(MessageT message, void* param) override {
        heard.push_back(message);
        params.push_back(param);
    }
    std::vector<MessageT> heard;
    std::vector<void*> params;
};

class CurveEditor : public testing::Test {
protected:
    // The listener joins after FinishCreate, so a test's list starts without anything the pane
    // might say while it is being completed.
    CurveEditor() : view(Info()) {
        view.FinishCreate();
        view.AddListener(&ear);
    }

    static SPaneInfo Info() {
        SPaneInfo info;
        info.left = 10;
        info.top = 20;
        info.width = 200;
        info.height = 152;
        return info;
    }

    // The window-local position of a logical point (the frame starts at (10, 20), the plot 2
    // pixels further in).
    Point Local(int16_t v, int16_t h) const {
        const Point d = view.LPtoDP(Point{v, h});
        // LPtoDP counts from the plot's corner, so top 20 + 2 and left 10 + 2 are added. Level
        // (128, 128) maps to (73, 98) and gives the window point (95, 110).
        return Point{int16_t(d.v + 22), int16_t(d.h + 12)};
    }

    // Returns a copy, so a list taken before an edit can still be compared with the channel after
    // it.
    std::vector<Point> Points(int16_t ch) const {
        const Point* p = nullptr;
        const int16_t n = view.GetPoints(ch, &p);
        return std::vector<Point>(p, p + n);
    }

    CCurveEditView view;
    Ear ear;
};

TEST_F(CurveEditor, ANewPaneShowsTheIdentityOnEveryChannel) {
    for (int16_t ch = 0; ch < 4; ++ch) {
        EXPECT_EQ((std::vector<Point>{{0, 0}, {255, 255}}), Points(ch));
        for (int i = 0; i < 256; ++i)
            ASSERT_EQ(i, view.GetGraphData(ch)[i]);
        for (int i = 0; i < 65536; ++i)
            ASSERT_EQ(i, view.GetGraphData16(ch)[i]);
    }
    EXPECT_EQ(0, view.GetActiveChannel());
    EXPECT_EQ(-1, view.GetSelectedPoint());
}

TEST_F(CurveEditor, PointsStaySortedAndAtMostFifteen) {
    // Starts at -2, which is neither a valid index nor the -1 for "not added", so the checks prove
    // that AddPoint wrote the result.
    int16_t index = -2;
    view.AddPoint(2, Point{40, 100}, index);
    EXPECT_EQ(1, index);
    // Input level 50 sorts before 100, so the new point takes index 1 and the earlier one moves on
    // to 2.
    view.AddPoint(2, Point{10, 50}, index);
    EXPECT_EQ(1, index);
    EXPECT_EQ((std::vector<Point>{{0, 0}, {10, 50}, {40, 100}, {255, 255}}), Points(2));
    // The channel holds four points, so index 4 is one past the end. Changing or deleting there,
    // or at -1, must leave the list alone.
    view.ChangePoint(2, 4, Point{1, 1});
    view.DeletePoint(2, -1);
    view.DeletePoint(2, 4);
    EXPECT_EQ(4u, Points(2).size());
    view.DeletePoint(2, 1);
    EXPECT_EQ((std::vector<Point>{{0, 0}, {40, 100}, {255, 255}}), Points(2));

    std::vector<Point> many;
    // Built with input levels falling from 228 to 0, so the rising order checked below has to come
    // from SetPoints. The checks fix the count and the order, not which fifteen of the twenty
    // stay.
    for (int i = 19; i >= 0; --i)
        many.push_back(Point{int16_t(i * 10), int16_t(i * 12)});
    view.SetPoints(3, many.data(), int16_t(many.size()));
    const auto kept = Points(3);
    ASSERT_EQ(15u, kept.size());
    for (size_t i = 1; i < kept.size(); ++i)
        EXPECT_LT(kept[i - 1].h, kept[i].h);
    view.AddPoint(3, Point{5, 5}, index);
    EXPECT_EQ(-1, index);
    EXPECT_EQ(kept, Points(3));
}

TEST_F(CurveEditor, MapsLevelsToThePlotAndBack) {
    // h × 196 / 255 and 147 − v × 148 / 256; back: h × 255 / 196 and ((148 − v) × 256 − 256) / 148.
    EXPECT_EQ((Point{73, 98}), view.LPtoDP(Point{128, 128}));
    EXPECT_EQ((Point{147, 0}), view.LPtoDP(Point{0, 0}));
    // 255 × 148 / 256 truncates to 147, which puts level 255 on row 0. Across, 255 lands on 196,
    // one past the last plot column 195.
    EXPECT_EQ((Point{0, 196}), view.LPtoDP(Point{255, 255}));
    // The way back truncates too: 98 × 255 / 196 = 127.5 gives 127, so input level 128 does not
    // survive the round trip.
    EXPECT_EQ((Point{128, 127}), view.DPtoLP(Point{73, 98}));
    // Row 0 gives (148 × 256 − 256) / 148 = 254, so a click on the top row of the plot sets 254,
    // not 255.
    EXPECT_EQ((Point{254, 255}), view.DPtoLP(Point{0, 196}));
}

TEST_F(CurveEditor, TheHitTestLooksAtTheColumnOnly) {
    int16_t index = -2;
    // The end point sits at column 196 on row 0, 140 rows away, and is still hit. Two columns of
    // distance count as near; three, as at 193 below, do not.
    EXPECT_TRUE(view.IsNearCurvePoint(Point{140, 194}, index));
    EXPECT_EQ(1, index);
    EXPECT_TRUE(view.IsNearCurvePoint(Point{0, 2}, index));
    EXPECT_EQ(0, index);
    EXPECT_FALSE(view.IsNearCurvePoint(Point{0, 193}, index));
    EXPECT_EQ(-1, index);
    // A click anywhere in the column grabs the point and moves it to the click.
    view.StartTrack(Point{int16_t(22 + 100), int16_t(12 + 196)});
    EXPECT_EQ(1, view.GetSelectedPoint());
    // Row 100 becomes (48 × 256 − 256) / 148 = 81, so the end point moves to output 81 and keeps
    // input 255.
    EXPECT_EQ((Point{int16_t(((148 - 100) * 256 - 256) / 148), 255}), Points(0)[1]);
    EXPECT_EQ((std::vector<MessageT>{CCurveEditView::msg_CurveChanging}), ear.heard);
}

TEST_F(CurveEditor, AFullChannelAddsNothingButTheReleaseStillReports) {
    std::vector<Point> points;
    for (int i = 0; i < 15; ++i)
        points.push_back(Point{int16_t(i * 18), int16_t(i * 18)});
    view.SetPoints(0, points.data(), 15);
    view.GenerateCurve(0, false);
    // Input 9 falls on column 6, between the points at columns 0 and 13. Both are out of reach, so
    // the click asks for a new point.
    const Point click = Local(100, 9);
    view.StartTrack(click);
    EXPECT_EQ(-1, view.GetSelectedPoint());
    EXPECT_TRUE(ear.heard.empty());
    view.EndTrack(click);
    EXPECT_EQ((std::vector<MessageT>{CCurveEditView::msg_CurveChanged}), ear.heard);
    // The message carries the address of the channel's own 8-bit table, not of a copy.
    EXPECT_EQ(view.GetGraphData(0), ear.params.back());
    EXPECT_EQ(15u, Points(0).size());
}

TEST_F(CurveEditor, TwoEndPointsKeepTheirOrderAndCannotBeRemoved) {
    view.SetActiveChannel(1);
    view.StartTrack(Local(255, 255));
    ASSERT_EQ(1, view.GetSelectedPoint());
    view.ContinueTrack(Local(200, 0));
    // Dragged to input 0, the right end point stops at 1, one level above its neighbour at 0.
    EXPECT_EQ(1, Points(1)[1].h);
    // Outside the plot the point is not hidden either.
    view.ContinueTrack(Point{400, -50});
    view.EndTrack(Point{400, -50});
    const auto points = Points(1);
    ASSERT_EQ(2u, points.size());
    EXPECT_EQ(1, points[1].h);
    EXPECT_GE(points[1].v, 0);
    for (int16_t ch : {0, 2, 3})
        EXPECT_EQ((std::vector<Point>{{0, 0}, {255, 255}}), Points(ch));
}

TEST_F(CurveEditor, APointDraggedOutOfThePlotHidesAndIsDeletedWhenReleasedThere) {
    view.StartTrack(Local(200, 60));
    ASSERT_EQ(1, view.GetSelectedPoint());
    ASSERT_EQ(3u, Points(0).size());
    EXPECT_GT(view.GetGraphData(0)[60], 150);

    // Column 410 is well beyond the pane's right edge at 210.
    const Point outside{int16_t(22 + 60), int16_t(10 + 400)};
    view.ContinueTrack(outside);
    // While the drag lasts the point stays in the list with a marker as its output level. The
    // curve skips it, so the table is the identity again.
    EXPECT_EQ(CCurveEditView::kHiddenLevel, Points(0)[1].v);
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(i, view.GetGraphData(0)[i]);

    // Coming back into the plot revives the same point, so the drag goes on without a new click.
    view.ContinueTrack(Local(30, 90));
    EXPECT_LT(view.GetGraphData(0)[90], 60);
    // On another point's input level it hides too.
    view.ContinueTrack(Local(30, 255));
    EXPECT_EQ(CCurveEditView::kHiddenLevel, Points(0)[1].v);

    view.ContinueTrack(outside);
    // Only the release removes the hidden point, and it clears the selection as well.
    view.EndTrack(outside);
    EXPECT_EQ((std::vector<Point>{{0, 0}, {255, 255}}), Points(0));
    EXPECT_EQ(-1, view.GetSelectedPoint());
    EXPECT_EQ(CCurveEditView::msg_CurveChanged, ear.heard.back());
}

TEST_F(CurveEditor, AControlClickDeletesOnlyInnerPoints) {
    view.AddPoint(0, Point{180, 120});
    view.GenerateCurve(0, false);
    view.ControlClick(Local(0, 0));
    view.ControlClick(Local(255, 255));
    EXPECT_EQ(3u, Points(0).size());
    EXPECT_TRUE(ear.heard.empty());
    // The point lies at output 180 and the click at 20, so here too the column alone decides. One
    // click sends both messages, with no EndTrack needed.
    view.ControlClick(Local(20, 120));
    EXPECT_EQ((std::vector<Point>{{0, 0}, {255, 255}}), Points(0));
    EXPECT_EQ((std::vector<MessageT>{CCurveEditView::msg_CurveChanging,
                                     CCurveEditView::msg_CurveChanged}),
              ear.heard);
    EXPECT_EQ(128, view.GetGraphData(0)[128]);
}

} // namespace
