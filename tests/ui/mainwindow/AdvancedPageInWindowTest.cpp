// The advanced page inside the scanning window made from its layout: the window's idle task
// polls and ends the page's calibration run, a click beside a free crop removes it through the
// window (and on film thumbnails the double click cancels that), the page's preferences button
// opens the preferences window under the scanning window, and the page's output-size menu ends
// in the custom-size entry.
#include "core/runtime/BusMessages.h"
#include "ui/framework/DialogFixture.h"

#include "classlib/LControl.h"
#include "classlib/LPopupButton.h"
#include "classlib/URegistrar.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/twain/CCapMgr.h"
#include "platform/toolbox/Clock.h"
#include "platform/twain/TWAIN.h"
#include "toolbox/Menus.h"
#include "toolbox/Resources.h"
#include "pipeline/image/CImage.h"
#include "ui/advanced/image/CAdvImage.h"
#include "ui/advanced/main/CAdvMain.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/framework/UUI.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"
#include "ui/prefs/SPrefsData.h"
#include "ui/simple/custom/CCustomItemWindow.h"
#include "ui/simple/custom/CustomSizeFiles.h"
#include "ui/simple/items/COutputSizeItem.h"
#include "ui/simple/items/CPurposeItem.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>
#include <memory>
#include <string>
#include <thread>

namespace {
namespace advanced_page_in_window_test {

using fv::test::DialogFixture;

// A scanner whose calibration waits until the test lets it finish, then answers as told.
class CalibratingScanner : public CScanner {
public:
    short DoCalibration() override {
        started = true;
        while (!release)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        return result;
    }
    bool IsEnableFAU() override { return true; }
    short ChangeTheLamp(bool, unsigned long, unsigned char) override { return 0; }
    void SetFilmScanArea(TRect<uint32_t>&) override {}
    std::atomic<bool> started{false};
    std::atomic<bool> release{false};
    short result = 0;
};

class AdvancedPageInWindow : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::mainwindow::RegisterClasses();
        Iop().RegisterIcons();
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        sender_ = std::make_unique<CMessageSender>();
        Iop().SetScannerForTest(&scanner_);
        window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
        ASSERT_NE(window_, nullptr);
        page_ = dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced());
        ASSERT_NE(page_, nullptr);
        window_->Show();
        Iop().SetState(kProgramState_UIOpen);
        sender_->RemoveMessage(-1, 1);
        dynamic_cast<CFVTabsControl*>(window_->FindPaneByID(CFarvellaUI::kModeTabs))->SetValue(2);
        ASSERT_TRUE(window_->IsAdvancedMode());
        sender_->RemoveMessage(-1, 1);
    }
    void TearDown() override {
        // A run still going is let finish, so that its thread ends with the test.
        scanner_.release = true;
        if (window_ && window_->IsCalibrating())
            Poll([&] { return !window_->IsCalibrating(); });
        sender_.reset();
        DialogFixture::TearDown();
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }
    // The window's idle task, as the class library's idler calls it, until `done`.
    template <class F>
    bool Poll(F done) {
        const EventRecord idle{};
        for (int i = 0; i < 5000 && !done(); ++i) {
            window_->SpendTime(idle);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }
    CImageView* View() const { return window_->GetImageView(0); }
    TRect<double> Crop() const {
        TRect<double> crop;
        View()->GetCropRect(crop);
        return crop;
    }
    // The menu number of the page's first output size that fixes the frame.
    long FirstFixedSize() const {
        CAdvMain* panel = page_->GetAdvMain();
        CPurposeItem* purpose = panel->ReturnAdvPurposeSizeItem();
        for (size_t i = 0; purpose && i < purpose->GetSubItems()->size(); ++i) {
            auto* size = dynamic_cast<COutputSizeItem*>((*purpose->GetSubItems())[i]);
            if (size && size->GetItemID() != 0 && !size->IsFreeCropItem() &&
                !panel->IsInvalidOutputSizeItem(size, -1, nullptr))
                return long(i + 1);
        }
        return 0;
    }
    void ClickBesideTheCrop() {
        Boolean hit = false;
        window_->ListenToMessage(CImageView::msg_NoRectChange, &hit);
    }

    CalibratingScanner scanner_;
    std::unique_ptr<CMessageSender> sender_;
    CFarvellaUI* window_ = nullptr;
    CPageAdvanced* page_ = nullptr;
};

TEST_F(AdvancedPageInWindow, TheWindowsIdleTaskEndsTheCalibrationOnceItsThreadIsDone) {
    // A lamp failure of the device: the run ends with its message.
    const struct {
        short result;
        short shown;
    } cases[] = {{178, 178}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.result);
        fv::messages::ResetLastShownCode();
        scanner_.started = false;
        scanner_.release = false;
        scanner_.result = c.result;
        page_->GetAdvImage()->OnCalibration();
        ASSERT_TRUE(window_->IsCalibrating());
        ASSERT_TRUE(Poll([&] { return scanner_.started.load(); }));
        // The thread still calibrates: the idle task leaves the run alone.
        const EventRecord idle{};
        for (int i = 0; i < 20; ++i)
            window_->SpendTime(idle);
        EXPECT_TRUE(window_->IsCalibrating());
        EXPECT_TRUE(page_->GetAdvImage()->IsCalibrationActive());
        // Its dialog says so meanwhile, in front of the window.
        LWindow* dialog = LWindow::FindWindowByID(206);
        if (!dialog)
            dialog = LWindow::FindWindowByID(207);
        ASSERT_NE(dialog, nullptr) << "the calibration's dialog is up";
        EXPECT_TRUE(dialog->IsVisible());
        EXPECT_EQ(FrontWindow(), dialog->GetMacWindow());

        scanner_.release = true;
        EXPECT_TRUE(Poll([&] { return !window_->IsCalibrating(); }));
        EXPECT_FALSE(page_->GetAdvImage()->IsCalibrationActive());
        EXPECT_EQ(LWindow::FindWindowByID(206), nullptr) << "the dialog goes with the run";
        EXPECT_EQ(LWindow::FindWindowByID(207), nullptr);
        EXPECT_EQ(fv::messages::LastShownCode(), c.shown);
    }
}

TEST_F(AdvancedPageInWindow, AClickBesideAFreeCropRemovesItOnceTheDoubleClickTimeHasPassed) {
    fv::clock::ScopedSimulatedTime clock(0);
    const uint64_t doubleClick = uint64_t(GetDblTime()) * 1000000 / 60;
    const TRect<double> crop(30, 20, 130, 95);
    View()->SetCropRect(crop, false);

    // A click on the frame itself removes nothing.
    Boolean hit = true;
    window_->ListenToMessage(CImageView::msg_NoRectChange, &hit);
    EXPECT_FALSE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));

    ClickBesideTheCrop();
    ASSERT_TRUE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));
    // On the glass a double click is no cancel: the crop still goes.
    Point where{10, 10};
    window_->ListenToMessage(CImageView::msg_DoubleClick, &where);
    fv::clock::Advance(doubleClick / 2);
    sender_->DispatchMessage();
    EXPECT_EQ(Crop(), crop);
    fv::clock::Advance(doubleClick / 2 + 1000);
    sender_->DispatchMessage();
    EXPECT_TRUE(Crop().IsEmpty());
}

TEST_F(AdvancedPageInWindow, AFixedSizeOrAFilmStripKeepsItsCropOnAClickBesideIt) {
    const TRect<double> crop(30, 20, 130, 95);
    View()->SetCropRect(crop, false);
    // A fixed output size: its crop is never taken away by a click.
    CAdvMain* panel = page_->GetAdvMain();
    const long fixed = FirstFixedSize();
    ASSERT_GT(fixed, 0);
    panel->OnCommonOutputSizeItem(fixed, false, false, nullptr, nullptr, false, false, false);
    ASSERT_TRUE(window_->IsRatioFixedMode());
    View()->SetCropRect(crop, false);
    ClickBesideTheCrop();
    EXPECT_FALSE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));

    // The free crop again, on the film adapter outside thumbnails.
    panel->OnCommonOutputSizeItem(-1, false, false, nullptr, nullptr, false, false, false);
    ASSERT_FALSE(window_->IsRatioFixedMode());
    CCapMgr::SetCapValue(0x111E, 1, TWTY_UINT16);
    CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
    ASSERT_EQ(CCapMgr::GetCapValue(0x111E, TWTY_UINT32), 1u);
    View()->SetCropRect(crop, false);
    ClickBesideTheCrop();
    EXPECT_FALSE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));

    // Film thumbnails: the click starts the removal, the second click of a double click ends it.
    CCapMgr::SetCapValue(0x806D, 1, TWTY_UINT32);
    ASSERT_EQ(CCapMgr::GetCapValue(0x806D, TWTY_UINT32), 1u);
    ClickBesideTheCrop();
    EXPECT_TRUE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));
    window_->ListenToMessage(CImageView::msg_DoubleClick, nullptr);
    EXPECT_FALSE(sender_->ContainsMessage(kMsgReleaseCrop, nullptr, nullptr));
    EXPECT_EQ(Crop(), crop);
    CCapMgr::SetCapValue(0x806D, 0, TWTY_UINT32);
    CCapMgr::SetCapValue(0x111E, 0, TWTY_UINT16);
}

// A fixed output size chosen on the page itself decides the frame's proportion and scale:
// Keep ratio, the width and height fields and the scale with its arrows are dimmed, and the
// free crop gives them back.
TEST_F(AdvancedPageInWindow, AFixedSizeDimsTheControlsThatWouldReshapeItsFrame) {
    const PaneIDT reshaping[] = {'KPro', 'aWid', 'aHei', 'aSca', 'arSc'};
    auto enabled = [&](PaneIDT id) {
        LPane* pane = window_->FindPaneByID(id);
        return pane && pane->IsEnabled();
    };
    auto name = [](PaneIDT id) {
        return std::string{char(id >> 24), char(id >> 16), char(id >> 8), char(id)};
    };
    for (PaneIDT id : reshaping)
        ASSERT_NE(window_->FindPaneByID(id), nullptr) << name(id);
    CAdvMain* panel = page_->GetAdvMain();
    const long fixed = FirstFixedSize();
    ASSERT_GT(fixed, 0);
    const struct {
        long item;
        bool live;
    } steps[] = {{-1, true}, {fixed, false}, {-1, true}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.item);
        panel->OnCommonOutputSizeItem(step.item, false, false, nullptr, nullptr, false, false,
                                      false);
        ASSERT_EQ(window_->IsRatioFixedMode(), !step.live);
        window_->UpdateControls();
        for (PaneIDT id : reshaping)
            EXPECT_EQ(enabled(id), step.live) << name(id);
    }
}

TEST_F(AdvancedPageInWindow, PreferencesFromThePageApplyOnOKOnlyAndStayForTheNextWindow) {
    auto open = [&]() -> LWindow* {
        dynamic_cast<CPageAdvanced*>(window_->GetPageAdvanced())->GetAdvImage()->OnPreferences();
        return LWindow::FindWindowByID(133);
    };
    auto press = [](LWindow* prefs, PaneIDT id) {
        auto* control = dynamic_cast<LControl*>(prefs->FindPaneByID(id));
        ASSERT_NE(control, nullptr) << std::hex << id;
        control->SimulateHotSpotClick(kControlButtonPart);
    };
    auto gone = [&] {
        for (int i = 0; i < 20 && LWindow::FindWindowByID(133); ++i)
            RunIdle();
        return LWindow::FindWindowByID(133) == nullptr;
    };
    CCapMgr::SetCapValue(0x800F, 1, TWTY_UINT32); // the last preview at start
    LWindow* prefs = open();
    ASSERT_NE(prefs, nullptr) << "the page reaches the window's opener";
    EXPECT_EQ(prefs->GetSuperCommander(), static_cast<LCommander*>(window_));
    press(prefs, 'aPTN'); // no preview at start
    press(prefs, 'pfCL');
    ASSERT_TRUE(gone());
    EXPECT_EQ(CCapMgr::GetCapValue(0x800F, TWTY_UINT32), 1u) << "Cancel changes nothing";

    prefs = open();
    ASSERT_NE(prefs, nullptr);
    press(prefs, 'aPTN');
    press(prefs, 'pfOK');
    ASSERT_TRUE(gone());
    EXPECT_EQ(CCapMgr::GetCapValue(0x800F, TWTY_UINT32), 2u);

    // The window closed and made again: its page opens the preferences with the setting made.
    window_->CloseByUser();
    window_->DoClose();
    window_ = dynamic_cast<CFarvellaUI*>(LWindow::CreateWindow(CFarvellaUI::kLayoutID, &Iop()));
    ASSERT_NE(window_, nullptr);
    prefs = open();
    ASSERT_NE(prefs, nullptr);
    EXPECT_EQ(dynamic_cast<LControl*>(prefs->FindPaneByID('aPTN'))->GetValue(), 1);
    press(prefs, 'pfCL');
    EXPECT_TRUE(gone());
}

TEST_F(AdvancedPageInWindow, TheStatusLineShowsTheResolutionTypedOnThePage) {
    CAdvMain* panel = page_->GetAdvMain();
    LPane* field = window_->FindPaneByID(CAdvMain::kResolutionField);
    ASSERT_NE(field, nullptr);
    const Str255 typed{2, '7', '5'};
    field->SetDescriptor(typed);
    panel->OnResolutionEdit(false);
    Str255 text{};
    window_->FindPaneByID(CAdvMain::kResolutionCaption)->GetDescriptor(text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]), "75 dpi");
}

TEST_F(AdvancedPageInWindow, TheStatusLineNamesTheImageSourceChosenOnThePage) {
    auto caption = [&] {
        Str255 text{};
        window_->FindPaneByID(CAdvMain::kSourceCaption)->GetDescriptor(text);
        return std::string(reinterpret_cast<char*>(text + 1), text[0]);
    };
    LPane* sources = window_->FindPaneByID(CAdvMain::kImageSourcePopup);
    ASSERT_NE(sources, nullptr);
    const struct {
        SInt32 entry;
        const char* shown;
    } cases[] = {{3, "Color positive film"}, {2, "Color negative film"}, {1, "Flatbed"}};
    for (const auto& c : cases) {
        sources->SetValue(c.entry); // the user's choice
        EXPECT_EQ(caption(), c.shown);
    }
}

TEST_F(AdvancedPageInWindow, TheOutputSizeMenuEndsInTheCustomSizeEntryAfterItsGroups) {
    CAdvMain* panel = page_->GetAdvMain();
    panel->BuildPurposeItem(false, true, false, false, false);
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID(CAdvMain::kOutputSizePopup));
    ASSERT_NE(popup, nullptr);
    MenuRef menu = popup->GetMacMenuH();
    const UInt16 count = CountMenuItems(menu);
    CPurposeItem* purpose = panel->ReturnAdvPurposeSizeItem();
    ASSERT_EQ(count, purpose->GetSubItems()->size() + 1);
    // Free crop first; the groups (free, print, screen) each end in a separator.
    const auto& items = *purpose->GetSubItems();
    EXPECT_TRUE(dynamic_cast<COutputSizeItem*>(items.front())->IsFreeCropItem());
    uint32_t group = 0;
    int separators = 0;
    for (CSimItem* item : items) {
        auto* size = dynamic_cast<COutputSizeItem*>(item);
        ASSERT_NE(size, nullptr);
        if (size->GetItemID() == 0) {
            ++separators;
            continue;
        }
        const uint32_t kind = size->GetPourType() == 0xA0000001 ? 1 : size->GetPourType() == 0xA3000002 ? 2 : 0;
        EXPECT_GE(kind, group) << "sizes stay in their groups";
        group = kind;
    }
    EXPECT_EQ(separators, 3);
    EXPECT_EQ(dynamic_cast<COutputSizeItem*>(items.back())->GetItemID(), 0u);
    // The last entry is the custom-size entry's text; picking it opens the window by message.
    Str255 expected{}, text{};
    GetIndString(expected, CAdvMain::kCustomEntryList, 1);
    GetMenuItemText(menu, count, text);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(text + 1), text[0]),
              std::string(reinterpret_cast<char*>(expected + 1), expected[0]));
    const uint32_t output = panel->GetCurrentOutputSizeItemID();
    panel->OnCommonOutputSizeItem(count, true, true, nullptr, nullptr, false, false, false);
    EXPECT_TRUE(sender_->ContainsMessage(kMsgCustomSize, nullptr, nullptr));
    EXPECT_EQ(panel->GetCurrentOutputSizeItemID(), output) << "no ids change";
}

TEST_F(AdvancedPageInWindow, SizesSavedInTheCustomSizeWindowGoToTheirFileAndIntoThePagesMenu) {
    // The custom-size entry's message opens the window on the page's purpose.
    sender_->PostMessage(nullptr, kMsgCustomSize, 0, 0, 0);
    sender_->DispatchMessage();
    auto* custom = dynamic_cast<CCustomItemWindow*>(
        LWindow::FindWindowByID(CCustomItemWindow::kAdvancedLayout));
    ASSERT_NE(custom, nullptr);
    EXPECT_EQ(custom->GetSuperCommander(), static_cast<LCommander*>(window_));

    // Saved with one print size of 4 x 6 inches (kept in 1/1200 inch).
    SSimItemDesc desc;
    desc.id = 0x47000001;
    SetDescName(desc, reinterpret_cast<const unsigned char*>("\x06Poster"));
    desc.value1 = UDataType(4800.0);
    desc.value2 = UDataType(7200.0);
    desc.value3 = UDataType(0u);
    COutputSizeItem poster(desc);
    poster.SetPourType(0xA0000001);
    std::vector<COutputSizeItem*> print{&poster}, screen;
    SCustomItemData data;
    data.changed = true;
    data.currentItemID = 0x47000001;
    data.currentPurpose = 0xA0000001;
    data.printItems = &print;
    data.screenItems = &screen;
    custom->BroadcastMessage(CCustomItemWindow::msg_Result, &data);

    // The layout language's folder; this installation names none, its sizes go under English.
    Str255 language{};
    GetIndString(language, 17000, 1);
    const std::string lang = language[0] == 0 ? std::string("English")
                                              : std::string(reinterpret_cast<const char*>(language + 1), language[0]);
    std::string folder;
    ASSERT_EQ(CustomSizeFolder(lang, folder), noErr);
    std::ifstream in(folder + "/PCustomFile_" + lang, std::ios::binary);
    const std::vector<char> bytes((std::istreambuf_iterator<char>(in)), {});
    ASSERT_EQ(bytes.size(), 104u) << "one record";
    EXPECT_EQ(std::string(&bytes[9], size_t(bytes[8])), "Poster");
    EXPECT_FALSE(std::filesystem::exists(folder + "/SCustomFile_" + lang));
    // The page in front rebuilt its menu with the new size chosen.
    CAdvMain* panel = page_->GetAdvMain();
    EXPECT_EQ(panel->GetCurrentOutputSizeItemID(), 0x47000001u);
    auto* popup = dynamic_cast<LPopupButton*>(window_->FindPaneByID(CAdvMain::kOutputSizePopup));
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(UUI::GetMenuItemRefCon(popup, popup->GetValue()),
              reinterpret_cast<unsigned long>(
                  panel->ReturnAdvPurposeSizeItem()->FindSubItem(0x47000001)));
    custom->DoClose();
}

TEST_F(AdvancedPageInWindow, AnAutomaticToneEntryActsByWhatItIsNotByItsPlace) {
    CCapMgr::SetCapValue(0x8013, 0, TWTY_UINT32);
    auto* image = new CImage(Rect{0, 0, 300, 400}, 75, 8, 3, 0, EImageClass(1), 0);
    window_->SetPreviewImage(image);
    LPane* menu = window_->FindPaneByID(CAdvImage::kAutoTonePopup);
    ASSERT_NE(menu, nullptr);
    auto rebuild = [&](uint32_t colorMode) {
        CCapMgr::SetCapValue(0x8001, colorMode, TWTY_UINT32);
        StEnableAutoToneMenu allowed(window_);
        window_->UpdateControls();
    };
    // The user picks an entry; the page acts when the bus delivers it.
    auto pick = [&](long entry) {
        SInt32 value = SInt32(entry);
        page_->GetAdvImage()->ListenToMessage(CAdvImage::kAutoTonePopup, &value);
        for (int i = 0; i < 10 && sender_->GetMsgQCount() > 0; ++i)
            sender_->DispatchMessage();
    };
    // Black and white: the menu holds only the reset, as its first entry.
    image->ApplySTADGamma(1, 0);
    rebuild(0);
    ASSERT_EQ(UUI::GetMenuItemRefCon(menu, 1), CAdvImage::kAutoToneOff);
    pick(1);
    EXPECT_FALSE(image->IsStadMode()) << "the first entry here resets";

    // Colour: run, then reset, as the entries say.
    rebuild(3);
    ASSERT_EQ(UUI::GetMenuItemRefCon(menu, 1), CAdvImage::kAutoToneOn);
    ASSERT_EQ(UUI::GetMenuItemRefCon(menu, 2), CAdvImage::kAutoToneOff);
    image->ApplySTADGamma(1, 0);
    pick(2);
    EXPECT_FALSE(image->IsStadMode());
}

} // namespace advanced_page_in_window_test
} // namespace

namespace {
namespace advanced_page_in_window_test {

// The page's print sizes take the units of the installation's layout language, as the window's
// own defaults do: inches for "English", centimetres for any other (or none).
TEST_F(AdvancedPageInWindow, PrintSizesAreInTheUnitsOfTheLayoutLanguage) {
    Str255 language{};
    GetIndString(language, 17000, 1);
    const bool english = language[0] == 7 && std::memcmp(language + 1, "English", 7) == 0;
    const uint32_t expected = english ? 0 : 1;
    CPurposeItem* purpose = page_->GetAdvMain()->ReturnAdvPurposeSizeItem();
    ASSERT_NE(purpose, nullptr);
    int printSizes = 0;
    for (CSimItem* sub : *purpose->GetSubItems()) {
        auto* size = dynamic_cast<COutputSizeItem*>(sub);
        if (!size || size->IsFreeCropItem() || size->GetPourType() != 0xA0000001)
            continue;
        ++printSizes;
        EXPECT_EQ(size->GetUnits(), expected) << size->GetItemID();
    }
    EXPECT_GT(printSizes, 0);
    // The free crop of the print purpose, as the simple page's print purpose has it.
    CSimItem* print = CSimItem::FindItem(0xA0000001);
    ASSERT_NE(print, nullptr);
    bool sawFree = false;
    for (CSimItem* sub : *print->GetSubItems()) {
        auto* size = dynamic_cast<COutputSizeItem*>(sub);
        if (size && size->IsFreeCropItem()) {
            sawFree = true;
            EXPECT_EQ(size->GetUnits(), expected);
        }
    }
    EXPECT_TRUE(sawFree);
}

} // namespace advanced_page_in_window_test
} // namespace
