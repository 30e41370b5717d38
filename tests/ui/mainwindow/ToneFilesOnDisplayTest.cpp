// The advanced page's Save Tone... and Load Tone... on an X display (Xvfb), clicked as a user
// does: each opens a file chooser (our own window: no portal on the session bus); Save
// proposes a name, takes a new file typed into it and writes the tone settings there; Load
// takes that file back.
#include "MainWindowOnDisplayFixture.h"

#include "chooser/FileChooser.h"
#include "platform/twain/TWAIN.h"
#include "support/TestEnvironment.h"
#include "ui/advanced/page/CPageAdvanced.h"
#include "ui/framework/CFVTabsControl.h"
#include "ui/tone/owner/CAdvTone.h"

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>

namespace {
namespace tone_files_on_display_test {

namespace fs = std::filesystem;
using fv::test::ScopedEnv;
using fv::test::TempDir;
using fv::test::XProbe;

std::pair<std::string, bool> KeyOf(char c) {
    if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
        return {std::string(1, c), false};
    if (c >= 'A' && c <= 'Z')
        return {std::string(1, char(c + 32)), true};
    switch (c) {
    case '/':
        return {"slash", false};
    case '-':
        return {"minus", false};
    case '_':
        return {"minus", true};
    case '.':
        return {"period", false};
    default:
        return {"space", false};
    }
}

class ToneFilesOnDisplayTest : public fv::test::MainWindowOnDisplayFixture {
protected:
    void SetUp() override {
        MainWindowOnDisplayFixture::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        CCapMgr::SetCapValue(0x8418, 0, TWTY_UINT32);
        CCapMgr::SetCapValue(0x800F, 2, TWTY_UINT32);
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kWindowOnly);
    }
    void TearDown() override {
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalThenWindow);
        MainWindowOnDisplayFixture::TearDown();
    }

    // The advanced page with its tone section open.
    void OpenToneSection(CFarvellaUI* w) {
        auto* tabs = dynamic_cast<CFVTabsControl*>(w->FindPaneByID(CFarvellaUI::kModeTabs));
        ASSERT_NE(tabs, nullptr);
        if (!w->IsAdvancedMode()) {
            ClickOn(w, tabs->GetImp()->GetTabButtonByIndex(2));
            RunUntil([&] { return w->IsAdvancedMode(); });
        }
        auto* page = dynamic_cast<CPageAdvanced*>(w->GetPageAdvanced());
        ASSERT_NE(page, nullptr);
        for (LView* section : page->GetSections())
            page->OnExpandView(section, section->GetPaneID() == 'Vie6' ? 1 : 0);
        w->UpdatePort();
        display_.Presenter().Sync();
    }

    // On a thread of its own (the window's thread is inside the chooser): waits for the
    // chooser, keeps what its path field proposes, and types the path and Return into it.
    std::thread TypeIntoChooser(const std::string& path) {
        return std::thread([this, path] {
            auto probe = XProbe::Open(display_.DisplayName());
            if (!probe)
                return;
            uint32_t chooser = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
            while (!chooser && std::chrono::steady_clock::now() < until) {
                for (uint32_t w : probe->Stacking())
                    if (probe->Viewable(w) && probe->Title(w) == "Choose")
                        chooser = w;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
            if (!chooser)
                return;
            chooserSeen_ = true;
            probe->SetFocus(chooser);
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            for (char c : path) {
                const auto [key, shift] = KeyOf(c);
                if (shift)
                    probe->Type(key, {"Shift_L"});
                else
                    probe->Type(key);
            }
            probe->Type("Return");
        });
    }

    std::atomic<bool> chooserSeen_{false};
};

TEST_F(ToneFilesOnDisplayTest, SaveToneWritesTheFileTypedAndLoadToneTakesItBack) {
    TempDir busDir;
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busDir.path() + "/none");
    TempDir folder;
    const std::string saved = folder / "mine.adc";

    CFarvellaUI* window = OpenSource(true);
    ASSERT_NE(window, nullptr);
    OpenToneSection(window);
    ASSERT_FALSE(HasFatalFailure());
    LPane* save = window->FindPaneByID('ToSa');
    ASSERT_NE(save, nullptr);
    ASSERT_TRUE(save->IsVisible());

    std::thread typist = TypeIntoChooser(saved);
    ClickOn(window, save);
    RunUntil([&] { return fs::exists(saved); }, 30 * 60);
    typist.join();
    EXPECT_TRUE(chooserSeen_) << "Save Tone... shows a chooser";
    ASSERT_TRUE(fs::exists(saved)) << "the tone settings are written where the user said";
    EXPECT_EQ(fs::file_size(saved), 448u);

    // Load: the chooser again, and the file typed is taken without an alert.
    chooserSeen_ = false;
    auto* page = dynamic_cast<CPageAdvanced*>(window->GetPageAdvanced());
    ASSERT_NE(page, nullptr);
    page->GetAdvTone()->SetLastAccSpec(FSSpec{});
    typist = TypeIntoChooser(saved);
    ClickOn(window, window->FindPaneByID('ToLo'));
    RunUntil([&] { return page->GetAdvTone()->GetLastAccSpec().name[0] != 0; }, 30 * 60);
    typist.join();
    EXPECT_TRUE(chooserSeen_) << "Load Tone... shows a chooser";
    const FSSpec& loaded = page->GetAdvTone()->GetLastAccSpec();
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(loaded.name + 1), loaded.name[0]),
              "mine.adc");
}

} // namespace tone_files_on_display_test
} // namespace
