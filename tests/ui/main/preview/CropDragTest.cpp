// Crop frames drawn, resized and moved by drags played into an image view: the frame <-> view
// conversions for every rotation and mirror, ratio-locked frames, edges dragged past their
// opposite edge, moves that keep the size, and the removal-crop click.
#include "PreviewFixture.h"


namespace {

using fv::test::PreviewViewTest;

// (left, top, right, bottom)
Rect LTRB(int l, int t, int r, int b) {
    return Rect{short(t), short(l), short(b), short(r)};
}

using CropConversion = PreviewViewTest;

TEST_F(CropConversion, FrameUnitsToViewPixelsForEveryRotationAndMirror) {
    // The crop 55..145 across and 70..170 down of the frame (10, 20)-(460, 420). Upright the
    // view's 300 x 200 pixels cover the frame; turned by a quarter the unrotated image is
    // 200 x 300. By hand: upright (30, 25)-(90, 75); turned, unrotated (20, 38)-(60, 113).
    const TRect<double> crop(55, 70, 145, 170);
    struct Case {
        long rotate;
        bool mirror;
        Rect sel;
    };
    const Case cases[] = {
        {0, false, LTRB(30, 25, 90, 75)},    {0, true, LTRB(210, 25, 270, 75)},
        {1, false, LTRB(187, 20, 262, 60)},  {1, true, LTRB(187, 140, 262, 180)},
        {2, false, LTRB(210, 125, 270, 175)}, {2, true, LTRB(30, 125, 90, 175)},
        {3, false, LTRB(38, 140, 113, 180)}, {3, true, LTRB(38, 20, 113, 60)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("rotation " + std::to_string(c.rotate) + (c.mirror ? " mirrored" : ""));
        view_->SetRotate(c.rotate);
        view_->SetMirror(c.mirror);
        Rect sel{};
        view_->CalcSelRect(crop, sel);
        EXPECT_EQ(sel, c.sel);
        // And back: within a pixel's worth of units (1.5 across, 2 down, turned 2.25 and 1.33).
        TRect<double> back;
        view_->CalcCropRect(sel, back, nullptr);
        EXPECT_NEAR(back.left, crop.left, 2.25);
        EXPECT_NEAR(back.top, crop.top, 2.0);
        EXPECT_NEAR(back.right, crop.right, 2.25);
        EXPECT_NEAR(back.bottom, crop.bottom, 2.0);
        // The whole frame is the whole displayed image, and comes back exactly.
        view_->CalcSelRect(TRect<double>(10, 20, 460, 420), sel);
        EXPECT_EQ(sel, LTRB(0, 0, 300, 200));
        view_->CalcCropRect(sel, back, nullptr);
        EXPECT_EQ(back, TRect<double>(10, 20, 460, 420));
    }
    // An empty crop is an empty selection.
    Rect sel = LTRB(1, 1, 2, 2);
    view_->CalcSelRect(TRect<double>(), sel);
    EXPECT_EQ(sel, Rect{});
}

TEST_F(CropConversion, ANewFrameDrawnByADragBecomesTheCropInFrameUnits) {
    Drag(Port(40, 30), {Port(80, 60), Port(120, 90)});
    EXPECT_EQ(Sel(), LTRB(40, 30, 120, 90));
    // 1.5 units a pixel across from 10, 2 down from 20.
    TRect<double> crop;
    view_->GetCropRect(crop);
    EXPECT_EQ(crop, TRect<double>(70, 80, 190, 200));
    EXPECT_EQ(log_.Last("mCCd"), crop);
    // While it was drawn the view told the crop as it would be at each step.
    ASSERT_EQ(log_.Count("mCCi"), 2u);
    EXPECT_EQ(log_.rects[1], TRect<double>(70, 80, 130, 140));
}

TEST_F(CropConversion, RatioLockedFramesFollowTheWidth) {
    view_->SetDimensionsRatio(0.9, 0.3); // upright: 0.3
    // 101 to the right and down from (100, 100): 101 x trunc(0.5 + 30.3) = 30.
    Drag(Port(100, 100), {Port(150, 150), Port(201, 201)});
    EXPECT_EQ(Sel(), LTRB(100, 100, 201, 130));
    TRect<double> crop;
    view_->GetCropRect(crop);
    EXPECT_EQ(crop, TRect<double>(160, 220, 311.5, 280));
    // 101 to the left and up from (200, 200): trunc(200 - 30.3) = 169, 31 high.
    view_->SetRemovalCropMode(0);
    Drag(Port(200, 200), {Port(150, 150), Port(99, 99)});
    EXPECT_EQ(Sel(), LTRB(99, 169, 200, 200));
    // Turned a quarter, the sideways ratio holds: 50 x trunc(0.5 + 45) = 45.
    view_->SetRotate(1);
    Drag(Port(10, 10), {Port(60, 60)});
    EXPECT_EQ(Sel(), LTRB(10, 10, 60, 55));
}

TEST_F(CropConversion, AnEdgeDraggedPastTheOtherLeavesTwoPixels) {
    struct Case {
        const char* edge;
        Point press, to;
        Rect expected;
    };
    const Case cases[] = {
        {"left", Port(100, 100), Port(260, 100), LTRB(198, 50, 200, 150)},
        {"right", Port(200, 100), Port(40, 100), LTRB(100, 50, 102, 150)},
        {"top", Port(150, 50), Port(150, 190), LTRB(100, 148, 200, 150)},
        {"bottom", Port(150, 150), Port(150, 10), LTRB(100, 50, 200, 52)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.edge);
        // The frame (100, 50)-(200, 150) in view pixels.
        view_->SetCropRect(TRect<double>(160, 120, 310, 320), false);
        ASSERT_EQ(Sel(), LTRB(100, 50, 200, 150));
        Drag(c.press, {c.to});
        EXPECT_EQ(Sel(), c.expected);
    }
}

TEST_F(CropConversion, AMoveKeepsTheExactSizeAndStaysInside) {
    const TRect<double> start(160.25, 120.5, 310.75, 320.5); // 150.5 x 200
    view_->SetCropRect(start, false);
    const Rect before = Sel();
    Drag(Port(150, 100), {Port(170, 110), Port(180, 120)});
    Rect moved = before;
    OffsetRect(&moved, 30, 20);
    EXPECT_EQ(Sel(), moved);
    TRect<double> crop;
    view_->GetCropRect(crop);
    EXPECT_EQ(crop.Width(), 150.5);
    EXPECT_EQ(crop.Height(), 200.0);
    // Far past the bottom-right corner: pushed back in, the same size, at the frame's edges.
    Drag(Port(200, 100), {Port(290, 190), Port(299, 199)});
    EXPECT_EQ(Sel(), LTRB(200, 100, 300, 200));
    view_->GetCropRect(crop);
    EXPECT_EQ(crop.Width(), 150.5);
    EXPECT_EQ(crop.Height(), 200.0);
    EXPECT_EQ(crop.right, 460.0);
    EXPECT_EQ(crop.bottom, 420.0);
    // While moving, the steps tell the pointer rather than a rectangle.
    EXPECT_GT(log_.Count("mTIV"), 0u);
}

TEST_F(CropConversion, APlainClickOutsideRemovesTheFrameUntilRemovalIsSwitchedOff) {
    view_->SetCropRect(TRect<double>(160, 120, 310, 320), false);
    log_.Clear();
    Click(Port(20, 20));
    EXPECT_EQ(Sel(), Rect{});
    EXPECT_TRUE(log_.Last("mCCd").IsEmpty());
    EXPECT_EQ(log_.Count("mNRc"), 0u);

    view_->SetCropRect(TRect<double>(160, 120, 310, 320), false);
    // Whatever the argument, the flag is cleared.
    view_->SetRemovalCropMode(1);
    EXPECT_FALSE(view_->GetTracker()->GetRemovalCropMode());
    log_.Clear();
    Click(Port(20, 20));
    EXPECT_EQ(Sel(), LTRB(100, 50, 200, 150));
    EXPECT_EQ(log_.Count("mCCd"), 0u);
    ASSERT_EQ(log_.hit.size(), 1u);
    EXPECT_FALSE(log_.hit[0]) << "the press missed the frame";
    // A click on the frame without moving: unchanged, and it hit the frame.
    Click(Port(150, 100));
    ASSERT_EQ(log_.hit.size(), 2u);
    EXPECT_TRUE(log_.hit[1]);
}

TEST_F(CropConversion, SetCropSizeKeepsTheCornerTheLastDragHeld) {
    // After a drag of the bottom-right corner the top-left corner stays.
    view_->SetCropRect(TRect<double>(160, 120, 310, 320), false);
    Drag(Port(200, 150), {Port(210, 160)});
    view_->SetCropSize(90, 100, false);
    TRect<double> crop;
    view_->GetCropRect(crop);
    EXPECT_EQ(crop, TRect<double>(160, 120, 250, 220));
    // After a drag of the top edge alone the bottom and the left stay.
    Drag(Port(130, 50), {Port(130, 40)});
    view_->SetCropSize(60, 80, false);
    view_->GetCropRect(crop);
    EXPECT_EQ(crop.left, 160.0);
    EXPECT_EQ(crop.bottom, 220.0);
    EXPECT_EQ(crop.Width(), 60.0);
    EXPECT_EQ(crop.Height(), 80.0);
}

TEST_F(CropConversion, TheRubberBandLeavesThePixelsAsTheyWereAfterItsErase) {
    // A picture under the band: stripes of four colours.
    window_->UpdatePort();
    {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(window_->GetMacWindow()));
        for (int i = 0; i < 12; ++i) {
            const RGBColor c{UInt16(0x1500 * i), UInt16(0xFFFF - 0x1100 * i), UInt16(0x3000 + 0x900 * i)};
            RGBForeColor(&c);
            const Rect r{short(kTop + i * 17), kLeft, short(kTop + i * 17 + 17), short(kLeft + kWidth)};
            PaintRect(&r);
        }
        SetPort(saved);
    }
    const std::vector<uint32_t> before = fv::test::PortPixels(window_->GetMacWindow());
    CRectTracker* tracker = view_->GetTracker();
    tracker->StartTrack(Port(30, 40));
    tracker->ContinueTrack(Port(30, 40), true);
    tracker->ContinueTrack(Port(130, 140), false);
    Rect band{};
    tracker->GetTrackRect(band);
    EXPECT_EQ(band, LTRB(30, 40, 130, 140));
    const std::vector<uint32_t> shown = fv::test::PortPixels(window_->GetMacWindow());
    EXPECT_NE(shown, before);
    // The band's left edge is drawn in the grey pattern on its column, and nothing beside it.
    int changedOnEdge = 0, changedBeside = 0;
    for (int v = kTop + 45; v < kTop + 135; ++v) {
        const size_t at = size_t(v * 400 + kLeft + 30);
        changedOnEdge += shown[at] != before[at];
        changedBeside += shown[at + 1] != before[at + 1];
    }
    EXPECT_GE(changedOnEdge, 40);
    EXPECT_EQ(changedBeside, 0);
    // A step of the drag erases the old band and draws the new; drawn again, it is gone.
    tracker->ContinueTrack(Port(90, 100), false);
    tracker->DrawTrackRect();
    EXPECT_EQ(fv::test::PortPixels(window_->GetMacWindow()), before);
}

} // namespace
