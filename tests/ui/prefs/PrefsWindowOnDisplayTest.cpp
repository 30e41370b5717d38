// The preferences window on an X display (Xvfb), driven by clicks and keys played through
// XTest: a folder chosen in our own chooser window (no portal on the bus) and one chosen
// through a stand-in portal on a private session bus, a sound chosen through the portal and
// played into a fake sink, then OK; a window opened again with the record OK gave shows the
// same choices. The windows' pictures go to the build tree's screens/.
#include "PrefsWindowFixture.h"
#include "Screens.h"
#include "StandInPortal.h"

#include "chooser/FileChooser.h"
#include "sound/SoundPlayer.h"
#include "support/OnDisplay.h"
#include "support/PrivateBus.h"
#include "support/ScreenPng.h"
#include "toolbox/Timer.h"
#include "toolbox/X11Presenter.h"
#include "ui/framework/CFVTabsControl.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <thread>

namespace {

namespace fs = std::filesystem;
using namespace fv::test;
using W = CPrefsWindow;

// The X key of a character of a path.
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

// A mono 16-bit WAV of a tone lasting `seconds`.
void WriteWav(const std::string& path, double seconds) {
    const uint32_t rate = 8000;
    const uint32_t samples = uint32_t(seconds * rate);
    std::string b = "RIFF";
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(char(v >> (8 * i)));
    };
    le(36 + samples * 2, 4);
    b += "WAVEfmt ";
    le(16, 4);
    le(1, 2);
    le(1, 2);
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    b += "data";
    le(samples * 2, 4);
    for (uint32_t i = 0; i < samples; ++i)
        le(uint16_t(int16_t((i % 16) < 8 ? 3000 : -3000)), 2);
    std::ofstream(path, std::ios::binary) << b;
}

class PrefsWindowOnDisplayTest : public PrefsWindowFixture {
protected:
    void SetUp() override {
        if (!OnDisplay::Available())
            GTEST_SKIP() << "Xvfb is not installed: the window is not tried on a display";
        PrefsWindowFixture::SetUp();
        std::string why;
        ASSERT_TRUE(display_.Open(&why)) << why;
    }
    void TearDown() override {
        if (!display_.IsOpen())
            return;
        fv::chooser::SetChooserMode(fv::chooser::ChooserMode::kPortalThenWindow);
        PrefsWindowFixture::TearDown();
        display_.Close();
    }

    Point At(PaneIDT id) const {
        Rect r{};
        Pane(id)->CalcPortFrameRect(r);
        return OnDisplay::GlobalOf(window_->GetMacWindow(), short((r.left + r.right) / 2),
                                   short((r.top + r.bottom) / 2));
    }
    void Click(PaneIDT id) {
        const Point p = At(id);
        display_.Probe().Click(p.h, p.v);
    }
    void RunUntil(const std::function<bool()>& done) {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(15);
        while (!done() && std::chrono::steady_clock::now() < until)
            dispatcher_.ProcessNextEvent(6);
    }
    void Shot(const std::string& name, WindowRef window) {
        display_.Presenter().Sync();
        fv::test::WriteScreenPng(name, fv::screens::CaptureWindow(window));
    }
    // On a thread of its own (the window's thread is inside the chooser): waits for the
    // chooser to show, pictures it, and types the path and Return into it.
    std::thread TypeIntoChooser(const std::string& path) {
        return std::thread([this, path] {
            auto probe = XProbe::Open(display_.DisplayName());
            if (!probe)
                return;
            uint32_t chooser = 0;
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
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
            // Pictured once its drawing has settled.
            int x = 0, y = 0, width = 0, height = 0;
            if (probe->Geometry(chooser, &x, &y, &width, &height)) {
                std::vector<uint32_t> last;
                for (int i = 0; i < 20; ++i) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(150));
                    std::vector<uint32_t> now = probe->Pixels(chooser, 0, 0, width, height);
                    const bool settled = now == last;
                    last = std::move(now);
                    if (settled)
                        break;
                }
                chooserShot_.pixels = last;
                chooserShot_.width = width;
                chooserShot_.height = height;
            }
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

    OnDisplay display_;
    std::atomic<bool> chooserSeen_{false};
    fv::screens::Image chooserShot_;
};

// No portal on the session bus: the folder is chosen in our own chooser window, typed there.
TEST_F(PrefsWindowOnDisplayTest, AFolderIsChosenInOurOwnChooserWindow) {
    const std::string byWindow = folder_ / "chosen-by-window";
    fs::create_directories(byWindow);
    TempDir busDir;
    ScopedEnv noBus("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + busDir.path() + "/none");
    ASSERT_NE(Open(Record()), nullptr);
    window_->UpdatePort();
    Shot("preferences-on-display", window_->GetMacWindow());
    dynamic_cast<CFVTabsControl*>(Pane(W::kTabs))->SetValue(2);
    window_->UpdatePort();
    display_.Presenter().Sync();

    std::thread typist = TypeIntoChooser(byWindow);
    Click(W::kFolderButton);
    RunUntil([&] { return PathOf(window_->GetFolder()) == byWindow; });
    typist.join();
    EXPECT_TRUE(chooserSeen_);
    EXPECT_EQ(PathOf(window_->GetFolder()), byWindow);
    EXPECT_EQ(Text(W::kFolderPath), byWindow);
    ASSERT_GT(chooserShot_.width, 0);
    fv::test::WriteScreenPng("chooser-on-display", chooserShot_);
}

// A portal answers: a folder, then a sound, which plays into a fake sink; OK keeps both, and a
// window opened again with the record OK gave shows them.
TEST_F(PrefsWindowOnDisplayTest, ThePortalChoosesAFolderAndASoundAndOKKeepsThem) {
    const std::string byPortal = folder_ / "chosen-by-portal";
    fs::create_directories(byPortal);
    const std::string sound = folder_ / "ding.wav";
    WriteWav(sound, 0.3);
    TempDir busDir;
    PrivateBus bus(busDir.path());
    ASSERT_FALSE(bus.address().empty());
    ScopedEnv session("DBUS_SESSION_BUS_ADDRESS", bus.address());

    SPrefsData record = Record();
    record.soundOn = 1;
    ASSERT_NE(Open(record), nullptr);
    dynamic_cast<CFVTabsControl*>(Pane(W::kTabs))->SetValue(2);
    window_->UpdatePort();
    display_.Presenter().Sync();
    {
        StandInPortal portal(bus.address(), 0, "file://" + byPortal, "");
        ASSERT_TRUE(portal.ready());
        Click(W::kFolderButton);
        RunUntil([&] { return PathOf(window_->GetFolder()) == byPortal; });
        EXPECT_EQ(PathOf(window_->GetFolder()), byPortal);
        EXPECT_TRUE(portal.asked().directory);
    }
    CSoundSelectionWindow* pane = window_->GetSoundPane();
    {
        StandInPortal portal(bus.address(), 0, "file://" + sound, "Audio Files (WAVE, AIFF)");
        ASSERT_TRUE(portal.ready());
        Rect r{};
        pane->FindPaneByID(CSoundSelectionWindow::kChooseButton)->CalcPortFrameRect(r);
        display_.Click(window_->GetMacWindow(), short((r.left + r.right) / 2),
                       short((r.top + r.bottom) / 2));
        RunUntil([&] { return PathOf(pane->GetSoundFile()) == sound; });
        EXPECT_EQ(PathOf(pane->GetSoundFile()), sound);
        EXPECT_EQ(portal.asked().filterNames.size(), 4u);
        EXPECT_EQ(CSoundSelectionWindow::CurrentFilter().Current(),
                  fv::sound::ESoundFileTable::kAudio);
    }
    window_->UpdatePort();
    Shot("preferences-scanning-on-display", window_->GetMacWindow());

    // The chosen sound plays into a fake sink to its end.
    {
        ScopedEnv sink("FV_AUDIO_SINK", "fakesink");
        std::string why;
        if (fv::sound::SoundPlayer::Initialize(&why)) {
            auto player = fv::sound::SoundPlayer::Open(PathOf(pane->GetSoundFile()), &why);
            ASSERT_NE(player, nullptr) << why;
            ASSERT_TRUE(player->Start());
            const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            while (!player->IsDone() && std::chrono::steady_clock::now() < until)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            EXPECT_TRUE(player->IsDone());
            EXPECT_FALSE(player->Failed());
        }
    }

    Click(W::kOK);
    RunUntil([&] { return !log_.records.empty(); });
    ASSERT_EQ(log_.records.size(), 1u);
    const SPrefsData kept = log_.records[0];
    EXPECT_EQ(PathOf(kept.tempFolder), byPortal);
    EXPECT_EQ(PathOf(kept.soundFile), sound);
    EXPECT_EQ(kept.soundOn, 1);
    EXPECT_FALSE(WindowOpen());

    ASSERT_NE(Open(kept), nullptr);
    EXPECT_EQ(Text(W::kFolderPath), byPortal);
    EXPECT_EQ(Descriptor(window_->GetSoundPane()->FindPaneByID(CSoundSelectionWindow::kPath)),
              sound);
}

} // namespace
