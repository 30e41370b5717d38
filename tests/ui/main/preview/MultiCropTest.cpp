// Several crop frames in one view: focus by clicks and Shift-clicks, Delete, neighbours that
// stop a drag, the rule that decides which overlapping rectangles survive, and slanted frames.
#include "PreviewFixture.h"

#include "ui/main/preview/CMultiRectTracker.h"
#include "toolbox/Clock.h"
#include "ui/main/preview/UPreviewDrawing.h"

namespace {

using fv::test::PreviewViewTest;

Rect RectLTRB(int l, int t, int r, int b) {
    return Rect{short(t), short(l), short(b), short(r)};
}

class MultiCrop : public PreviewViewTest {
protected:
    void SetUp() override {
        PreviewViewTest::SetUp();
        view_->SetMultiCropMode(true, false);
        // In view pixels (10, 10)-(60, 50) and (100, 10)-(150, 50).
        TArray<Rect> list;
        list.AddItem(RectLTRB(25, 40, 100, 120));
        list.AddItem(RectLTRB(160, 40, 235, 120));
        view_->SetCropTARect(list, false);
        ASSERT_EQ(view_->GetMultiCrops().GetCount(), 2u);
        a_ = view_->GetMultiCrops()[1]->tracker;
        b_ = view_->GetMultiCrops()[2]->tracker;
    }
    Rect SelOf(CRectTracker* t) const {
        Rect r{};
        t->GetSelRect(r);
        return r;
    }
    void PressDelete() {
        EventRecord key{};
        key.what = keyDown;
        key.message = 8;
        EXPECT_TRUE(view_->HandleKeyPress(key));
    }
    CMultiRectTracker* a_ = nullptr;
    CMultiRectTracker* b_ = nullptr;
};

TEST_F(MultiCrop, ClicksFocusOneFrameAndShiftClicksAddOrRemove) {
    EXPECT_EQ(SelOf(a_), RectLTRB(10, 10, 60, 50));
    EXPECT_EQ(SelOf(b_), RectLTRB(100, 10, 150, 50));
    // The nearest frame's crop was told when the list was set; nothing is focused.
    EXPECT_EQ(log_.Last("mCCd"), TRect<double>(25, 40, 100, 120));
    EXPECT_FALSE(a_->IsFocus() || b_->IsFocus());

    Click(Port(30, 30));
    EXPECT_TRUE(a_->IsFocus());
    EXPECT_FALSE(b_->IsFocus());
    EXPECT_EQ(view_->GetFocusTracker(), a_);
    EXPECT_TRUE(view_->IsTarget()) << "the clicked frame's view takes the keys";
    Click(Port(120, 30));
    EXPECT_FALSE(a_->IsFocus());
    EXPECT_TRUE(b_->IsFocus());
    EXPECT_EQ(log_.Last("mCCd"), TRect<double>(160, 40, 235, 120));
    Click(Port(30, 30), shiftKey);
    EXPECT_TRUE(a_->IsFocus() && b_->IsFocus());
    Click(Port(120, 30), shiftKey);
    EXPECT_TRUE(a_->IsFocus());
    EXPECT_FALSE(b_->IsFocus());
    // Outside every frame: Shift keeps the focus, a plain click clears it.
    Click(Port(250, 150), shiftKey);
    EXPECT_TRUE(a_->IsFocus());
    Click(Port(250, 150));
    EXPECT_FALSE(a_->IsFocus() || b_->IsFocus());
}

TEST_F(MultiCrop, TheFocusedFrameMarchesOnlyWhileItsViewIsTheTarget) {
    fv::clock::ScopedSimulatedTime time;
    Click(Port(30, 30));
    ASSERT_TRUE(a_->IsFocus());
    ASSERT_TRUE(view_->IsTarget());
    EXPECT_EQ(a_->GetTrackerPatID(), 16000);
    const EventRecord idle{};
    fv::clock::Advance(7 * 1000000 / 60);
    a_->SpendTime(idle);
    EXPECT_EQ(a_->GetPatPhase(), 1);
    EXPECT_EQ(a_->GetTrackerPatID(), 16001);
    // Not before six ticks have passed.
    a_->SpendTime(idle);
    EXPECT_EQ(a_->GetPatPhase(), 1);
    fv::clock::Advance(7 * 1000000 / 60);
    a_->SpendTime(idle);
    EXPECT_EQ(a_->GetPatPhase(), 2);
    // Another commander takes the keys: the outline stands still.
    LCommander other;
    LCommander::SwitchTarget(&other);
    fv::clock::Advance(7 * 1000000 / 60);
    a_->SpendTime(idle);
    EXPECT_EQ(a_->GetPatPhase(), 2);
    // Clicked again, it marches on; the unfocused frame idles not at all.
    Click(Port(30, 30));
    fv::clock::Advance(7 * 1000000 / 60);
    a_->SpendTime(idle);
    EXPECT_EQ(a_->GetPatPhase(), 3);
    EXPECT_FALSE(b_->IsIdling());
    EXPECT_TRUE(a_->IsIdling());
    LCommander::SwitchTarget(nullptr);
}

TEST_F(MultiCrop, DeleteRemovesTheFocusedFramesAndTellsWhenNoneIsLeft) {
    // Nothing focused: still handled, an empty crop told.
    log_.Clear();
    PressDelete();
    EXPECT_EQ(view_->GetMultiCrops().GetCount(), 2u);
    EXPECT_EQ(log_.codes, (std::vector<std::string>{"mCCd"}));
    EXPECT_TRUE(log_.Last("mCCd").IsEmpty());
    Click(Port(30, 30));
    PressDelete();
    ASSERT_EQ(view_->GetMultiCrops().GetCount(), 1u);
    EXPECT_EQ(view_->GetMultiCrops()[1]->tracker, b_);
    EXPECT_EQ(log_.Count("mEMC"), 0u);
    Click(Port(120, 30));
    PressDelete();
    EXPECT_EQ(view_->GetMultiCrops().GetCount(), 0u);
    EXPECT_EQ(log_.codes.back(), "mEMC");
    // In single-crop mode Delete does nothing, but counts as handled.
    view_->SetMultiCropMode(false, false);
    log_.Clear();
    PressDelete();
    EXPECT_TRUE(log_.codes.empty());
}

TEST_F(MultiCrop, NeighboursStopAnEdgeAndAMoveLetsTheFrameSlideAlong) {
    // The right edge of the first frame toward the second stops at its left edge.
    Drag(Port(60, 30), {Port(100, 30), Port(130, 30)});
    EXPECT_EQ(SelOf(a_), RectLTRB(10, 10, 100, 50));
    // Pressed just inside its own edge (on the neighbour's edge it would take the neighbour's).
    Drag(Port(99, 30), {Port(59, 30)});
    ASSERT_EQ(SelOf(a_), RectLTRB(10, 10, 60, 50));
    // Moved into it: stopped at it, then down along it.
    Drag(Port(30, 30), {Port(100, 30), Port(100, 80)});
    EXPECT_EQ(SelOf(a_), RectLTRB(50, 60, 100, 100));
    EXPECT_EQ(SelOf(b_), RectLTRB(100, 10, 150, 50));
}

TEST_F(MultiCrop, OverlappingRectanglesSurviveByTheirShape) {
    struct Case {
        const char* what;
        std::vector<Rect> list;
        std::vector<bool> kept;
    };
    const Case cases[] = {
        {"the second wholly inside the first",
         {RectLTRB(0, 0, 100, 100), RectLTRB(10, 10, 50, 50), RectLTRB(200, 0, 260, 60),
          RectLTRB(300, 0, 340, 50)},
         {false, true, true, true}},
        {"a compact one over an elongated strip",
         {RectLTRB(0, 0, 100, 100), RectLTRB(50, 40, 450, 60)},
         {true, false}},
        {"an elongated strip over a compact one",
         {RectLTRB(50, 40, 450, 60), RectLTRB(0, 0, 100, 100)},
         {false, true}},
        {"two compact ones crossing: the later wins",
         {RectLTRB(0, 0, 100, 100), RectLTRB(50, 50, 150, 150)},
         {false, true}},
        {"two strips crossing: the later wins",
         {RectLTRB(0, 0, 400, 50), RectLTRB(300, 0, 350, 400)},
         {false, true}},
        {"two equal ones", {RectLTRB(0, 0, 100, 100), RectLTRB(0, 0, 100, 100)}, {false, false}},
        {"apart", {RectLTRB(0, 0, 100, 100), RectLTRB(100, 0, 200, 100)}, {true, true}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TArray<Rect> list;
        for (const Rect& r : c.list)
            list.AddItem(r);
        for (size_t i = 0; i < c.list.size(); ++i)
            EXPECT_EQ(CMultiRectTracker::IsValidCrop(list, short(i + 1)), c.kept[i]) << i + 1;
    }
}

TEST_F(MultiCrop, ASlantedFrameIsFocusedByAClickAndKeepsItsCorners) {
    SPoly poly;
    poly.rect = TRect<double>(40, 40, 220, 200);
    poly.point[0] = {70, 40};
    poly.point[1] = {220, 80};
    poly.point[2] = {190, 200};
    poly.point[3] = {40, 160};
    TArray<SPoly> list;
    list.AddItem(poly);
    view_->SetPolyCrop(list, false);
    ASSERT_EQ(view_->GetMultiCrops().GetCount(), 1u);
    auto* tracker = dynamic_cast<CMultiPolyTracker*>(view_->GetMultiCrops()[1]->tracker);
    ASSERT_NE(tracker, nullptr);
    // Corners in view pixels: 1.5 units across, 2 down, from (10, 20).
    EXPECT_EQ(tracker->GetCorner(1).x, 140.0);
    EXPECT_EQ(tracker->GetCorner(1).y, 30.0);
    view_->AdjustMouseSelf(Port(100, 60));
    EXPECT_EQ(fv::preview::CurrentPointerShape(), fv::preview::kPointingHand);
    view_->AdjustMouseSelf(Port(5, 5));
    EXPECT_EQ(fv::preview::CurrentPointerShape(), 0) << "the arrow away from the frames";
    Drag(Port(100, 60), {Port(130, 90)});
    EXPECT_TRUE(tracker->IsFocus());
    EXPECT_EQ(tracker->GetCorner(1).x, 140.0);
    EXPECT_EQ(tracker->GetCorner(1).y, 30.0);
    TArray<SPoly> back;
    view_->GetPolyCrop(back);
    ASSERT_EQ(back.GetCount(), 1u);
    EXPECT_EQ(back[1], poly);
    // Edge directions: rising, falling, vertical up and down, none.
    EXPECT_TRUE(CMultiPolyTracker::GetPatDirection({0, 10}, {10, 0}));
    EXPECT_FALSE(CMultiPolyTracker::GetPatDirection({0, 0}, {10, 10}));
    EXPECT_TRUE(CMultiPolyTracker::GetPatDirection({5, 10}, {5, 0}));
    EXPECT_FALSE(CMultiPolyTracker::GetPatDirection({5, 0}, {5, 10}));
    EXPECT_FALSE(CMultiPolyTracker::GetPatDirection({5, 5}, {5, 5}));
}

TEST_F(MultiCrop, ASlantedFrameOnTheImagesRightEdgeIsDrawnTwoPixelsInside) {
    SPoly poly;
    poly.rect = TRect<double>(100, 60, 460, 380);
    poly.point[0] = {100, 60};
    poly.point[1] = {460, 60};
    poly.point[2] = {460, 380};
    poly.point[3] = {100, 380};
    TArray<SPoly> list;
    list.AddItem(poly);
    view_->SetPolyCrop(list, false);
    window_->UpdatePort(); // white: no image, so no frames either
    view_->DrawCrop(true);
    // The right edge lies on x = 300, the image's width: drawn at 298 and 299 with the 2 x 2 pen.
    int drawn = 0, outside = 0;
    for (int v = kTop + 30; v < kTop + 170; ++v) {
        drawn += fv::test::WindowPixel(window_->GetMacWindow(), kLeft + 298, short(v)) != 0xFFFFFFu;
        outside += fv::test::WindowPixel(window_->GetMacWindow(), kLeft + 296, short(v)) != 0xFFFFFFu;
    }
    EXPECT_GT(drawn, 40);
    EXPECT_EQ(outside, 0);
    // The left edge at x = 60 stays where it is.
    int left = 0;
    for (int v = kTop + 30; v < kTop + 170; ++v)
        left += fv::test::WindowPixel(window_->GetMacWindow(), kLeft + 60, short(v)) != 0xFFFFFFu;
    EXPECT_GT(left, 40);
}

TEST_F(MultiCrop, TheNearestFrameIsTheOneNearestTheOriginAndOnATieTheHigherOne) {
    TArray<Rect> list;
    list.AddItem(RectLTRB(40, 30, 45, 35)); // distance 50
    list.AddItem(RectLTRB(30, 40, 35, 45)); // distance 50, lower
    list.AddItem(RectLTRB(300, 300, 400, 400));
    view_->SetCropTARect(list, false);
    EXPECT_EQ(view_->FindNearestCropIndex(), 1);
    TRect<double> nearest;
    view_->GetNearestCrop(nearest);
    EXPECT_EQ(nearest, TRect<double>(40, 30, 45, 35));
}

} // namespace
