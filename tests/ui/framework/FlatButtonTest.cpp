// The icon registry, the icon pane and the flat tool button: registration and look-up, icons
// put into controls by pane id, the roll-over and pushed faces in the window's pixels, the icon
// chosen for the state, and the data tags.
#include "FrameworkFixture.h"

#include "support/FrameworkResources.h"
#include "toolbox/Appearance.h"
#include "toolbox/QuickDraw.h"
#include "ui/framework/CFVIconControl.h"
#include "ui/framework/CFlatButton.h"
#include "ui/framework/CIconDB.h"
#include "classlib/LRadioButton.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

using namespace fv::test;

constexpr SInt32 kFolded = 30100;
constexpr SInt32 kUnfolded = 30200;

uint32_t Grey8(int level) {
    return uint32_t(level) << 16 | uint32_t(level) << 8 | uint32_t(level);
}

class FlatButtonTest : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        ASSERT_EQ(noErr, OpenFrameworkResources(&res_));
        icons_ = std::make_unique<CIconDB>('UIof', res_);
        const SInt32 ids[] = {kFolded, kUnfolded, 12345};
        icons_->RegisterIcons(3, ids);
        window_.reset(NewWindow(200, 100));
        button_ = new CFlatButton(PaneIn(window_.get(), 'FBut', 20, 20, 40, 28), 'FBut',
                                  SInt16(kFolded), 0, 1, 0);
        icon_ =
            new CFVIconControl(PaneIn(window_.get(), 'Icon', 100, 20, 32, 32), SInt16(kUnfolded));
        window_->FinishCreate();
        button_->FinishCreate();
        icon_->FinishCreate();
        window_->Show();
        window_->Select();
        RGBColor back{};
        GetThemeBrushAsColor(kThemeBrushDialogBackgroundActive, 32, true, &back);
        back_ = back.red >> 8;
    }
    void TearDown() override {
        window_.reset();
        icons_.reset();
        CloseResFile(res_);
        FrameworkTest::TearDown();
    }
    // A repeater pass with the mouse at a window-local point.
    void MouseAt(short h, short v) {
        EventRecord e{};
        e.where = GlobalOf(window_->GetMacWindow(), h, v);
        button_->SpendTime(e);
    }
    uint32_t Pixel(short h, short v) {
        window_->UpdatePort();
        return WindowPixel(window_->GetMacWindow(), h, v);
    }

    ResFileRefNum res_ = kResFileNotOpened;
    std::unique_ptr<CIconDB> icons_;
    std::unique_ptr<CFVWindow> window_;
    CFlatButton* button_ = nullptr;
    CFVIconControl* icon_ = nullptr;
    int back_ = 0;
};

TEST_F(FlatButtonTest, TheRegistryHoldsWhatCouldBeRegistered) {
    EXPECT_EQ(icons_->GetCount(), 2) << "a family that does not exist is left out";
    EXPECT_NE(icons_->GetIcon(kFolded), nullptr);
    EXPECT_EQ(icons_->GetIcon(12345), nullptr);
    EXPECT_EQ(CIconDB::GetIconDB(), icons_.get());
    {
        CIconDB second('Orvi', res_);
        EXPECT_EQ(CIconDB::GetIconDB(), &second);
    }
    EXPECT_EQ(CIconDB::GetIconDB(), nullptr) << "the registry made last is gone";
    EXPECT_NE(icons_->GetIcon(kUnfolded), nullptr);
}

TEST_F(FlatButtonTest, SetIconReachesOnlyControlsThatExist) {
    UIcons::SetIcon(window_.get(), 'FBut', kUnfolded);
    EXPECT_EQ(button_->GetNormalIcon(), icons_->GetIcon(kUnfolded));
    UIcons::SetIcon(window_.get(), 'FBut', 12345);
    EXPECT_EQ(button_->GetNormalIcon(), icons_->GetIcon(kUnfolded)) << "unknown icon: unchanged";
    UIcons::SetIcon(window_.get(), 'None', kFolded);
    UIcons::SetIcon(window_.get(), 'Icon', kFolded);
    EXPECT_EQ(icon_->GetIconRef(), icons_->GetIcon(kFolded));
}

TEST_F(FlatButtonTest, TheIconPaneDrawsItsFamilyAtItsSize) {
    // The unfolded triangle points down: black edge at its top, blue inside, white corners
    // show the window's background.
    EXPECT_EQ(Pixel(100, 20), Grey8(back_));
    EXPECT_EQ(Pixel(116, 12 + 20), 0x0000FFu & Pixel(116, 12 + 20)) << "blue or black inside";
    EXPECT_NE(Pixel(116, 14 + 20), Grey8(back_));
    icons_.reset();
    EXPECT_NE(Pixel(116, 14 + 20), Grey8(back_)) << "the pane keeps its reference";
}

TEST_F(FlatButtonTest, RolloverRaisesABevelOnlyOverAnActiveEnabledButton) {
    // Frame {20, 20, 48, 60}.
    EXPECT_EQ(Pixel(20, 20), Grey8(back_)) << "flat until the mouse comes";
    MouseAt(30, 30);
    EXPECT_TRUE(button_->IsRollover());
    EXPECT_EQ(Pixel(20, 20), Grey8(0xFF));
    EXPECT_EQ(Pixel(20, 46), Grey8(0xFF)) << "the left edge stops one short of the bottom";
    EXPECT_EQ(Pixel(20, 47), Grey8(0xBB)) << "bottom-left corner";
    EXPECT_EQ(Pixel(59, 20), Grey8(0xBB)) << "top-right corner";
    EXPECT_EQ(Pixel(40, 47), Grey8(0x88));
    EXPECT_EQ(Pixel(59, 30), Grey8(0x88));
    MouseAt(150, 80);
    EXPECT_FALSE(button_->IsRollover());
    EXPECT_EQ(Pixel(20, 20), Grey8(back_));

    button_->Disable();
    MouseAt(30, 30);
    EXPECT_FALSE(button_->IsRollover());
    button_->Enable();
    window_->Deactivate();
    MouseAt(30, 30);
    EXPECT_FALSE(button_->IsRollover());
}

TEST_F(FlatButtonTest, APressSinksTheFaceAndTheEndClearsTheRollover) {
    MessageLog log;
    button_->AddListener(&log);
    MouseAt(30, 30);
    button_->HotSpotAction(0, true, false);
    EXPECT_EQ(button_->GetImp()->GetTransform(), kTransformSelected);
    // Inside the bevel: the background 0x6666 of the way to black.
    const int sunk = back_ * (0xFFFF - 0x6666) / 0xFFFF;
    EXPECT_NEAR(int(Pixel(22, 22) & 0xFF), sunk, 1);
    EXPECT_EQ(Pixel(20, 20), Grey8(0x55));
    EXPECT_EQ(Pixel(40, 47), Grey8(0x99));
    EXPECT_EQ(Pixel(59, 20), Grey8(0x77));
    button_->DoneTracking(0, true);
    EXPECT_FALSE(button_->IsRollover());
    EXPECT_EQ(log.Count('FBut'), 1);
    EXPECT_EQ(Pixel(20, 20), Grey8(back_));
    MouseAt(30, 30);
    EXPECT_TRUE(button_->IsRollover()) << "back at the next pass while the mouse stays";
}

TEST_F(FlatButtonTest, TheIconFollowsTheStateAndSitsCentred) {
    Rect graphic;
    button_->GetImp()->CalcLocalGraphicRect(graphic);
    EXPECT_EQ(graphic.top, 20 + (28 - 32) / 2);
    EXPECT_EQ(graphic.left, 20 + (40 - 32) / 2);
    auto* low = new CFlatButton(PaneIn(window_.get(), 'Low ', 70, 60, 40, 20), 'Low ',
                                SInt16(kFolded), SInt16(kUnfolded), 1, 0);
    low->FinishCreate();
    low->GetImp()->CalcLocalGraphicRect(graphic);
    EXPECT_EQ(graphic.top, 60 - 6) << "(20 - 32) / 2";

    // Without a roll-over icon the normal one stays; with one it shows on roll-over.
    MouseAt(30, 30);
    EXPECT_EQ(button_->GetImp()->ChosenIcon(), icons_->GetIcon(kFolded));
    EventRecord e{};
    e.where = GlobalOf(window_->GetMacWindow(), 80, 65);
    low->SpendTime(e);
    EXPECT_EQ(low->GetImp()->ChosenIcon(), icons_->GetIcon(kUnfolded));
    auto* alt = new CFlatButton(PaneIn(window_.get(), 'Alt ', 120, 60, 40, 30), 'Alt ',
                                SInt16(kFolded), SInt16(kUnfolded), 0, SInt16(kFolded));
    alt->FinishCreate();
    e.where = GlobalOf(window_->GetMacWindow(), 130, 70);
    alt->SpendTime(e);
    EXPECT_EQ(alt->GetImp()->ChosenIcon(), icons_->GetIcon(kFolded))
        << "the alternative icon without the film thumbnail view";
}

TEST_F(FlatButtonTest, ADisabledButtonDrawsItsIconDimmedAndEnabledAgainInFull) {
    // A point inside the folded-part triangle (blue) of the 32-pixel icon.
    Rect graphic;
    button_->GetImp()->CalcLocalGraphicRect(graphic);
    const short h = short(graphic.left + 12), v = short(graphic.top + 14);
    const uint32_t enabled = Pixel(h, v);
    auto brightness = [](uint32_t p) { return (p >> 16 & 0xFF) + (p >> 8 & 0xFF) + (p & 0xFF); };
    button_->Disable();
    const uint32_t disabled = Pixel(h, v);
    EXPECT_GT(brightness(disabled), brightness(enabled) + 60) << std::hex << enabled << " " << disabled;
    button_->Enable();
    EXPECT_EQ(Pixel(h, v), enabled);
}

// The tools of a tool bar: sticky buttons in a radio group, one of them on and drawn sunken;
// and a toggle beside them.
TEST_F(FlatButtonTest, StickyButtonsOfAGroupAreRadioToolsAndAToggleTurnsOver) {
    // The group spans the window, so that its buttons' places are the window's.
    SPaneInfo groupInfo = PaneIn(window_.get(), 'TGrp', 0, 0, 200, 100);
    auto* group = new LRadioGroupView(groupInfo, 'tCrp');
    auto tool = [&](PaneIDT id, short left) {
        auto* b = new CFlatButton(PaneIn(group, id, left, 62, 24, 24), id, SInt16(kFolded), 0, 0,
                                  0, CFlatButton::kBehaviorSticky);
        b->FinishCreate();
        return b;
    };
    CFlatButton* crop = tool('tCrp', 10);
    CFlatButton* move = tool('tMvI', 40);
    CFlatButton* zoom = tool('tZom', 70);
    group->FinishCreate();
    MessageLog log;
    for (CFlatButton* b : {crop, move, zoom})
        b->AddListener(&log);
    group->AddListener(&log);
    EXPECT_EQ(crop->GetValue(), 1) << "the group's first tool";
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT('tCrp'));

    // A click on another tool turns it on and the one before off.
    move->DoneTracking(0, true);
    EXPECT_EQ(move->GetValue(), 1);
    EXPECT_EQ(crop->GetValue(), 0);
    EXPECT_EQ(zoom->GetValue(), 0);
    EXPECT_EQ(group->GetCurrentRadioID(), PaneIDT('tMvI'));
    EXPECT_EQ(log.Count('tMvI'), 1);
    EXPECT_EQ(log.Count('tCrp'), 1) << "the tool going off says so too";
    // A second click on the tool that is on changes nothing and says nothing.
    move->DoneTracking(0, true);
    EXPECT_EQ(move->GetValue(), 1);
    EXPECT_EQ(log.Count('tMvI'), 1);
    // Set from outside, as the window mirrors its views' state.
    zoom->SetValue(1);
    EXPECT_EQ(move->GetValue(), 0);

    // The tool that is on is drawn sunken without the mouse on it; the others are flat.
    const int sunk = back_ * (0xFFFF - 0x6666) / 0xFFFF;
    EXPECT_NEAR(int(Pixel(71, 63) & 0xFF), sunk, 1) << "zoom, on: 0x6666 of the way to black";
    EXPECT_EQ(Pixel(70, 62), Grey8(0x55)) << "its sunken bevel";
    EXPECT_EQ(Pixel(41, 63), Grey8(back_)) << "move, off";

    // A toggle turns over at each click and says so with its value.
    auto* rulers = new CFlatButton(PaneIn(window_.get(), 'tRlr', 130, 62, 24, 24), 'tRlr',
                                   SInt16(kFolded), 0, 0, 0, CFlatButton::kBehaviorToggles);
    rulers->FinishCreate();
    rulers->AddListener(&log);
    rulers->DoneTracking(0, true);
    EXPECT_EQ(rulers->GetValue(), 1);
    EXPECT_NEAR(int(Pixel(131, 63) & 0xFF), sunk, 1);
    rulers->DoneTracking(0, true);
    EXPECT_EQ(rulers->GetValue(), 0);
    EXPECT_EQ(Pixel(131, 63), Grey8(back_));
    EXPECT_EQ(log.Count('tRlr'), 2);
    EXPECT_EQ(zoom->GetValue(), 1) << "outside the group: the tools stay as they were";
    // A push button keeps no value.
    button_->DoneTracking(0, true);
    EXPECT_EQ(button_->GetValue(), 0);
}

TEST_F(FlatButtonTest, DataTags) {
    const ControlButtonContentInfo content{kControlContentIconRef, icons_->GetIcon(kUnfolded)};
    button_->SetDataTag(0, 'cont', sizeof(content), &content);
    EXPECT_EQ(button_->GetNormalIcon(), icons_->GetIcon(kUnfolded));
    const ControlButtonContentInfo other{1, icons_->GetIcon(kFolded)};
    button_->SetDataTag(0, 'cont', sizeof(other), &other);
    EXPECT_EQ(button_->GetNormalIcon(), icons_->GetIcon(kUnfolded));
    Size size = 99;
    char buffer[8];
    button_->GetDataTag(0, 'mhnd', sizeof(buffer), buffer, &size);
    EXPECT_EQ(size, 0);
    button_->GetDataTag(0, 'mval', sizeof(buffer), buffer, &size);
    EXPECT_EQ(size, 2);
    RGBColor fore{1, 1, 1}, back{};
    EXPECT_TRUE(button_->GetImp()->GetForeAndBackColors(&fore, &back));
    EXPECT_EQ(fore.red, 0);
    EXPECT_EQ(back.blue, 0xFFFF);
}

} // namespace
