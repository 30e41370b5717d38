// The temporary-file folder: the write test on a writable folder, one holding the user's own
// "~FVCheck.tmp", a read-only one, a missing one and a full disk; the chooser's answer accepted
// or refused with its message; a typed path accepted, refused or made on request; the stored
// folder gone; a long path shown with its middle elided.
#include "PrefsWindowFixture.h"

#include "chooser/FileChooser.h"
#include "toolbox/Dialogs.h"
#include "toolbox/EventQueue.h"
#include "ui/framework/chooser/CChooserWindow.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <sys/resource.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using fv::test::PathOf;
using fv::test::PrefsWindowFixture;
using fv::test::SpecOf;
using W = CPrefsWindow;

// A folder nobody may write in, the super-user included.
constexpr char kReadOnlyFolder[] = "/sys/kernel";

// While alive, no file of the process may grow beyond zero bytes: the disk is full for it.
class StFullDisk {
public:
    StFullDisk() {
        getrlimit(RLIMIT_FSIZE, &saved_);
        previous_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit none = saved_;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~StFullDisk() {
        setrlimit(RLIMIT_FSIZE, &saved_);
        std::signal(SIGXFSZ, previous_);
    }

private:
    rlimit saved_{};
    void (*previous_)(int) = nullptr;
};

// The chooser answers the path it is given, as a user who picked it would.
std::string sChosen;
OSStatus sChooserResult = noErr;
fv::chooser::ChooserRequest sAsked;
OSStatus PickedChooser(const fv::chooser::ChooserRequest& request,
                       fv::chooser::ChooserReply& reply) {
    sAsked = request;
    reply.path = sChosen;
    return sChooserResult;
}

class TempFolderTest : public PrefsWindowFixture {
protected:
    void SetUp() override {
        PrefsWindowFixture::SetUp();
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kWindowOnly);
        fv::chooser::SetFallbackChooser(&PickedChooser);
        sChooserResult = noErr;
    }
    void TearDown() override {
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalThenWindow);
        fv::chooser::SetFallbackChooser(&CChooserWindow::Run);
        PrefsWindowFixture::TearDown();
    }
    std::vector<std::string> Names(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    // Types a path into the folder field and confirms it; true when it was refused.
    bool Type(const std::string& path) {
        SetText(W::kFolderPath, path);
        SFVEditConfirm confirm{dynamic_cast<CFVEditText*>(Pane(W::kFolderPath)), false, true};
        window_->ListenToMessage(CFVEditText::msg_Confirm, &confirm);
        return confirm.result;
    }
};

TEST_F(TempFolderTest, WriteTestLeavesNothingAndKeepsTheUsersFiles) {
    const std::string plain = folder_ / "plain";
    const std::string owned = folder_ / "owned";
    fs::create_directories(plain);
    fs::create_directories(owned);
    // The user's own file of the test file's name, and one of the name the test takes next.
    fv::test::WriteFile(owned + "/~FVCheck.tmp", "mine");
    fv::test::WriteFile(owned + "/~FVCheck 2.tmp", "mine too");

    EXPECT_EQ(W::CheckFolderAccess(SpecOf(plain)), noErr);
    EXPECT_TRUE(Names(plain).empty());
    EXPECT_EQ(W::CheckFolderAccess(SpecOf(owned)), noErr);
    EXPECT_EQ(Names(owned), (std::vector<std::string>{"~FVCheck 2.tmp", "~FVCheck.tmp"}));
    EXPECT_EQ(fv::test::ReadFile(owned + "/~FVCheck.tmp"), "mine");
    EXPECT_EQ(fv::test::ReadFile(owned + "/~FVCheck 2.tmp"), "mine too");
}

TEST_F(TempFolderTest, WriteTestFailsWhereNothingCanBeWritten) {
    const std::string plain = folder_ / "plain";
    fs::create_directories(plain);
    EXPECT_NE(W::CheckFolderAccess(SpecOf(kReadOnlyFolder)), noErr);
    FSSpec missing = SpecOf(plain);
    fs::remove(plain);
    EXPECT_EQ(W::CheckFolderAccess(missing), dirNFErr);
    fs::create_directories(plain);
    {
        StFullDisk full;
        EXPECT_EQ(W::CheckFolderAccess(SpecOf(plain)), dskFulErr);
    }
    EXPECT_TRUE(Names(plain).empty()) << "the failed test file is removed too";
}

// The chooser's folder is taken only when the write test passes; otherwise its message shows
// and the folder stays.
TEST_F(TempFolderTest, ChosenFolderIsTakenOnlyWhenWritable) {
    const std::string other = folder_ / "other";
    fs::create_directories(other);
    ASSERT_NE(Open(Record()), nullptr);
    struct Case {
        const char* what;
        std::string chosen;
        OSStatus result;
        bool full;
        short message;
        std::string folder;
    };
    const Case cases[] = {
        {"read-only", kReadOnlyFolder, noErr, false, -20038, folder_ / "scans"},
        {"full disk", other, noErr, true, -20065, folder_ / "scans"},
        {"cancelled", other, userCanceledErr, false, 0, folder_ / "scans"},
        {"writable", other, noErr, false, 0, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fv::messages::ResetLastShownCode();
        sChosen = c.chosen;
        sChooserResult = c.result;
        if (c.full) {
            StFullDisk full;
            Press(W::kFolderButton);
        } else {
            Press(W::kFolderButton);
        }
        EXPECT_TRUE(sAsked.folder);
        EXPECT_EQ(fv::messages::LastShownCode(), c.message);
        EXPECT_EQ(PathOf(window_->GetFolder()), c.folder);
        EXPECT_EQ(Text(W::kFolderPath), c.folder);
    }
    EXPECT_EQ(sAsked.startFolder, folder_ / "scans") << "the last try opened at the shown folder";
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(PathOf(log_.records[0].tempFolder), other);
}

TEST_F(TempFolderTest, TypedPathsAreTakenOrRefused) {
    const std::string existing = folder_ / "existing";
    fs::create_directories(existing);
    fv::test::WriteFile(folder_ / "a file", "x");
    ASSERT_NE(Open(Record()), nullptr);
    struct Case {
        std::string typed;
        bool refused;
        short message;
        std::string folder;
    };
    const Case cases[] = {
        {"", true, -50, folder_ / "scans"},
        {"relative/folder", true, -20005, folder_ / "scans"},
        {folder_ / "a file", true, -20005, folder_ / "scans"},
        {existing + "/", false, 0, existing},
        // Missing: with alerts off the question is answered No, and nothing is made.
        {folder_ / "new/deeper", true, -20033, existing},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        fv::messages::ResetLastShownCode();
        EXPECT_EQ(Type(c.typed), c.refused);
        EXPECT_EQ(fv::messages::LastShownCode(), c.message);
        EXPECT_EQ(PathOf(window_->GetFolder()), c.folder);
        if (c.refused) {
            EXPECT_EQ(Text(W::kFolderPath), c.folder) << "the previous folder is shown again";
        }
    }
    EXPECT_FALSE(fs::exists(folder_ / "new"));
}

// Under the guard that answers every question yes, no question is asked and nothing is made.
TEST_F(TempFolderTest, QuietErrorsMakeNoFolder) {
    ASSERT_NE(Open(Record()), nullptr);
    StDisableErr quiet;
    EXPECT_TRUE(Type(folder_ / "new"));
    EXPECT_FALSE(fs::exists(folder_ / "new"));
    EXPECT_EQ(PathOf(window_->GetFolder()), folder_ / "scans");
}

// The user says yes: the missing folders of the path are made and the last one is taken.
TEST_F(TempFolderTest, AMissingFolderIsMadeOnTheUsersYes) {
    ASSERT_NE(Open(Record()), nullptr);
    fv::messages::SetAlertsDisplayed(true);
    fv::dialogs::SetModalTimeout(600);
    fv::test::PostKeyDown(13); // Return: the question's default button, Yes
    const bool refused = Type(folder_ / "new/deeper");
    fv::dialogs::SetModalTimeout(0);
    fv::messages::SetAlertsDisplayed(false);
    EXPECT_FALSE(refused);
    EXPECT_TRUE(fs::is_directory(folder_ / "new/deeper"));
    EXPECT_EQ(PathOf(window_->GetFolder()), folder_ / "new/deeper");
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(PathOf(log_.records[0].tempFolder), folder_ / "new/deeper");
}

// A stored folder deleted since: the driver's preferences folder is shown and stored.
TEST_F(TempFolderTest, ALostFolderFallsBackToThePreferencesFolder) {
    FSSpec expected{};
    {
        ASSERT_NE(Open(Record()), nullptr);
        ASSERT_EQ(window_->LoadDefultPrefsFolder(&expected), noErr);
        Press(W::kCancel);
        EXPECT_FALSE(WindowOpen());
    }
    const std::string prefs = PathOf(expected);
    ASSERT_TRUE(fs::is_directory(prefs)) << prefs;
    SPrefsData record = Record();
    fs::remove(folder_ / "scans");
    ASSERT_NE(Open(record), nullptr);
    EXPECT_EQ(Text(W::kFolderPath), prefs);
    Press(W::kOK);
    ASSERT_EQ(log_.records.size(), 1u);
    EXPECT_EQ(PathOf(log_.records[0].tempFolder), prefs);
}

// A path wider than the field keeps its beginning and its last folder.
TEST_F(TempFolderTest, ALongPathIsElidedInTheMiddle) {
    std::string deep = folder_.path();
    for (int i = 0; i < 12; ++i)
        deep += "/a-rather-long-folder-name-" + std::to_string(i);
    deep += "/Last Folder";
    fs::create_directories(deep);
    SPrefsData record = Record();
    record.tempFolder = SpecOf(deep);
    ASSERT_NE(Open(record), nullptr);
    const std::string shown = Text(W::kFolderPath);
    ASSERT_LT(shown.size(), deep.size());
    EXPECT_EQ(shown.substr(0, 4), deep.substr(0, 4));
    EXPECT_EQ(shown.substr(shown.size() - 11), "Last Folder");
    EXPECT_NE(shown.find('\xC9'), std::string::npos) << "an ellipsis where the middle was";
}

} // namespace
