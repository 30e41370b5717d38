// Where the main window's files lie: the preferences folder under $XDG_CONFIG_HOME, under the
// names of the bundle's string list.
#include "ui/main/settings/SavedFilePaths.h"
#include "ui/main/settings/UiInfoFile.h"

#include "core/FrameworkFixture.h"
#include "support/TestEnvironment.h"

#include <gtest/gtest.h>

namespace {

// Checks where the saved preview and film exposure files are placed, and which calls remove them.
// A temporary folder serves as the configuration root: config_ is declared before xdg_ because
// members are built in that order and the variable needs the folder's path. The tests then ask the
// code for its paths, put small files there and watch them disappear.
class SavedFilePlaces : public fv::test::FrameworkFixture {
protected:
    fv::test::TempDir config_;
    fv::test::ScopedEnv xdg_{"XDG_CONFIG_HOME", config_.path()};
};

TEST_F(SavedFilePlaces, FilesLieInThePreferencesFolderUnderTheirNames) {
    std::string last, unzoomed, exposure;
    ASSERT_EQ(noErr, PreviewFilePath(false, last));
    ASSERT_EQ(noErr, PreviewFilePath(true, unzoomed));
    ASSERT_EQ(noErr, SavedFilePath(kFilmExposureItem, exposure));
    EXPECT_EQ(0u, last.find(config_.path() + "/"));
    EXPECT_EQ("Quelmora 7100K Last Preview", last.substr(last.rfind('/') + 1));
    EXPECT_EQ("Quelmora 7100K Preview", unzoomed.substr(unzoomed.rfind('/') + 1));
    EXPECT_EQ("Quelmora 7100K Film Exposure", exposure.substr(exposure.rfind('/') + 1));

    EXPECT_FALSE(PreviewImageFileExists(false));
    fv::test::WriteFile(last, "x");
    fv::test::WriteFile(unzoomed, "y");
    EXPECT_TRUE(PreviewImageFileExists(false));
    // 1 picks the unzoomed preview and 0 the last one, matching true and false in PreviewFilePath;
    // this call must leave the last preview in place.
    DeletePreviewImage(1);
    EXPECT_FALSE(PreviewImageFileExists(true));
    EXPECT_TRUE(PreviewImageFileExists(false));
    DeletePreviewImage(0);
    EXPECT_FALSE(PreviewImageFileExists(false));

    EXPECT_EQ(noErr, DeleteSaveAGFile()); // a missing file is no error
    fv::test::WriteFile(exposure, "z");
    EXPECT_EQ(noErr, DeleteSaveAGFile());
    EXPECT_EQ("", fv::test::ReadFile(exposure));
}

TEST_F(SavedFilePlaces, TheDefaultRecordDropsTheSavedPreviews) {
    std::string last, unzoomed;
    ASSERT_EQ(noErr, PreviewFilePath(false, last));
    ASSERT_EQ(noErr, PreviewFilePath(true, unzoomed));
    fv::test::WriteFile(last, "x");
    fv::test::WriteFile(unzoomed, "y");
    const std::string settingsPath = config_ / "Settings";
    fv::test::WriteFile(settingsPath, "caps");
    FSSpec settings{};
    ASSERT_EQ(noErr, fv::files::PathToSpec(settingsPath, settings));

    // The file holds only the bytes "caps" and no record, so the defaults are taken, and with them
    // both previews go.
    EXPECT_FALSE(LoadSettingRecords(settings, 0, 0, SUiInfoDefaults{}).fromFile);
    EXPECT_FALSE(PreviewImageFileExists(false));
    EXPECT_FALSE(PreviewImageFileExists(true));
}

} // namespace
