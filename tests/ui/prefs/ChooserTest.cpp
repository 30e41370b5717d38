// The choosers: the desktop portal's, asked over a private session bus of the test's own where
// a stand-in portal answers (what it was asked, a choice, a cancel, an answer from another
// client that does not count), our own chooser window when no portal answers, and that window
// itself headless (what it lists, opening folders, the show pop-up, a typed path).
#include "ui/framework/DialogFixture.h"

#include "StandInPortal.h"
#include "chooser/FileChooser.h"
#include "chooser/portal/PortalResponse.h"
#include "classlib/LPopupButton.h"
#include "dbus/DBus.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/PrivateBus.h"
#include "support/TestEnvironment.h"
#include "toolbox/Dialogs.h"
#include "ui/framework/CSimpleList.h"
#include "ui/framework/chooser/CChooserWindow.h"

#include <gtest/gtest.h>

#include <dbus/dbus.h>

#include <filesystem>

namespace {

namespace fs = std::filesystem;
using fv::chooser::ChooserFilter;
using fv::chooser::ChooserReply;
using fv::chooser::ChooserRequest;
using fv::test::PrivateBus;
using fv::test::SAsked;
using fv::test::ScopedEnv;
using fv::test::StandInPortal;
using fv::test::TempDir;

// The fallback answers at once, noting that it was asked.
int sFallbackCalls = 0;
// The path returned here exists nowhere. It is a marker, so a test that finds "/fallback" in its
// reply knows the answer came through this function and not from a portal.
OSStatus CountingFallback(const ChooserRequest&, ChooserReply& reply) {
    ++sFallbackCalls;
    reply.path = "/fallback";
    return noErr;
}

// Each test gets a fresh bus on which no portal answers until the test itself makes a
// StandInPortal at the bus's address. A test that makes none therefore exercises the fallback
// route.
class PortalTest : public ::testing::Test {
protected:
    // A fatal failure here keeps the test body from running, so no test goes on without its bus.
    // The counter is a global that outlasts a fixture, hence the reset before each test.
    void SetUp() override {
        ASSERT_FALSE(bus_.address().empty()) << "dbus-daemon did not start";
        sFallbackCalls = 0;
        fv::chooser::SetFallbackChooser(&CountingFallback);
    }
    // The mode and the fallback are settings of the whole process, not of the fixture. They are
    // put back here because this also runs when an ASSERT leaves the test body early.
    void TearDown() override {
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalThenWindow);
        fv::chooser::SetFallbackChooser(&CChooserWindow::Run);
    }
    // The order of the filters matters: a reply names its filter by zero-based position, so "MP3
    // Files" is 1.
    ChooserRequest SoundRequest() {
        ChooserRequest r;
        r.title = "Sound";
        r.startFolder = dir_.path();
        r.filters = {{"All Sound Files", {"mid", "midi", "aiff", "aif", "wav", "mp3"}},
                     {"MP3 Files", {"mp3"}}};
        // The lambda holds the fixture's address, so the request must not be used after the test
        // ends.
        r.idle = [this] { ++idles_; };
        return r;
    }

    // The order of these members is needed: the bus is started in dir_, and session_ takes the
    // address of the running bus. Destruction goes the other way, the folder last.
    TempDir dir_;
    PrivateBus bus_{dir_.path()};
    ScopedEnv session_{"DBUS_SESSION_BUS_ADDRESS", bus_.address()};
    int idles_ = 0;
};

TEST_F(PortalTest, ThePortalsChoiceIsTakenAndTheImpostorsIsNot) {
    StandInPortal portal(bus_.address(), 0, "file:///home/user/My%20Sounds/ding.mp3", "MP3 Files");
    ASSERT_TRUE(portal.ready());
    ChooserReply reply;
    ASSERT_EQ(fv::chooser::RunChooser(SoundRequest(), reply), noErr);
    // The URI's %20 comes back as a space.
    EXPECT_EQ(reply.path, "/home/user/My Sounds/ding.mp3");
    // The portal answers with the filter's name, which is matched to its place in the request:
    // "MP3 Files" is the second entry, so 1.
    EXPECT_EQ(reply.filter, 1u);
    EXPECT_EQ(sFallbackCalls, 0);
    EXPECT_GT(idles_, 0) << "the windows were kept alive while the portal's chooser was up";
    const SAsked asked = portal.asked();
    EXPECT_EQ(asked.title, "Sound");
    EXPECT_FALSE(asked.directory);
    EXPECT_EQ(asked.currentFolder, dir_.path());
    EXPECT_EQ(asked.filterNames, (std::vector<std::string>{"All Sound Files", "MP3 Files"}));
    ASSERT_FALSE(asked.firstFilterGlobs.empty());
    // Portal globs are case-sensitive, so each letter of "mid" becomes a pair of both cases, and a
    // file ending in .MID matches too.
    EXPECT_EQ(asked.firstFilterGlobs[0], "*.[mM][iI][dD]");
}

TEST_F(PortalTest, AFolderChoiceAndACancel) {
    {
        // The enclosing braces end this portal before the next one is made on the same bus.
        StandInPortal portal(bus_.address(), 0, "file://" + dir_.path(), "");
        ASSERT_TRUE(portal.ready());
        ChooserRequest request;
        request.folder = true;
        ChooserReply reply;
        ASSERT_EQ(fv::chooser::RunChooser(request, reply), noErr);
        EXPECT_EQ(reply.path, dir_.path());
        EXPECT_TRUE(portal.asked().directory);
    }
    // Response code 1 is the portal's cancel. It must end the request as the user's choice,
    // without our own window then asking a second time.
    StandInPortal portal(bus_.address(), 1, "", "");
    ASSERT_TRUE(portal.ready());
    ChooserReply reply;
    EXPECT_EQ(fv::chooser::RunChooser(SoundRequest(), reply), userCanceledErr);
    EXPECT_EQ(sFallbackCalls, 0);
}

TEST_F(PortalTest, WithoutAPortalOurOwnWindowChooses) {
    ChooserReply reply;
    EXPECT_EQ(fv::chooser::RunChooser(SoundRequest(), reply), noErr);
    EXPECT_EQ(sFallbackCalls, 1);
    EXPECT_EQ(reply.path, "/fallback");
    // With the window ruled out, the same missing portal is an error, and the count stays at 1
    // from the first run.
    fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalOnly);
    EXPECT_NE(fv::chooser::RunChooser(SoundRequest(), reply), noErr);
    EXPECT_EQ(sFallbackCalls, 1);
}

TEST(PortalAnswer, OnlyLocalFileUrisAreTaken) {
    struct Case {
        const char* uri;
        const char* path; // null: refused
    };
    // The host may be empty or localhost. The refused rows are another host, another scheme, an
    // escape cut short after one digit, an escaped zero byte, which would end a C string early,
    // and a URI with no path.
    const Case cases[] = {
        {"file:///tmp/a%20b.wav", "/tmp/a b.wav"},
        {"file://localhost/tmp/x", "/tmp/x"},
        {"file://server/share/x", nullptr},
        {"http://example.com/x.wav", nullptr},
        {"file:///tmp/bad%2", nullptr},
        {"file:///tmp/nul%00byte", nullptr},
        {"file://", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.uri);
        std::string path;
        EXPECT_EQ(fv::chooser::FileUriToPath(c.uri, path), c.path != nullptr);
        // The path is compared only for accepted URIs; a refusal promises nothing about its
        // content.
        if (c.path) {
            EXPECT_EQ(path, c.path);
        }
    }
}

// Our own chooser window, headless.
class ChooserWindowTest : public fv::test::DialogFixture {
protected:
    // The names probe the listing: "song.WAV" must match the filter "wav" despite its capitals,
    // "._song.WAV" has a wanted extension but a leading dot, and ".hidden" is a folder that must
    // stay out.
    void SetUp() override {
        DialogFixture::SetUp();
        for (const char* folder : {"b-folder", "A folder", ".hidden"})
            fs::create_directories(dir_ / folder);
        for (const char* file : {"song.WAV", "tune.mp3", "notes.txt", "._song.WAV"})
            fv::test::WriteFile(dir_ / file, "x");
    }
    // Setup comes before Show, so the window already has its folder and filters when it appears.
    // The result is null if the layout yields no CChooserWindow, which callers check first.
    CChooserWindow* Open(const ChooserRequest& request) {
        auto* window =
            dynamic_cast<CChooserWindow*>(LWindow::CreateWindow(CChooserWindow::kLayoutID, &Iop()));
        if (window) {
            window->Setup(request);
            window->Show();
        }
        return window;
    }
    // Rows count from 1, in the order GetShownNames gives them.
    void ClickRow(CChooserWindow* window, UInt32 row) {
        dynamic_cast<CSimpleList*>(window->FindPaneByID(CChooserWindow::kList))
            ->SelectCell(STableCell{SInt32(row), 1});
    }
    TempDir dir_;
};

TEST_F(ChooserWindowTest, FoldersOpenAndTheFolderIsChosen) {
    ChooserRequest request;
    request.folder = true;
    request.startFolder = dir_.path();
    CChooserWindow* window = Open(request);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetShownNames(), (std::vector<std::string>{"A folder/", "b-folder/"}));
    // Row 2 is "b-folder/". Selecting a folder's row opens it at once, and the list is then empty
    // because nothing was put inside.
    ClickRow(window, 2);
    EXPECT_EQ(window->GetFolder(), dir_ / "b-folder");
    EXPECT_TRUE(window->GetShownNames().empty());
    dynamic_cast<LControl*>(window->FindPaneByID(CChooserWindow::kUp))
        ->SimulateHotSpotClick(kControlButtonPart);
    EXPECT_EQ(window->GetFolder(), dir_.path());
    ChooserReply reply;
    // No row is selected now, so the answer is the folder being shown.
    ASSERT_TRUE(window->Answer(reply));
    EXPECT_EQ(reply.path, dir_.path());
}

TEST_F(ChooserWindowTest, TheShowPopupNarrowsTheFiles) {
    ChooserRequest request;
    request.startFolder = dir_.path();
    request.filters = {{"All Sound Files", {"wav", "mp3"}}, {"MP3 Files", {"mp3"}}};
    // 99 is no filter's index, so a callback that never came would be noticed.
    size_t told = 99;
    request.filterChosen = [&](size_t f) { told = f; };
    CChooserWindow* window = Open(request);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetShownNames(),
              (std::vector<std::string>{"A folder/", "b-folder/", "song.WAV", "tune.mp3"}));
    // Menu values count from 1 and filters from 0: value 2 reports filter 1.
    dynamic_cast<LPopupButton*>(window->FindPaneByID(CChooserWindow::kShow))->SetValue(2);
    EXPECT_EQ(told, 1u);
    EXPECT_EQ(window->GetShownNames(),
              (std::vector<std::string>{"A folder/", "b-folder/", "tune.mp3"}));
    // Row 3 is "tune.mp3" only because the list was narrowed; under the first filter it was
    // "song.WAV".
    ClickRow(window, 3);
    ChooserReply reply;
    ASSERT_TRUE(window->Answer(reply));
    EXPECT_EQ(reply.path, dir_ / "tune.mp3");
    EXPECT_EQ(reply.filter, 1u);
}

// Run as the modal chooser: a path typed and Return chooses it; Escape cancels.
TEST_F(ChooserWindowTest, ATypedPathAndReturnChoose) {
    ChooserRequest request;
    // The window starts in a folder that lacks the file, so only the typed full path can lead to
    // it.
    request.startFolder = dir_ / "A folder";
    request.filters = {{"All Sound Files", {"wav", "mp3"}}};
    fv::dialogs::SetModalTimeout(600);
    const std::string typed = dir_ / "song.WAV";
    // The keys are queued before Run because it returns only once the chooser has ended. The cast
    // keeps a byte above 127 from turning negative.
    for (char c : typed)
        fv::test::PostKeyDown(static_cast<unsigned char>(c));
    fv::test::PostKeyDown(13);
    ChooserReply reply;
    EXPECT_EQ(CChooserWindow::Run(request, reply), noErr);
    EXPECT_EQ(reply.path, typed);
    // The first run has used up its keys, so the second meets Escape alone.
    fv::test::PostKeyDown(0x1B);
    EXPECT_EQ(CChooserWindow::Run(request, reply), userCanceledErr);
    // The timeout was set outside the window and would otherwise carry over into later tests.
    fv::dialogs::SetModalTimeout(0);
}

} // namespace
