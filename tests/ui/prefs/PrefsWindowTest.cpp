// The preferences window headless: a record in and out (choices outside their range, what is
// read back on OK, nothing on Cancel), which colour controls a mode allows, the keys, the
// lamp-off field's corrections and arrows, and the scan-end sound pane's box.
#include "PrefsWindowFixture.h"

#include "chooser/FileChooser.h"
#include "toolbox/Clock.h"
#include "toolbox/Events.h"
#include "toolbox/Timer.h"
#include "classlib/LMultiPanelView.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/CTestScanDlog.h"
#include "ui/framework/UUI.h"
#include "ui/framework/chooser/CChooserWindow.h"

#include <gtest/gtest.h>

namespace {

using fv::test::PrefsWindowFixture;
using W = CPrefsWindow;

class PrefsWindowTest : public PrefsWindowFixture {};

// Out-of-range choices show their fallback and come back as it on OK (7 -> 1, 5 -> 0, 3 -> 0,
// 9 -> 1), with the closing flags saying OK.
TEST_F(PrefsWindowTest, SetupNormalisesChoicesAndOKReturnsThem) {
    SPrefsData record = Record();
    record.previewAtStart = 7;
    record.colorSetting = 5;
    record.cropFrame = 3;
    record.thumbnailSize = 9;
    record.option801E = 0x5A; // passes through untouched
    ASSERT_NE(Open(record), nullptr);
    EXPECT_EQ(Value(W::kPreviewCurrent), 1);
    EXPECT_EQ(Value(W::kPreviewAuto) + Value(W::kPreviewNone), 0);
    EXPECT_EQ(Value(W::kColorRecommended), 1);
    EXPECT_EQ(Value(W::kCropAuto), 1);
    EXPECT_EQ(Value(W::kThumbMedium), 1);

    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    const SPrefsData& out = log_.records[0];
    EXPECT_EQ(out.closingFlags, kPrefsClosedWithOK);
    EXPECT_EQ(out.previewAtStart, 1u);
    EXPECT_EQ(out.colorSetting, 0u);
    EXPECT_EQ(out.cropFrame, 0u);
    EXPECT_EQ(out.thumbnailSize, 1u);
    EXPECT_EQ(out.option801E, 0x5A);
    EXPECT_FALSE(WindowOpen());
}

// The colour controls each colour mode allows (available-tools bits 1, 2, 4, 8, 32, 64).
TEST_F(PrefsWindowTest, ColourControlsFollowModeSourceAndChoice) {
    struct Case {
        const char* what;
        uint32_t mode;
        uint8_t film;
        uint8_t zoom;
        uint32_t setting;
        uint8_t silent;
        bool recommended, colorSync, none, profiles, autoTone, silentBox;
    };
    const Case cases[] = {
        {"black and white", 0, 0, 0, 0, 1, true, false, false, false, false, true},
        {"gray flatbed", 1, 0, 0, 0, 1, true, false, true, false, true, true},
        {"gray film", 1, 1, 0, 0, 1, true, false, false, false, true, true},
        {"colour, ColorSync", 3, 0, 0, 1, 1, true, true, true, true, false, true},
        {"colour, no matching", 5, 0, 0, 2, 1, true, true, true, false, false, true},
        {"zoomed film frame", 3, 1, 1, 1, 0, false, false, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SPrefsData record = Record();
        record.colorMode = c.mode;
        record.filmSource = c.film;
        record.filmZoom = c.zoom;
        record.colorSetting = c.setting;
        record.silentModeSupported = c.silent;
        ASSERT_NE(Open(record), nullptr);
        EXPECT_EQ(Enabled(W::kColorRecommended), c.recommended);
        EXPECT_EQ(Enabled(W::kColorSync), c.colorSync);
        EXPECT_EQ(Enabled(W::kColorNone), c.none);
        for (PaneIDT id : {W::kSourceCaption, W::kTargetCaption, W::kProfileOption})
            EXPECT_EQ(Enabled(id), c.profiles);
        EXPECT_EQ(Enabled(W::kAutoTone), c.autoTone);
        EXPECT_EQ(Enabled(W::kSilentMode), c.silentBox);
        Press(W::kCancel);
        EXPECT_FALSE(WindowOpen());
    }
    EXPECT_TRUE(log_.records.empty());
}

// What the user changed comes back on OK; Cancel sends nothing.
TEST_F(PrefsWindowTest, OKReadsTheControlsBackAndCancelSendsNothing) {
    for (bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        SPrefsData record = Record();
        record.noUIScanOption = 1;
        ASSERT_NE(Open(record), nullptr);
        // With lamp-off time the scanner takes no scans without the window.
        EXPECT_EQ(Value(W::kNoUIScan), 0);
        EXPECT_FALSE(Enabled(W::kNoUIScan));
        Press(W::kPreviewNone);
        Press(W::kCropNone);
        Press(W::kThumbSmall);
        Press(W::kAutoTone);
        Press(W::kQuitAfterScan);
        Press(W::k16Bit);
        Press(W::kSilentMode);
        Press(ok ? W::kOK : W::kCancel);
        EXPECT_FALSE(WindowOpen());
    }
    ASSERT_EQ(log_.records.size(), 1u);
    const SPrefsData& out = log_.records[0];
    EXPECT_EQ(out.previewAtStart, 2u);
    EXPECT_EQ(out.cropFrame, 2u);
    EXPECT_EQ(out.thumbnailSize, 2u);
    EXPECT_EQ(out.autoTone, 1);
    EXPECT_EQ(out.quitAfterScan, 1);
    EXPECT_EQ(out.output16Bit, 1);
    EXPECT_EQ(out.silentMode, 1);
    EXPECT_EQ(out.noUIScanOption, 1) << "kept as it came";
    EXPECT_EQ(out.lampOffMinutes, 16u);
    EXPECT_EQ(fv::test::PathOf(out.tempFolder), folder_ / "scans");
}

TEST_F(PrefsWindowTest, WithoutSilentModeItsBoxIsOffAndOKWritesZero) {
    SPrefsData record = Record();
    record.silentModeSupported = 0;
    record.silentMode = 1;
    record.output16BitSupported = 0;
    record.output16Bit = 1;
    ASSERT_NE(Open(record), nullptr);
    EXPECT_EQ(Value(W::kSilentMode), 0);
    EXPECT_FALSE(Enabled(W::kSilentMode));
    EXPECT_FALSE(Enabled(W::k16Bit));
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].silentMode, 0);
}

// Return and Enter act as OK, Escape and Command-period as Cancel, in the front window only.
TEST_F(PrefsWindowTest, KeysPressOKOrCancelInTheFrontWindowOnly) {
    struct Case {
        unsigned char key;
        EventModifiers modifiers;
        size_t records;
    };
    for (const Case c : {Case{13, 0, 1}, Case{3, 0, 1}, Case{0x1B, 0, 0}, Case{'.', cmdKey, 0}}) {
        SCOPED_TRACE(int(c.key));
        log_.records.clear();
        ASSERT_NE(Open(Record()), nullptr);
        EventRecord key{};
        key.what = keyDown;
        key.message = c.key;
        key.modifiers = c.modifiers;
        EXPECT_TRUE(window_->HandleKeyPress(key));
        EXPECT_EQ(log_.records.size(), c.records);
        EXPECT_FALSE(WindowOpen());
    }
    // Behind another window, Return is not the window's.
    ASSERT_NE(Open(Record()), nullptr);
    LWindow* front = LWindow::CreateWindow(205, &Iop());
    ASSERT_NE(front, nullptr);
    front->Show();
    front->Select();
    EventRecord key{};
    key.what = keyDown;
    key.message = 13;
    window_->HandleKeyPress(key);
    EXPECT_TRUE(WindowOpen());
    EXPECT_TRUE(log_.records.empty());
}

// Turning to the last page puts the keyboard in the lamp-off field.
TEST_F(PrefsWindowTest, TheLastPageTargetsTheLampOffField) {
    ASSERT_NE(Open(Record()), nullptr);
    auto* tabs = dynamic_cast<CFVTabsControl*>(Pane(W::kTabs));
    auto* field = dynamic_cast<CFVEditText*>(Pane(W::kLampOffField));
    tabs->SetValue(3);
    EXPECT_FALSE(field->IsTarget());
    tabs->SetValue(4);
    EXPECT_TRUE(field->IsTarget());
    EXPECT_EQ(dynamic_cast<LMultiPanelView*>(Pane(W::kPages))->GetCurrentIndex(), 4);
}

// Typed lamp-off times as the confirmation corrects them, by the rules 4 to 56 in steps of 4.
TEST_F(PrefsWindowTest, LampOffEntryIsCorrectedToTheRange) {
    ASSERT_NE(Open(Record()), nullptr);
    struct Case {
        const char* typed;
        const char* shown;
        bool corrected;
        short message;
    };
    const Case cases[] = {
        {"10", "8", true, 0},        {"16", "16", false, 0},     {"56", "56", false, 0},
        {"3", "4", true, -20031},    {"57", "56", true, -20031}, {"0", "4", true, -20031},
        {"999", "56", true, -20031}, {"", "4", true, -20031},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fv::messages::ResetLastShownCode();
        SetText(W::kLampOffField, c.typed);
        SFVEditConfirm confirm{dynamic_cast<CFVEditText*>(Pane(W::kLampOffField)), false, true};
        window_->ListenToMessage(CFVEditText::msg_Confirm, &confirm);
        EXPECT_EQ(Text(W::kLampOffField), c.shown);
        EXPECT_EQ(confirm.result, c.corrected);
        EXPECT_EQ(fv::messages::LastShownCode(), c.message);
    }
}

// The arrows step by 4 inside the range and bring anything outside it back, at most once per
// 20 ticks.
TEST_F(PrefsWindowTest, LampOffArrowsStepAndComeBackIntoTheRange) {
    ASSERT_NE(Open(Record()), nullptr);
    struct Case {
        const char* from;
        long direction;
        const char* to;
        short message;
    };
    const Case cases[] = {
        {"56", 1, "56", 0}, {"60", 1, "56", -20031}, {"60", -1, "56", 0},
        {"4", -1, "4", 0},  {"2", -1, "4", -20031},  {"2", 1, "4", 0},
        {"10", 1, "12", 0}, {"10", -1, "8", 0},      {"20", 1, "24", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + (c.direction > 0 ? " up" : " down"));
        fv::messages::ResetLastShownCode();
        SetText(W::kLampOffField, c.from);
        const UInt32 before = TickCount();
        SInt32 value = SInt32(c.direction);
        window_->ListenToMessage(W::kLampOffArrows, &value);
        // 20 ticks of time: the tick count shows 19 or 20 of them, by where in a tick it began.
        EXPECT_GE(TickCount() - before, 19u);
        EXPECT_EQ(Text(W::kLampOffField), c.to);
        EXPECT_EQ(fv::messages::LastShownCode(), c.message);
        EXPECT_EQ(Value(W::kLampOffArrows), 0);
    }
}

// OK with an unconfirmed 10 shows 8 and stays; the next OK stores 8. Without lamp-off support
// the field is not checked at all.
TEST_F(PrefsWindowTest, OKRefusesALampOffTimeItHadToCorrect) {
    ASSERT_NE(Open(Record()), nullptr);
    SetText(W::kLampOffField, "10");
    Press(W::kOK);
    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(Text(W::kLampOffField), "8");
    EXPECT_TRUE(log_.records.empty());
    Press(W::kOK);
    EXPECT_FALSE(WindowOpen());
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].lampOffMinutes, 8u);

    SPrefsData record = Record();
    record.lampOffSupported = 0;
    record.lampOffMinutes = 0;
    ASSERT_NE(Open(record), nullptr);
    EXPECT_FALSE(Enabled(W::kLampOffField));
    SetText(W::kLampOffField, "10");
    Press(W::kOK);
    EXPECT_FALSE(WindowOpen());
    ASSERT_EQ(log_.records.size(), 2u);
    EXPECT_EQ(log_.records[1].lampOffMinutes, 0u) << "untouched without lamp-off support";
}

// Unticking the box disables the button and the path; the path stays and OK stores the file
// with the box off. The box's state alone decides, not the record.
TEST_F(PrefsWindowTest, SoundBoxDisablesTheChoiceAndOKKeepsTheFile) {
    const std::string sound = folder_ / "ding.wav";
    fv::test::WriteFile(sound, "RIFF");
    SPrefsData record = Record();
    record.soundOn = 1;
    record.soundFile = fv::test::SpecOf(sound);
    ASSERT_NE(Open(record), nullptr);
    CSoundSelectionWindow* pane = window_->GetSoundPane();
    ASSERT_NE(pane, nullptr);
    LPane* path = pane->FindPaneByID(CSoundSelectionWindow::kPath);
    EXPECT_EQ(fv::test::Descriptor(path), sound);
    EXPECT_TRUE(pane->FindPaneByID(CSoundSelectionWindow::kChooseButton)->IsEnabled());

    dynamic_cast<LControl*>(pane->FindPaneByID(CSoundSelectionWindow::kPlayAtEnd))
        ->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_FALSE(pane->FindPaneByID(CSoundSelectionWindow::kChooseButton)->IsEnabled());
    EXPECT_FALSE(path->IsEnabled());
    EXPECT_EQ(fv::test::Descriptor(path), sound);
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(log_.records[0].soundOn, 0);
    EXPECT_EQ(fv::test::PathOf(log_.records[0].soundFile), sound);
}

// What the sound chooser is asked: its four show entries, and which files it offers under the
// first (by Finder type or by extension, in any case) and under the MP3 entry. The file picked
// becomes the pane's; the box stays as it was.
fv::chooser::ChooserRequest sSoundAsked;
std::string sSoundPicked;
OSStatus SoundChooser(const fv::chooser::ChooserRequest& request,
                      fv::chooser::ChooserReply& reply) {
    sSoundAsked = request;
    reply.path = sSoundPicked;
    reply.filter = 0;
    return noErr;
}

TEST_F(PrefsWindowTest, TheSoundChooserOffersSoundFilesByTypeOrName) {
    fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kWindowOnly);
    fv::chooser::SetFallbackChooser(&SoundChooser);
    const std::string typed = folder_ / "beep";
    fv::test::WriteFile(typed, "x");
    FSSpec spec = fv::test::SpecOf(typed);
    FInfo info{};
    info.fdType = 'WAVE';
    ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    for (const char* name : {"a.AIFF", "a.aifc", "a.mp3", "a.Mid", "a.txt"})
        fv::test::WriteFile(folder_ / name, "x");
    sSoundPicked = folder_ / "a.mp3";

    SPrefsData record = Record();
    record.soundOn = 1;
    ASSERT_NE(Open(record), nullptr);
    CSoundSelectionWindow* pane = window_->GetSoundPane();
    dynamic_cast<LControl*>(pane->FindPaneByID(CSoundSelectionWindow::kChooseButton))
        ->SimulateHotSpotClick(kControlButtonPart);
    fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalThenWindow);
    fv::chooser::SetFallbackChooser(&CChooserWindow::Run);

    ASSERT_EQ(sSoundAsked.filters.size(), 4u);
    EXPECT_EQ(sSoundAsked.filters[3].extensions, (std::vector<std::string>{"mp3"}));
    ASSERT_TRUE(sSoundAsked.shows && sSoundAsked.filterChosen);
    auto offered = [&](const std::string& name) {
        return sSoundAsked.shows(folder_ / name, false);
    };
    EXPECT_TRUE(offered("beep"));
    EXPECT_TRUE(offered("a.AIFF"));
    EXPECT_FALSE(offered("a.aifc"));
    EXPECT_TRUE(offered("a.Mid"));
    EXPECT_FALSE(offered("a.txt"));
    EXPECT_TRUE(sSoundAsked.shows(folder_.path(), true)) << "folders are always offered";
    sSoundAsked.filterChosen(3); // MP3
    EXPECT_FALSE(offered("beep"));
    EXPECT_FALSE(offered("a.AIFF"));
    EXPECT_FALSE(offered("a.Mid"));
    EXPECT_TRUE(offered("a.mp3"));

    EXPECT_EQ(fv::test::PathOf(pane->GetSoundFile()), folder_ / "a.mp3");
    EXPECT_EQ(fv::test::Descriptor(pane->FindPaneByID(CSoundSelectionWindow::kPath)),
              folder_ / "a.mp3");
    EXPECT_TRUE(pane->GetPlayAtEnd());
}

// The scanner test opens as one of the source's windows, naming the device in its title.
TEST_F(PrefsWindowTest, TestOpensTheScannerTestDialog) {
    ASSERT_NE(Open(Record()), nullptr);
    Press(W::kTestButton);
    LWindow* dialog = LWindow::FindWindowByID(CTestScanDlog::kWindowID);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(GetWindowKind(dialog->GetMacWindow()), 19999);
    EXPECT_TRUE(IsWindowVisible(dialog->GetMacWindow()));
    const std::string title = fv::test::Descriptor(dialog->FindPaneByID(CTestScanDlog::kTitle));
    EXPECT_EQ(title.find("%s"), std::string::npos) << title;
    EXPECT_TRUE(WindowOpen()) << "the preferences stay open behind it";
}

TEST_F(PrefsWindowTest, HelpTagsApplyByDeviceBytes) {
    ASSERT_NE(Open(Record()), nullptr);
    // Panes the device bytes do not concern always answer true.
    EXPECT_TRUE(window_->GetIgnoreBalloonByPaneID(W::kOK));
    EXPECT_TRUE(window_->GetIgnoreBalloonByPaneID(W::kThumbBig));
    // The lamp-off and silent-mode panes answer the opposite of 'aCoD'.
    EXPECT_NE(window_->GetIgnoreBalloonByPaneID(W::kLampOffField),
              window_->GetIgnoreBalloonByPaneID(W::kNoUIScan));
    EXPECT_EQ(window_->GetIgnoreBalloonByPaneID(W::kLampOffField),
              window_->GetIgnoreBalloonByPaneID(W::kSilentMode));
}

} // namespace
