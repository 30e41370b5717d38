// The colour page: the profile menus filled from the ICC folders once the page shows with
// ColorSync chosen (version 2 scanner profiles for the source; RGB monitor and printer profiles
// for the target), the given profiles found again by profile or by file name, the menus set
// aside and brought back without a second search, and what OK returns.
#include "PrefsWindowFixture.h"

#include "classlib/LPopupButton.h"
#include "core/runtime/CMessageSender.h"
#include "platform/colorsync/TestProfiles.h"
#include "toolbox/Menus.h"
#include "ui/framework/CFVTabsControl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

using colorsync_test::MadeProfile;
using fv::test::PrefsWindowFixture;
using W = CPrefsWindow;

std::string Pascal(const unsigned char* p) {
    return std::string(reinterpret_cast<const char*>(p + 1), p[0]);
}

class ColourSettingsTest : public PrefsWindowFixture,
                           protected colorsync_test::PrivateProfileFolders {
protected:
    void SetUp() override {
        PrefsWindowFixture::SetUp();
        Install("Scanner A.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner A"));
        Install("Scanner B.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner B"));
        Install("Scanner New.icc", MadeProfile(cmsSigInputClass, 4.2, "Scanner New"));
        Install("Monitor.icc", MadeProfile(cmsSigDisplayClass, 2.1, "Monitor M"));
        Install("Printer.icc", MadeProfile(cmsSigOutputClass, 2.1, "Printer P"));
        Install("Cmyk.icc", MadeProfile(cmsSigOutputClass, 2.1, "Press CMYK", true));
        sender_ = std::make_unique<CMessageSender>();
    }
    void TearDown() override {
        sender_.reset();
        PrefsWindowFixture::TearDown();
    }
    void Install(const std::string& name, const std::vector<unsigned char>& bytes) {
        fv::test::WriteFile(local_ / name, std::string(bytes.begin(), bytes.end()));
    }
    SCMMProfInfo RecordOf(const std::string& fileName) {
        SCMMProfInfo info{};
        fv::pstr::FromC(fileName.c_str(), info.fileName, 64);
        EXPECT_EQ(GetProfileNameAndHeader(&info, false), 0) << fileName;
        return info;
    }
    LPopupButton* Popup(PaneIDT id) const { return dynamic_cast<LPopupButton*>(Pane(id)); }
    std::vector<std::string> Items(PaneIDT id) const {
        std::vector<std::string> items;
        MenuRef menu = Popup(id)->GetMacMenuH();
        for (UInt16 n = 1; menu && n <= CountMenuItems(menu); ++n) {
            Str255 text{};
            GetMenuItemText(menu, n, text);
            items.push_back(Pascal(text));
        }
        return items;
    }
    std::string Current(PaneIDT id) const {
        const auto items = Items(id);
        const SInt32 v = Popup(id)->GetValue();
        return v >= 1 && size_t(v) <= items.size() ? items[size_t(v) - 1] : "";
    }
    static bool Has(const std::vector<std::string>& items, const std::string& item) {
        return std::find(items.begin(), items.end(), item) != items.end();
    }
    // The user turns to the colour page; the menus are filled at the next idle step.
    void ShowColourPage() {
        dynamic_cast<CFVTabsControl*>(Pane(W::kTabs))->SetValue(3);
        sender_->DispatchMessage();
    }
    SPrefsData ColourSyncRecord() {
        SPrefsData record = Record();
        record.colorSetting = 1;
        return record;
    }

    std::unique_ptr<CMessageSender> sender_;
};

TEST_F(ColourSettingsTest, MenusFillOnlyOnceTheColourPageShows) {
    SPrefsData record = ColourSyncRecord();
    record.sourceProfile = RecordOf("Scanner A.icc");
    record.targetProfile = RecordOf("Printer.icc");
    ASSERT_NE(Open(record), nullptr);
    EXPECT_FALSE(window_->AreMenusBuilt());
    // OK without visiting the page keeps the record's profiles.
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(Pascal(log_.records[0].sourceProfile.description), "Scanner A");
    EXPECT_EQ(Pascal(log_.records[0].targetProfile.description), "Printer P");
}

TEST_F(ColourSettingsTest, MenusListTheRightClassesAndFindTheGivenProfiles) {
    SPrefsData record = ColourSyncRecord();
    // The source profile's file was renamed since: found by description and header.
    record.sourceProfile = RecordOf("Scanner B.icc");
    std::filesystem::rename(local_ / "Scanner B.icc", local_ / "Z Renamed.icc");
    // The target's file is the same but its profile changed: found by file name.
    record.targetProfile = RecordOf("Monitor.icc");
    Install("Monitor.icc", MadeProfile(cmsSigDisplayClass, 2.1, "Monitor M2"));
    ASSERT_NE(Open(record), nullptr);
    ShowColourPage();
    ASSERT_TRUE(window_->AreMenusBuilt());

    const auto sources = Items(W::kSourceMenu);
    EXPECT_TRUE(Has(sources, "Scanner A"));
    EXPECT_TRUE(Has(sources, "Scanner B"));
    EXPECT_FALSE(Has(sources, "Scanner New")) << "version 4 profiles are left out";
    EXPECT_FALSE(Has(sources, "Printer P"));
    const auto targets = Items(W::kTargetMenu);
    EXPECT_TRUE(Has(targets, "Monitor M2"));
    EXPECT_TRUE(Has(targets, "Printer P"));
    EXPECT_FALSE(Has(targets, "Press CMYK")) << "targets are RGB";
    EXPECT_FALSE(Has(targets, "Scanner A"));
    EXPECT_EQ(Current(W::kSourceMenu), "Scanner B");
    EXPECT_EQ(Current(W::kTargetMenu), "Monitor M2");

    // The user picks Scanner A; OK returns its record.
    const auto it = std::find(sources.begin(), sources.end(), "Scanner A");
    Popup(W::kSourceMenu)->SetValue(SInt32(it - sources.begin() + 1));
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(Pascal(log_.records[0].sourceProfile.fileName), "Scanner A.icc");
    EXPECT_EQ(Pascal(log_.records[0].targetProfile.description), "Monitor M2");
}

// Another choice sets the menus aside; ColorSync again brings them back as they were, without
// searching again.
TEST_F(ColourSettingsTest, SwitchingAwayAndBackRestoresTheMenusWithoutASecondSearch) {
    ASSERT_NE(Open(ColourSyncRecord()), nullptr);
    ShowColourPage();
    const auto sources = Items(W::kSourceMenu);
    ASSERT_GE(sources.size(), 2u);
    Popup(W::kSourceMenu)->SetValue(2);
    const std::string picked = Current(W::kSourceMenu);

    Press(W::kColorNone);
    EXPECT_EQ(Popup(W::kSourceMenu)->GetMacMenuH(), LMenuController::GetEmptyMenuH());
    EXPECT_FALSE(Enabled(W::kSourceCaption));
    Install("Scanner C.icc", MadeProfile(cmsSigInputClass, 2.1, "Scanner C"));
    Press(W::kColorSync);
    EXPECT_EQ(Items(W::kSourceMenu), sources);
    EXPECT_EQ(Current(W::kSourceMenu), picked);
    EXPECT_TRUE(Enabled(W::kSourceCaption));
    Press(W::kCancel);
}

// A gray mode never reads profiles back, even with ColorSync chosen.
TEST_F(ColourSettingsTest, GrayModeKeepsTheRecordsProfiles) {
    SPrefsData record = ColourSyncRecord();
    record.colorMode = 1;
    record.sourceProfile = RecordOf("Scanner A.icc");
    ASSERT_NE(Open(record), nullptr);
    window_->OnColorSetting(kColorSettingColorSync, true);
    ASSERT_TRUE(window_->AreMenusBuilt());
    Popup(W::kSourceMenu)->SetValue(2);
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(Pascal(log_.records[0].sourceProfile.description), "Scanner A");
}

} // namespace
