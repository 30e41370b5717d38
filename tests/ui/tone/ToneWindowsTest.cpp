// The six tone windows built from their layouts around a real tone settings owner: typed
// values and their ranges, scripted drags, eyedropper picks on an image's pixels, presets,
// resets, loaded records and the deferred messages that a run of changes posts once.
#include "ToneWindowFixture.h"

#include "classlib/LPopupButton.h"
#include "core/messages/ShowMessage.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/Menus.h"
#include "ui/tone/curve/CCurveEditView.h"
#include "ui/tone/toneinfo/SToneInfo.h"
#include "ui/tone/windows/CAfterHistWindow.h"
#include "ui/tone/windows/CBriContWindow.h"
#include "ui/tone/windows/CFVSlider.h"
#include "ui/tone/windows/CGammaView.h"
#include "ui/tone/windows/CGammaWindow.h"
#include "ui/tone/windows/CHalftoneWindow.h"
#include "ui/tone/windows/CHistControl.h"
#include "ui/tone/windows/CHistWindow.h"
#include "ui/tone/windows/CToneCurveWindow.h"

#include <algorithm>

namespace {

using namespace fv::test;

// The shared fixture with one guard added. As a member of the derived class it is built after the
// fixture's members but before SetUp, and destroyed after TearDown, so it covers the opening and
// closing of windows as well as the test body.
class ToneWindows : public ToneWindowTest {
protected:
    StDisableErr quiet_; // message -20011 is not shown in a test
};

// Reads a control's value by pane id. The result of the lookup is used directly, so the id must
// exist in the window's layout.
SInt32 ValueOf(LWindow* w, PaneIDT id) {
    return w->FindPaneByID(id)->GetValue();
}

SDimension16 SizeOf(LWindow* w) {
    SDimension16 size{};
    w->GetFrameSize(size);
    return size;
}

// --- Base ---------------------------------------------------------------------------------

TEST_F(ToneWindows, ExpandSwitchAndShowAgainFlag) {
    auto* w = Open<CBriContWindow>(CBriContWindow::kLayout);
    ASSERT_NE(w, nullptr);
    const SDimension16 collapsed = SizeOf(w);
    EXPECT_FALSE(w->IsViewExpanded()) << "built collapsed";
    // The expanded layout is 362 high and collapsing takes 162 off it, which leaves 200.
    EXPECT_EQ(collapsed.height, 362 - 162);
    // The message is handed straight to the window, as a click on its expand control would deliver
    // it. It toggles the state, so the same message further down collapses the window again, while
    // ExpandView sets a given state and may be repeated.
    w->ListenToMessage('vExp', nullptr);
    EXPECT_TRUE(w->IsViewExpanded());
    EXPECT_EQ(SizeOf(w).height, 362);
    w->ExpandView(true);
    EXPECT_EQ(SizeOf(w).height, 362) << "expanding an expanded window changes nothing";
    w->ListenToMessage('vExp', nullptr);
    EXPECT_EQ(SizeOf(w).height, collapsed.height);

    w->Show();
    // The flag is set by hand before each hide, so that each check shows what that one call did to
    // it. Hide clears it on the way from visible to hidden, and a second Hide finds nothing to
    // hide and leaves it set.
    w->SetLatentVisible(true);
    w->Hide();
    EXPECT_FALSE(w->GetLatentVisible()) << "hiding a visible window";
    w->SetLatentVisible(true);
    w->Hide();
    EXPECT_TRUE(w->GetLatentVisible()) << "hiding a hidden window";
    w->SetLatentVisible(true);
    // The window is already hidden here, so a plain Hide would keep the flag, as just checked. The
    // close message has to clear it all the same.
    w->ListenToMessage('Clse', nullptr);
    EXPECT_FALSE(w->GetLatentVisible());
}

TEST_F(ToneWindows, ToneModeChangesTheChannelMenuButNotTheThreshold) {
    auto* bc = Open<CBriContWindow>(CBriContWindow::kLayout);
    auto* ht = Open<CHalftoneWindow>(CHalftoneWindow::kLayout);
    ASSERT_TRUE(bc && ht);
    // SendMessage delivers before it returns, so the menu can be checked at once without running
    // the queue.
    bus_.SendMessage(nullptr, kMsgToneMode, 0, 0);
    auto* popup = dynamic_cast<LPopupButton*>(bc->FindPaneByID('Chnl'));
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 1);
    EXPECT_EQ(GetMenuID(popup->GetMacMenuH()), 5000);
    bus_.SendMessage(nullptr, kMsgToneMode, 1, 0);
    EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), 4);
    EXPECT_EQ(GetMenuID(popup->GetMacMenuH()), 16005);
    // Both windows heard both mode messages. The threshold window holds one value with no
    // channels, and it must still have the 72 it opened with.
    EXPECT_EQ(ht->GetThreshold(), 72);
}

TEST_F(ToneWindows, ToneModeReachesEveryWindowThroughTheLowByteOfItsFlag) {
    // Held as plain windows because the loop needs nothing but their panes. A failed Open leaves a
    // null here, which the loop checks before use.
    LWindow* windows[] = {Open<CBriContWindow>(CBriContWindow::kLayout),
                          Open<CGammaWindow>(CGammaWindow::kLayout),
                          Open<CHistWindow>(CHistWindow::kLayout),
                          Open<CToneCurveWindow>(CToneCurveWindow::kLayout),
                          Open<CAfterHistWindow>(CAfterHistWindow::kLayout)};
    auto* threshold = Open<CHalftoneWindow>(CHalftoneWindow::kLayout);
    ASSERT_NE(threshold, nullptr);
    // Read before the first message, so that each case is compared with the value the window
    // opened with.
    const uint32_t thresholdBefore = threshold->GetThreshold();
    // Flag, then the channel menu every window but the threshold window shows.
    const struct {
        // Wider than a byte on purpose: 0x100 has a low byte of 0 and must act like 0, 0x101 acts
        // like 1, and 0xFF shows that a low byte other than 1 also counts as on.
        unsigned long flag;
        short menu;
        int items;
    } cases[] = {
        {0, 5000, 1}, {1, 16005, 4}, {0x100, 5000, 1}, {0x101, 16005, 4}, {0xFF, 16005, 4},
    };
    // The cases run in order on the same windows, so the third has to bring the one-item menu back
    // after the second has installed the four-item one.
    for (const auto& c : cases) {
        bus_.SendMessage(nullptr, kMsgToneMode, c.flag, 0);
        for (LWindow* w : windows) {
            ASSERT_NE(w, nullptr);
            auto* popup = dynamic_cast<LPopupButton*>(w->FindPaneByID('Chnl'));
            ASSERT_NE(popup, nullptr) << "window " << w->GetPaneID();
            EXPECT_EQ(GetMenuID(popup->GetMacMenuH()), c.menu)
                << "window " << w->GetPaneID() << ", flag " << c.flag;
            EXPECT_EQ(CountMenuItems(popup->GetMacMenuH()), c.items)
                << "window " << w->GetPaneID() << ", flag " << c.flag;
        }
        EXPECT_EQ(threshold->GetThreshold(), thresholdBefore);
    }
}

// A record reaches each window that keeps a channel: without the restore flag every window
// stays on its master channel, with it each takes its own channel word of the record (the
// words differ, so a window reading another's shows).
TEST_F(ToneWindows, ARecordsChannelsReachEveryWindowOnlyWhenRestored) {
    auto* briCont = Open<CBriContWindow>(CBriContWindow::kLayout);
    auto* gamma = Open<CGammaWindow>(CGammaWindow::kLayout);
    auto* levels = Open<CHistWindow>(CHistWindow::kLayout);
    auto* curve = Open<CToneCurveWindow>(CToneCurveWindow::kLayout);
    auto* review = Open<CAfterHistWindow>(CAfterHistWindow::kLayout);
    ASSERT_TRUE(briCont && gamma && levels && curve && review);
    SToneInfo info;
    // Fills the whole record with valid defaults first; the channel words are then overwritten, so
    // nothing else in the record can disturb the windows.
    MakeDefaultToneInfo(info, kColor8Mode);
    info.briContChannel = 1;
    info.gammaChannel = 2;
    info.levelsChannel = 3;
    info.curveChannel = 2;
    info.reviewChannel = 1;
    // The case without the flag goes first, while the windows are still on channel 0 from being
    // opened. After a restore they would already stand on other channels.
    const struct {
        unsigned long restore;
        int briCont, gamma, levels, curve, review;
    } cases[] = {{0, 0, 0, 0, 0, 0}, {1, 1, 2, 3, 2, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "restore flag " << c.restore);
        // The record travels as an address in the message's integer parameter. It is a local
        // variable, which works because the message is sent and handled here, not posted for
        // later.
        bus_.SendMessage(nullptr, kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info),
                         c.restore);
        EXPECT_EQ(briCont->GetActiveChannel(), c.briCont);
        EXPECT_EQ(gamma->GetActiveChannel(), c.gamma);
        EXPECT_EQ(levels->GetActiveChannel(), c.levels);
        EXPECT_EQ(curve->GetActiveChannel(), c.curve);
        EXPECT_EQ(review->GetActiveChannel(), c.review);
        // Menu items count from 1 and channels from 0, so channel 1 shows as item 2.
        EXPECT_EQ(ValueOf(review, 'Chnl'), c.review + 1);
    }
}

// --- Brightness and contrast --------------------------------------------------------------

TEST_F(ToneWindows, BrightnessFieldsAcceptMinus127To127) {
    auto* w = Open<CBriContWindow>(CBriContWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // Type passes on the field's Confirm result, which is false for an accepted text and true for
    // a refused one. The field shows the distance from the neutral 128, so "127" is stored as 127
    // + 128 = 255, and the slider and the arrows must follow.
    EXPECT_FALSE(Type(w, 'TnBe', "127"));
    EXPECT_EQ(w->GetBrightness(0), 255);
    EXPECT_EQ(ValueOf(w, 'TnBr'), 255);
    EXPECT_EQ(ValueOf(w, 'arBe'), 255);
    // 128 and -128 would be stored as 256 and 0, one step beyond each end, and "12x" is not a
    // number. A refusal puts the last accepted text back and leaves the stored value alone.
    for (const char* refused : {"128", "-128", "12x"}) {
        EXPECT_TRUE(Type(w, 'TnBe', refused)) << refused;
        EXPECT_EQ(Text(w, 'TnBe'), "127") << refused;
        EXPECT_EQ(w->GetBrightness(0), 255) << refused;
    }
    // The low end of the range: -127 + 128 = 1. The contrast has its own field and must not touch
    // the brightness set above.
    EXPECT_FALSE(Type(w, 'TnCe', "-127"));
    EXPECT_EQ(w->GetContrast(0), 1);
    EXPECT_EQ(w->GetBrightness(0), 255);
}

TEST_F(ToneWindows, SliderDragPostsOneRecomputeAndTheScanCurvesFollow) {
    auto* w = Open<CBriContWindow>(CBriContWindow::kLayout);
    ASSERT_NE(w, nullptr);
    w->Show();
    // Delivers whatever opening and showing the window has posted, so that the queue count and the
    // build count below measure the drag alone.
    RunMessages();
    const unsigned long builds = owner_->GetCurveBuildCount();
    auto* slider = dynamic_cast<CFVSlider*>(w->FindPaneByID('TnBr'));
    Rect frame;
    slider->CalcPortFrameRect(frame);
    const short v = short(frame.top + 5);
    // The helper queues the two moves and the release before it calls Click, so the slider's
    // tracking loop finds the whole drag waiting and the call returns when it is over.
    Drag(w, slider, Point{v, short(frame.left + 50)},
         {Point{v, short(frame.left + 60)}, Point{v, short(frame.left + 70)}});
    // Two moves changed the value, yet one message waits: a recompute that is already queued is
    // not posted again.
    EXPECT_EQ(bus_.GetMsgQCount(), 1);
    EXPECT_TRUE(Queued(kMsgBriContRecompute));
    const int32_t brightness = w->GetBrightness(0);
    // The slider converts an offset from its left edge into a value. The last point was 70 in from
    // the edge, so the value must be the one for 70 and not for an earlier step.
    EXPECT_EQ(brightness, slider->DPtoLP(70));
    EXPECT_EQ(Text(w, 'TnBe'), std::to_string(brightness - 128));
    RunMessages();
    // The single queued message leads to exactly one rebuild of the owner's curves, however many
    // steps the drag had.
    EXPECT_EQ(owner_->GetCurveBuildCount(), builds + 1);
    uint8_t expected[256];
    // The expected table is computed directly from the dragged brightness, with the remaining
    // inputs at fixed neutral values. The view's curve for channel 0 must match it in all 256
    // bytes.
    UImage::CurveFromBCG(expected, uint32_t(brightness), 128, 1.0, nullptr);
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV1'));
    EXPECT_EQ(0, std::memcmp(view->GetCurve(0), expected, 256));
    int32_t b[4], c[4];
    host_.set.GetBrightnessContrast(b, c);
    EXPECT_EQ(b[0], brightness) << "the owner reads the window's values";
}

TEST_F(ToneWindows, BriContResetAndRecord) {
    auto* w = Open<CBriContWindow>(CBriContWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // Item 3 of the menu is channel 2. Setting the control's value is enough to make the window
    // switch, and the typed 40 then goes to that channel as 40 + 128 = 168.
    w->FindPaneByID('Chnl')->SetValue(3);
    EXPECT_EQ(w->GetActiveChannel(), 2);
    Type(w, 'TnBe', "40");
    EXPECT_EQ(w->GetBrightness(2), 168);
    // The reset covers all four channels, not just the active one, and also returns the window to
    // the master channel and its menu to item 1.
    bus_.SendMessage(nullptr, kMsgResetBriCont, 0, 0);
    for (short ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(w->GetBrightness(ch), 128);
        EXPECT_EQ(w->GetContrast(ch), 128);
    }
    EXPECT_EQ(w->GetActiveChannel(), 0);
    EXPECT_EQ(ValueOf(w, 'Chnl'), 1);

    SToneInfo info;
    MakeDefaultToneInfo(info, kColor8Mode);
    // The record holds values on the stored scale, not as distances from 128. The two changed
    // values sit in different channels, so a mixed-up index would show.
    info.brightness[1] = 10;
    info.contrast[3] = 250;
    info.briContChannel = 3;
    bus_.SendMessage(nullptr, kMsgSetToneInfo, reinterpret_cast<unsigned long>(&info), 1);
    EXPECT_EQ(w->GetBrightness(1), 10);
    EXPECT_EQ(w->GetContrast(3), 250);
    EXPECT_EQ(w->GetActiveChannel(), 3);
    EXPECT_EQ(ValueOf(w, 'Chnl'), 4);
    // The field shows the channel that the record made active: 250 - 128 = 122.
    EXPECT_EQ(Text(w, 'TnCe'), "122");
}

// --- Gamma --------------------------------------------------------------------------------

TEST_F(ToneWindows, GammaAndItsReciprocalHeldToTwoDecimals) {
    auto* w = Open<CGammaWindow>(CGammaWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // The opening gamma of 1.80 has the reciprocal 0.5555..., held as 0.56, and the slider works
    // in hundredths, hence 180.
    EXPECT_EQ(Text(w, 'TnMG'), "1.80");
    EXPECT_EQ(Text(w, 'TnFV'), "0.56");
    EXPECT_EQ(ValueOf(w, 'TnGa'), 180);

    EXPECT_FALSE(Type(w, 'TnMG', "2.2"));
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 2.2);
    // 1 / 2.2 is 0.4545..., and the stored value itself is rounded to 0.45, not just the text.
    EXPECT_DOUBLE_EQ(w->GetGammaReciprocal(0), 0.45);
    EXPECT_EQ(ValueOf(w, 'TnGa'), 220);
    EXPECT_EQ(Text(w, 'TnFV'), "0.45");

    EXPECT_FALSE(Type(w, 'TnFV', "0.5"));
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 2.0);
    EXPECT_DOUBLE_EQ(w->GetGammaReciprocal(0), 0.5);
    // Typing the reciprocal drives the gamma the other way: 1 / 0.56 = 1.7857..., held as 1.79.
    // Because both are rounded, the 0.56 shown for 1.80 does not lead back to 1.80.
    EXPECT_FALSE(Type(w, 'TnFV', "0.56"));
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 1.79);

    // Values just above 10, just below 0.1 and at zero, which has no reciprocal. The field returns
    // to 1.79 each time.
    for (const char* refused : {"10.001", "0.09", "0"}) {
        EXPECT_TRUE(Type(w, 'TnMG', refused)) << refused;
        EXPECT_EQ(Text(w, 'TnMG'), "1.79") << refused;
    }

    // The upper limit itself is accepted, which puts the next arrow step at 10.01, outside the
    // range. A step down is 0.01 and gives 9.99.
    EXPECT_FALSE(Type(w, 'TnMG', "10"));
    w->OnGammaMGArrow(1);
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 10.0) << "an arrow step out of range is ignored";
    w->OnGammaMGArrow(-1);
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 9.99);
    // The arrow control stays at 0: it does not hold the gamma.
    EXPECT_EQ(ValueOf(w, 'ArMG'), 0);

    bus_.SendMessage(nullptr, kMsgResetGamma, 0, 0);
    // The master goes back to 1.8, while the three colour channels go back to 1.0, which is
    // checked below.
    EXPECT_DOUBLE_EQ(w->GetGamma(0), 1.8);
    EXPECT_DOUBLE_EQ(w->GetGammaReciprocal(0), 0.56);
    EXPECT_EQ(ValueOf(w, 'TnGa'), 180);
    for (short ch = 1; ch < 4; ++ch)
        EXPECT_DOUBLE_EQ(w->GetGamma(ch), 1.0);
}

TEST_F(ToneWindows, GammaSliderShowsEveryTwoDecimalGammaExactly) {
    auto* w = Open<CGammaWindow>(CGammaWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // Hundredths by truncation would show these as 56, 112 and 200.
    for (const auto& [typed, hundredths] :
         {std::pair{"0.57", 57}, std::pair{"1.13", 113}, std::pair{"2.01", 201}}) {
        Type(w, 'TnMG', typed);
        EXPECT_EQ(ValueOf(w, 'TnGa'), hundredths) << typed;
    }
    // Covers each hundredth from 0.10 to 10.00. Many of these have no exact binary form, so
    // multiplying by 100 can land just under the whole number. Mismatches are counted, giving one
    // failure with a total instead of hundreds.
    int wrong = 0;
    for (int hundredths = 10; hundredths <= 1000; ++hundredths)
        wrong += CGammaWindow::SliderValue(hundredths / 100.0) != hundredths;
    EXPECT_EQ(wrong, 0);
}

// --- Levels -------------------------------------------------------------------------------

TEST_F(ToneWindows, LevelFieldsKeepTheGapsAndMoveTheMidtoneAlong) {
    auto* w = Open<CHistWindow>(CHistWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // Black must stay at least 10 below white. With white at 255 the highest black is 245, so 250
    // is refused and the field shows 0 again.
    EXPECT_TRUE(Type(w, 'TnHB', "250"));
    EXPECT_EQ(w->GetBlack(0), 0u);
    EXPECT_EQ(Text(w, 'TnHB'), "0");
    // The midtone keeps its relative place when an end moves: 128 * 200 / 255 = 100.4, held as
    // 100.
    EXPECT_FALSE(Type(w, 'TnHW', "200"));
    EXPECT_EQ(w->GetWhite(0), 200u);
    EXPECT_EQ(w->GetMiddle(0), 100u) << "the ratio 255 / 128 places it";
    EXPECT_EQ(Text(w, 'TnHM'), "100");
    // 190 is exactly 10 below the white point of 200 and is allowed. The midtone must stay 5 away
    // from both ends, which leaves 195 as its single possible value.
    EXPECT_FALSE(Type(w, 'TnHB', "190"));
    EXPECT_EQ(w->GetBlack(0), 190u);
    EXPECT_EQ(w->GetMiddle(0), 195u) << "pushed to stay 5 inside";
    // 196 would be 4 below white, and a white of 199 would be 9 above black. Both break a gap by
    // one, so both are refused.
    EXPECT_TRUE(Type(w, 'TnHM', "196"));
    EXPECT_TRUE(Type(w, 'TnHW', "199"));
    EXPECT_EQ(w->GetWhite(0), 200u);
    EXPECT_TRUE(Queued(kMsgHistRecompute));

    // The arrows step a point; a step into the gap is not taken.
    w->FindPaneByID('ArHW')->SetValue(201);
    EXPECT_EQ(w->GetWhite(0), 201u);
    EXPECT_EQ(Text(w, 'TnHW'), "201");
    // White is now 201, so black may go up to 191. The refused step must also set the arrow
    // control back to 190, or its next step would start from a value the window does not have.
    w->FindPaneByID('ArHB')->SetValue(192);
    EXPECT_EQ(w->GetBlack(0), 190u) << "within 10 of the white point";
    EXPECT_EQ(ValueOf(w, 'ArHB'), 190);
    w->FindPaneByID('ArHB')->SetValue(191);
    EXPECT_EQ(w->GetBlack(0), 191u);

    bus_.SendMessage(nullptr, kMsgResetHistogram, 0, 0);
    for (short ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(w->GetBlack(ch), 0u);
        EXPECT_EQ(w->GetMiddle(ch), 128u);
        EXPECT_EQ(w->GetWhite(ch), 255u);
        EXPECT_EQ(w->GetGrayBalance(ch), 128u);
    }
}

TEST_F(ToneWindows, EyedroppersPickThePreviewsPixels) {
    auto* w = Open<CHistWindow>(CHistWindow::kLayout);
    ASSERT_NE(w, nullptr);
    CImage* image = MakeImage(200, 40, 90);
    // The expected colour is read from the image in the same way as a pick, not taken from the
    // numbers given to MakeImage. The pixel is packed with red in bits 16 to 23, green in 8 to 15
    // and blue in the lowest byte.
    const unsigned long seen = image->GetPixel(20, 30, 1, 1);
    const uint32_t r = (seen >> 16) & 0xFF, g = (seen >> 8) & 0xFF, b = seen & 0xFF;

    w->ListenToMessage('TnBB', nullptr);
    EXPECT_EQ(host_.GetViewState(), kViewStateBlackPoint);
    // A click arrives as a rectangle whose corners coincide, which has no area but still has to
    // read one pixel.
    const TRect<double> click(20, 30, 20, 30);
    w->ImageViewMessage(CToneWindowLink::msg_PointSelected, &click);
    // A pick sets the three colour channels and leaves the master alone. Each value is capped at
    // 245, because black must stay 10 below the white point of 255.
    EXPECT_EQ(w->GetBlack(0), 0u);
    EXPECT_EQ(w->GetBlack(1), std::min(r, 245u));
    EXPECT_EQ(w->GetBlack(2), std::min(g, 245u));
    EXPECT_EQ(w->GetBlack(3), std::min(b, 245u));
    // An eyedropper serves for one pick: afterwards the view gets its former tool back and the
    // button is released.
    EXPECT_EQ(host_.GetViewState(), kViewStateCrop) << "the view's tool before the eyedropper";
    EXPECT_EQ(ValueOf(w, 'TnBB'), 0);

    // The gray eyedropper, averaging a dragged area.
    w->ListenToMessage('Gray', nullptr);
    EXPECT_EQ(host_.GetViewState(), kViewStateGrayPoint);
    // Fractional corners, as a drag in a scaled view can give. The matching pixel area starts at
    // 10, 12, and its size of 30.4 by 20.7 is cut to 30 by 20.
    const TRect<double> area(10.5, 12.5, 40.9, 33.2);
    w->ImageViewMessage(CToneWindowLink::msg_PointSelected, &area);
    const unsigned long mean = image->GetPixel(10, 12, 30, 20);
    EXPECT_EQ(w->GetGrayBalance(0), 0u);
    EXPECT_EQ(w->GetGrayBalance(1), (mean >> 16) & 0xFF);
    EXPECT_EQ(w->GetGrayBalance(2), (mean >> 8) & 0xFF);
    EXPECT_EQ(w->GetGrayBalance(3), mean & 0xFF);

    // Without an eyedropper a pick does nothing.
    w->ImageViewMessage(CToneWindowLink::msg_PointSelected, &click);
    EXPECT_EQ(w->GetGrayBalance(0), 0u);

    // The value under a moving eyedropper, cleared when the mouse leaves.
    w->ListenToMessage('TnBW', nullptr);
    // A Point lists v before h, so this is column 20, row 30: the same pixel as the click above,
    // whose rectangle starts with the horizontal value.
    const Point over{30, 20};
    w->ImageViewMessage(CToneWindowLink::msg_PointColor, &over);
    EXPECT_EQ(Text(w, 'rVal'), std::to_string(r));
    EXPECT_EQ(Text(w, 'bVal'), std::to_string(b));
    w->ImageViewMessage(CToneWindowLink::msg_PointColor, nullptr);
    EXPECT_EQ(Text(w, 'rVal'), "");
    // Leaves the white eyedropper without a pick; the view must get its former tool back in this
    // case too.
    bus_.SendMessage(nullptr, kMsgLeaveEyedropper, 0, 0);
    EXPECT_EQ(host_.GetViewState(), kViewStateCrop);
}

// The levels with a count in a table.
int Levels(const uint32_t* table) {
    // Counts occupied levels, not pixels, so an area of one colour gives 1 whatever its size. The
    // table must hold 256 entries.
    return int(std::count_if(table, table + 256, [](uint32_t n) { return n > 0; }));
}

TEST_F(ToneWindows, HistogramRequestsAreCoalescedAndCountTheCrop) {
    auto* w = Open<CHistWindow>(CHistWindow::kLayout);
    ASSERT_NE(w, nullptr);
    // The halves differ in every colour, so a count that strays over the middle shows up as a
    // second level.
    CImage* image = MakeImage(200, 40, 90, 20, 220, 60);
    w->Show();
    RunMessages();
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV3'));
    uint32_t tables[4][256];
    view->GetHistogram(1, tables[1]);
    EXPECT_GE(Levels(tables[1]), 2) << "no crop: the whole image, both halves";

    host_.cropView.cropRect = TRect<double>(10, 20, 90, 70); // inside the left half
    for (int i = 0; i < 3; ++i)
        bus_.SendMessage(nullptr, kMsgHistogramRecalc, reinterpret_cast<unsigned long>(image), 0);
    // Three requests leave one message in the queue, and the counting is done when it is
    // delivered.
    EXPECT_EQ(bus_.GetMsgQCount(), 1);
    RunMessages();
    for (short c = 0; c < 4; ++c)
        view->GetHistogram(c, tables[c]);
    EXPECT_EQ(Levels(tables[1]), 1) << "the crop: the left half only";
    // The master table is the sum of the three colour tables, level by level, not a separate count
    // of brightness.
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(tables[0][i], tables[1][i] + tables[2][i] + tables[3][i]) << i;
    // Flag 1 clears.
    bus_.SendMessage(nullptr, kMsgHistogramRecalc, reinterpret_cast<unsigned long>(image), 1);
    view->GetHistogram(1, tables[1]);
    EXPECT_EQ(Levels(tables[1]), 0);
}

// --- Tone curve ---------------------------------------------------------------------------

TEST_F(ToneWindows, PresetsAndCustomCurves) {
    auto* w = Open<CToneCurveWindow>(CToneCurveWindow::kLayout);
    ASSERT_NE(w, nullptr);
    CCurveEditView* editor = w->GetEditor();
    LPane* kinds = w->FindPaneByID('TnSC');
    kinds->SetValue(3);
    // The pointer is kept and read again after the next preset is chosen, so the editor has to
    // rewrite this table in place and not allocate another.
    const uint8_t* t = editor->GetGraphData(0);
    EXPECT_EQ(t[64], 47);
    EXPECT_EQ(t[128], 103);
    EXPECT_EQ(t[155], 131);
    EXPECT_EQ(t[200], 183);
    kinds->SetValue(4);
    EXPECT_EQ(t[64], 27);
    EXPECT_EQ(t[128], 139);
    EXPECT_EQ(t[175], 225);
    // Preset 4 reaches white early: from 225 on, the curve must stay flat at 255 without wrapping
    // or dipping.
    for (int i = 225; i < 256; ++i)
        EXPECT_EQ(t[i], 255) << i;
    EXPECT_EQ(w->GetCurveKind(0), 4);

    // Preset 2 on red leaves the others alone.
    w->FindPaneByID('Chnl')->SetValue(2);
    kinds->SetValue(2);
    const Point* points = nullptr;
    // Four points are the two ends and two inner ones. In a curve point h is the input level and v
    // the output, so this preset lifts 30 to 103 and 100 to 195.
    ASSERT_EQ(editor->GetPoints(1, &points), 4);
    EXPECT_EQ(points[1].h, 30);
    EXPECT_EQ(points[1].v, 103);
    EXPECT_EQ(points[2].h, 100);
    EXPECT_EQ(points[2].v, 195);
    // The next channel still has the two end points of a straight line.
    EXPECT_EQ(editor->GetPoints(2, &points), 2);
    EXPECT_EQ(editor->GetPoints(0, &points), 4) << "the master keeps preset 4";

    // Switching channels shows each channel's kind without applying it.
    w->FindPaneByID('Chnl')->SetValue(1);
    EXPECT_EQ(ValueOf(w, 'TnSC'), 4);
    EXPECT_EQ(editor->GetPoints(0, &points), 4);

    // A drag in the editor turns the kind to custom and keeps the preset's points.
    Rect frame;
    editor->CalcPortFrameRect(frame);
    // The press is 50 levels into the graph, past a 2 pixel inset at the frame's left edge, and is
    // then pulled up by 10.
    const Point at{short(frame.top + 70), short(frame.left + 2 + 50)};
    Drag(w, editor, at, {Point{short(at.v - 10), at.h}});
    EXPECT_EQ(w->GetCurveKind(0), 5);
    EXPECT_EQ(ValueOf(w, 'TnSC'), 5);
    // The four points of the preset remain and the press adds a fifth.
    EXPECT_EQ(editor->GetPoints(0, &points), 5);

    bus_.SendMessage(nullptr, kMsgResetToneCurve, 0, 0);
    for (short ch = 0; ch < 4; ++ch) {
        EXPECT_EQ(editor->GetPoints(ch, &points), 2);
        EXPECT_EQ(w->GetCurveKind(ch), 1);
    }
    EXPECT_EQ(w->GetActiveChannel(), 0);
    EXPECT_EQ(ValueOf(w, 'TnSC'), 1);
}

TEST_F(ToneWindows, ARecordLoadsIntoEveryWindow) {
    auto* curves = Open<CToneCurveWindow>(CToneCurveWindow::kLayout);
    auto* levels = Open<CHistWindow>(CHistWindow::kLayout);
    auto* gamma = Open<CGammaWindow>(CGammaWindow::kLayout);
    ASSERT_TRUE(curves && levels && gamma);
    SToneInfo info;
    MakeDefaultToneInfo(info, kColor8Mode);
    info.curveChannel = 2;
    info.curvePointCount[2] = 3;
    // The default line has its end point in slot 1. It must be copied to slot 2 before the new
    // middle point is written over slot 1, or the curve would lose its end.
    info.curvePoints[2][2] = info.curvePoints[2][1];
    info.curvePoints[2][1] = Point{60, 128};
    info.curveKind[2] = 5;
    info.levelsChannel = 1;
    info.black[1] = 20;
    info.middle[1] = 100;
    info.white[1] = 230;
    info.gamma[3] = 2.5;
    ASSERT_TRUE(owner_->SetToneInfo(info, false, true));
    EXPECT_EQ(curves->GetActiveChannel(), 2);
    EXPECT_EQ(ValueOf(curves, 'Chnl'), 3);
    EXPECT_EQ(ValueOf(curves, 'TnSC'), 5);
    // The inserted point has input 128 and output 60, since v comes first in a Point, and the
    // drawn curve has to pass exactly through it.
    EXPECT_EQ(curves->GetEditor()->GetGraphData(2)[128], 60);
    EXPECT_EQ(levels->GetActiveChannel(), 1);
    EXPECT_EQ(Text(levels, 'TnHW'), "230");
    // The record carries the gamma alone, and the window derives the reciprocal: 1 / 2.5 = 0.4.
    EXPECT_DOUBLE_EQ(gamma->GetGammaReciprocal(3), 0.4);
    // The owner reads them back as the same record.
    EXPECT_TRUE(owner_->EqualToneInfo(info));
}

// --- Threshold ----------------------------------------------------------------------------

TEST_F(ToneWindows, ThresholdFieldSliderAndReset) {
    // SetUp chose colour mode, so the mode is changed before the window opens and reads it.
    CCapMgr::SetCapValue(kCapColorMode, kBlackWhiteMode, -1);
    auto* w = Open<CHalftoneWindow>(CHalftoneWindow::kLayout);
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->GetThreshold(), 72);
    EXPECT_EQ(Text(w, 'bwEd'), "72");
    // One above the range, one below it, and an empty text. The two ends, 0 and 255, are accepted
    // below.
    for (const char* refused : {"256", "-1", ""}) {
        EXPECT_TRUE(Type(w, 'bwEd', refused)) << refused;
        EXPECT_EQ(w->GetThreshold(), 72) << refused;
    }
    EXPECT_FALSE(Type(w, 'bwEd', "0"));
    EXPECT_EQ(w->GetThreshold(), 0);
    EXPECT_FALSE(Type(w, 'bwEd', "255"));
    EXPECT_EQ(w->GetThreshold(), 255);
    // Delivers what the typed values posted, so the single message counted after the drag is the
    // drag's own.
    RunMessages();

    // A drag updates the field and line at every step; the preview once, at the next idle.
    MakeImage(90, 90, 90);
    auto* slider = dynamic_cast<CFVSlider*>(w->FindPaneByID('HtSS'));
    Rect frame;
    slider->CalcPortFrameRect(frame);
    const short v = short(frame.top + 5);
    Drag(w, slider, Point{v, short(frame.left + 40)},
         {Point{v, short(frame.left + 80)}, Point{v, short(frame.left + 120)}});
    const long expected = slider->DPtoLP(120);
    EXPECT_EQ(w->GetThreshold(), expected);
    EXPECT_EQ(Text(w, 'bwEd'), std::to_string(expected));
    EXPECT_EQ(ValueOf(w, 'bwAr'), expected);
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV3'));
    EXPECT_EQ(view->GetThreshold(), expected);
    EXPECT_EQ(bus_.GetMsgQCount(), 1);
    EXPECT_TRUE(Queued(kMsgHalftoneApply));
    RunMessages();
    // The counter runs from the start of the test, so 1 means that the drag's two steps led to one
    // refresh and that the typed values, entered while no image was set, added none.
    EXPECT_EQ(host_.refreshes, 1);

    bus_.SendMessage(nullptr, kMsgResetThreshold, 0, 0);
    EXPECT_EQ(w->GetThreshold(), 72);
    EXPECT_EQ(ValueOf(w, 'HtSS'), 72);
}

TEST_F(ToneWindows, ThresholdHistogramOnlyInBlackAndWhite) {
    auto* w = Open<CHalftoneWindow>(CHalftoneWindow::kLayout);
    ASSERT_NE(w, nullptr);
    MakeImage(90, 90, 90);
    w->Show();
    RunMessages();
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV3'));
    uint32_t table[256];
    view->GetHistogram(0, table);
    EXPECT_EQ(Levels(table), 0) << "colour mode: not computed";
    CCapMgr::SetCapValue(kCapColorMode, kBlackWhiteMode, -1);
    // The change of mode does not fill the table by itself; this message asks for the count, which
    // is finished when the send returns. A picture of one gray occupies a single level.
    bus_.SendMessage(nullptr, kMsgCalcHalftoneHistogram, 0, 0);
    view->GetHistogram(0, table);
    EXPECT_EQ(Levels(table), 1);
}

// --- Final review -------------------------------------------------------------------------

TEST_F(ToneWindows, FinalReviewFollowsTheOwner) {
    auto* w = Open<CAfterHistWindow>(CAfterHistWindow::kLayout);
    auto* gamma = Open<CGammaWindow>(CGammaWindow::kLayout);
    ASSERT_TRUE(w && gamma);
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV3'));
    // The review window is never addressed directly: the gamma change makes the owner rebuild its
    // curves when the queue runs, and the review shows the result.
    Type(gamma, 'TnMG', "2.2");
    RunMessages();
    EXPECT_TRUE(view->HasThreeCurves()) << "colour mode: three curves";
    CCapMgr::SetCapValue(kCapColorMode, kGray8Mode, -1);
    // A value other than 2.2, so that the owner has a change to work on and rebuilds in the new
    // mode.
    Type(gamma, 'TnMG', "2.4");
    RunMessages();
    EXPECT_FALSE(view->HasThreeCurves()) << "gray mode: one";

    w->FindPaneByID('Chnl')->SetValue(3);
    EXPECT_EQ(w->GetActiveChannel(), 2);
    // A reset meant for the levels also returns the review to its master channel.
    bus_.SendMessage(nullptr, kMsgResetHistogram, 0, 0);
    EXPECT_EQ(w->GetActiveChannel(), 0);
    EXPECT_EQ(ValueOf(w, 'Chnl'), 1);

    w->Show();
    EXPECT_TRUE(host_.fetchPixels);
    w->Hide();
    EXPECT_FALSE(host_.fetchPixels) << "hiding switches the previews' pixel readout off";

    CCapMgr::SetCapValue(kCapColorMode, kColor8Mode, -1);
    MakeImage(200, 40, 90);
    const Point over{10, 10};
    w->ImageViewMessage(CToneWindowLink::msg_ShowPixel, &over);
    EXPECT_FALSE(Text(w, 'toBr').empty());
    // A null point means the mouse has left the picture, and all eight readout fields must be
    // emptied so that no old pixel stays on show.
    w->ImageViewMessage(CToneWindowLink::msg_ShowPixel, nullptr);
    for (PaneIDT id : {'toBr', 'toBg', 'toBb', 'toAr', 'toAg', 'toAb', 'toBk', 'toAk'})
        EXPECT_EQ(Text(w, id), "");
}

// The review counts the picture as shown (the image's drawn pixels, not its scan): nothing
// before the image is drawn; then the crop's one colour, and in colour the master is the sum.
TEST_F(ToneWindows, TheReviewCountsTheCropAsDrawn) {
    auto* w = Open<CAfterHistWindow>(CAfterHistWindow::kLayout);
    ASSERT_NE(w, nullptr);
    CImage* image = MakeImage(200, 40, 90, 20, 220, 60);
    // Set before the window is shown, so the counts it asks for on opening already use this crop.
    host_.cropView.cropRect = TRect<double>(10, 20, 90, 70); // inside the left half
    w->Show();
    RunMessages();
    auto* view = dynamic_cast<CGammaView*>(w->FindPaneByID('TnV3'));
    ASSERT_NE(view, nullptr);
    uint32_t tables[4][256];
    view->GetHistogram(1, tables[1]);
    EXPECT_EQ(Levels(tables[1]), 0) << "not drawn yet: nothing shown to count";

    // Drawn as the scanning window draws a preview: through the curves the pipeline widens
    // raw samples with (made by the controller at its start, gone with this test) and the
    // tone curves alone. Without them the drawing reads tables nobody filled.
    struct Curves {
        // Ends the curves from a destructor because a failed ASSERT returns from the test at once.
        // It is declared before Initialize, so it runs on each way out, and still before TearDown.
        ~Curves() { UImage::Terminate(); }
    } curves;
    ASSERT_EQ(noErr, UImage::Initialize());
    image->SetColorSetting(kColorSettingUserCurves, false, nullptr, nullptr);
    // Draws all 120 rows. The colour setting has to be in place first, because the drawing goes
    // through the curves it selects.
    ASSERT_EQ(0, image->ImageProcessing(0, 120, 1, 1));
    // Drawing does not tell the window anything, so a recount is requested here; it is carried out
    // when the queue runs.
    bus_.SendMessage(nullptr, kMsgReviewRecalc, reinterpret_cast<unsigned long>(image), 0);
    RunMessages();
    for (short c = 0; c < 4; ++c)
        view->GetHistogram(c, tables[c]);
    for (short c = 1; c < 4; ++c)
        EXPECT_EQ(Levels(tables[c]), 1) << "the crop: the left half only, colour " << c;
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ(tables[0][i], tables[1][i] + tables[2][i] + tables[3][i]) << i;
    // Flag 1 clears.
    bus_.SendMessage(nullptr, kMsgReviewRecalc, reinterpret_cast<unsigned long>(image), 1);
    view->GetHistogram(1, tables[1]);
    EXPECT_EQ(Levels(tables[1]), 0);
}

} // namespace
