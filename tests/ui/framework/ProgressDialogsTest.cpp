// The progress dialog and the scan progress dialog, made from their layouts as the controller
// makes them.
#include "ui/framework/DialogFixture.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/CapHandlers.h"
#include "toolbox/Timer.h"
#include "ui/framework/CPreProgDialog.h"
#include "ui/framework/CScanDialog.h"

#include <cstring>
#include <memory>

namespace {

using fv::test::Descriptor;
using fv::test::DialogFixture;

class PreProgDialogTest : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        window_ = LWindow::CreateWindow(kPreviewProgressWindowID, &Iop());
        ASSERT_NE(dynamic_cast<CPreProgDialog*>(window_), nullptr);
        bar_ = dynamic_cast<LControl*>(window_->FindPaneByID('pPrg'));
        ASSERT_NE(bar_, nullptr);
    }
    // Ticks the call held the window.
    UInt32 Timed(long value, unsigned long total, bool percent) {
        const UInt32 start = TickCount();
        CPreProgDialog::SetProgress(value, total, percent);
        return TickCount() - start;
    }
    std::string Caption() const { return Descriptor(window_->FindPaneByID('pPrc')); }

    LWindow* window_ = nullptr;
    LControl* bar_ = nullptr;
};

TEST_F(PreProgDialogTest, BarCaptionAndPauseFollowEachCall) {
    EXPECT_EQ(bar_->GetMaxValue(), 100);
    EXPECT_EQ(bar_->GetValue(), 0);
    struct Step {
        long value;
        unsigned long total;
        bool percent;
        SInt32 max, shown;
        const char* caption;
        UInt32 ticks;
    };
    const Step steps[] = {
        {30, 0, false, 100, 30, "30%", 0},   // no total: the maximum stays
        {1, 3, true, 100, 33, "33%", 0},     // 100 / 3, rounded down
        {3, 3, true, 100, 100, "100%", 30},  // a full bar stays half a second
        {3, 3, true, 100, 100, "100%", 0},   // unchanged: no redraw, no pause
        {50, 200, false, 200, 50, "50%", 0}, // the total becomes the maximum
        {1, 2, true, 200, 50, "50%", 0},     // and stays for percent calls
        {5, 0, true, 200, 0, "0%", 0},       // no total to share: nothing shown
        {150, 100, true, 200, 150, "150%", 30},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::to_string(s.value) + "/" + std::to_string(s.total));
        EXPECT_EQ(Timed(s.value, s.total, s.percent), s.ticks);
        EXPECT_EQ(bar_->GetMaxValue(), s.max);
        EXPECT_EQ(bar_->GetValue(), s.shown);
        EXPECT_EQ(Caption(), s.caption);
    }
}

TEST_F(PreProgDialogTest, AWindowWithoutItsCaptionStillMovesItsBar) {
    LPane* caption = window_->FindPaneByID('pPrc');
    caption->PutInside(nullptr);
    delete caption;
    EXPECT_EQ(Timed(3, 3, true), 0u);
    EXPECT_EQ(bar_->GetValue(), 100);
}

TEST_F(PreProgDialogTest, NothingHappensWithoutTheWindow) {
    window_->DoClose();
    window_ = nullptr;
    EXPECT_EQ(Timed(3, 3, true), 0u);
}

class ScanDialogTest : public DialogFixture {
protected:
    void SetFilm(uint32_t filmType, EColorMode mode, uint32_t colourSetting) {
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
        CCapMgr::SetCapValue(kCapFilmType, filmType, TWTY_UINT32);
        CCapMgr::SetCapValue(kCapColorMode, uint32_t(mode), TWTY_UINT32);
        CCapMgr::SetCapValue(kCapColorSetting, colourSetting, TWTY_UINT32);
    }
    CScanDialog* Make(ResIDT id) {
        auto* dialog = dynamic_cast<CScanDialog*>(LWindow::CreateWindow(id, &Iop()));
        EXPECT_NE(dialog, nullptr);
        return dialog;
    }
    static bool Shown(LWindow* w, PaneIDT id) { return w->FindPaneByID(id)->IsVisibleSelf(); }
    // The saved state: null when the settings file has none.
    static std::unique_ptr<int32_t> SavedState() {
        FSSpec spec{};
        if (GetPrefFileSpec(spec, false) != noErr)
            return nullptr;
        int32_t state = -1;
        if (!GetResource(spec, 'Info', 210, &state, sizeof state))
            return nullptr;
        return std::make_unique<int32_t>(state);
    }
    static void Press(LWindow* w, PaneIDT id) {
        dynamic_cast<LControl*>(w->FindPaneByID(id))->SimulateHotSpotClick(kControlButtonPart);
    }
};

TEST_F(ScanDialogTest, CancelMakesTheScanEndAsCancelledByTheUser) {
    SetUIOff(false);
    for (ResIDT id : {ResIDT(200), ResIDT(210)}) {
        SCOPED_TRACE(id);
        Iop().scanner.SetScanError(0);
        CScanDialog* dialog = Make(id);
        Press(dialog, 'Halt');
        EXPECT_EQ(Iop().scanner.GetScanError(), -128);
        dialog->DoClose();
    }
}

TEST_F(ScanDialogTest, AFlatbedScanKeepsTheLayout) {
    SetUIOff(true);
    CScanDialog* dialog = Make(200);
    dialog->SetUpFilmProgress(false);
    EXPECT_EQ(Size(dialog).height, 112);
    EXPECT_EQ(SavedState(), nullptr) << "no film scan, no state";
}

// The lines left by film type, colour mode and colour matching; heights by hand from the
// layout: eight 18-pixel lines 21 pixels apart, the last ending at 311 in a 321-pixel window.
TEST_F(ScanDialogTest, LinesFollowFilmTypeColourModeAndColourMatching) {
    struct Case {
        const char* name;
        uint32_t film;
        EColorMode mode;
        uint32_t matching;
        bool dust, fading, backlight;
        short grainTop, backlightTop, height;
    };
    const Case cases[] = {
        {"gray negative, gray, no matching", 2, kGray8Mode, 0, false, false, true, 230, 251, 279},
        {"colour negative, colour, matching", 0, kColor8Mode, 1, true, false, false, 251, 293, 279},
        {"colour positive, colour, no matching", 1, kColor16Mode, 0, true, true, true, 272, 293,
         321},
        {"gray positive, colour, matching", 3, kColor8Mode, 2, false, false, false, 230, 272, 258},
    };
    SetUIOff(false);
    Iop(); // the settings file is the controller's
    CScanDialog::SetProgressState(1); // expanded: the window shows the lines it keeps
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetFilm(c.film, c.mode, c.matching);
        CScanDialog* dialog = Make(210);
        dialog->SetUpFilmProgress(false);
        EXPECT_EQ(Shown(dialog, 'Mdrv'), c.dust);
        EXPECT_EQ(Shown(dialog, 'Mgcv'), c.fading);
        EXPECT_EQ(Shown(dialog, 'Mliv'), c.backlight);
        EXPECT_TRUE(Shown(dialog, 'Mimv') && Shown(dialog, 'Mclv') && Shown(dialog, 'Mrev') &&
                    Shown(dialog, 'Musv') && Shown(dialog, 'Mggv'));
        EXPECT_EQ(Top(dialog->FindPaneByID('Mggv')), c.grainTop);
        EXPECT_EQ(Top(dialog->FindPaneByID('Mliv')), c.backlightTop);
        EXPECT_EQ(Size(dialog).height, c.height);
        EXPECT_EQ(dialog->GetExpandedSize().height, c.height);
        dialog->DoClose();
    }
}

TEST_F(ScanDialogTest, ValueTextsNameTheRunningScansSettings) {
    SetUIOff(false);
    SetFilm(1, kColor16Mode, 0);
    CCapMgr::SetCapValue(0x1118, 2400, TWTY_UINT32);
    CCapMgr::SetCapValue(0x841D, 1, TWTY_UINT32);
    int fading = 0;
    Iop().scanner.SetGercC(&fading);
    Iop().scanner.SetGercG(kGercGMiddle);
    Iop().scanner.SetLuFex(kBackLightHigh);
    CScanDialog* dialog = Make(210);
    dialog->SetUpFilmProgress(false);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mimg')), "Color Positive Film");
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mclr')), "48-bit Color");
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mres')), "2400 dpi");
    // Levels are listed strongest first: 3 High, 2 Medium, 1 Low, 0 Off.
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mgec')), "Low");
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mgeg')), "Medium");
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mlig')), "High");
    Str255 text;
    EXPECT_FALSE(dialog->GetFScanprogInfo('Mimv', text)) << "a line view has no value text";

    // The advanced page names the film types its own way; colour matching turns the fading
    // correction off.
    dialog->SetAdvancedMode(true);
    CCapMgr::SetCapValue(kCapColorSetting, 1, TWTY_UINT32);
    dialog->DrawFilmProgressText();
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mimg')), "Color Positive");
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('Mgec')), "Off");
    Iop().scanner.SetGercC(nullptr);
}

TEST_F(ScanDialogTest, ExpandButtonTogglesTheFormAndSavesIt) {
    SetUIOff(false);
    SetFilm(0, kColor8Mode, 0);
    ASSERT_EQ(SavedState(), nullptr);
    CScanDialog* dialog = Make(210);
    dialog->SetUpFilmProgress(false);
    // No saved state: collapsed to just above the separator, and 0 is written back.
    const short collapsed = 134 - 1;
    EXPECT_EQ(Size(dialog).height, collapsed);
    ASSERT_NE(SavedState(), nullptr);
    EXPECT_EQ(*SavedState(), 0);
    EXPECT_EQ(dialog->FindPaneByID('vExp')->GetUserCon(), 0);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('vExp')), "Show Settings");

    Press(dialog, 'vExp');
    EXPECT_EQ(Size(dialog).height, 321);
    EXPECT_EQ(*SavedState(), 1);
    EXPECT_EQ(Descriptor(dialog->FindPaneByID('vExp')), "Hide Settings");
    Press(dialog, 'vExp');
    EXPECT_EQ(Size(dialog).height, collapsed);
    EXPECT_EQ(*SavedState(), 0);
    dialog->DoClose();

    // The next film scan opens as the last one was left; the state is kept in host order.
    CScanDialog::SetProgressState(1);
    dialog = Make(210);
    dialog->SetUpFilmProgress(false);
    EXPECT_EQ(Size(dialog).height, 321);
}

TEST_F(ScanDialogTest, AFilmScanWithoutTheUserInterfaceGetsTheReducedForm) {
    SetUIOff(true);
    SetFilm(0, kColor8Mode, 0);
    CScanDialog* dialog = Make(210);
    // The lowest pane of the reduced form ends at 82 + 16; 2 pixels below it.
    EXPECT_EQ(Size(dialog).height, 100);
    dialog->SetUpFilmProgress(false);
    EXPECT_EQ(Size(dialog).height, 100) << "the set-up is for scans with the user interface";
    EXPECT_EQ(SavedState(), nullptr);
}

} // namespace
