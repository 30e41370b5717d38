// The preferences window as the advanced page opens it, over the controller with its
// resources: a record for a colour flatbed scan on a scanner with lamp-off time, 16-bit output
// and silent mode, its temporary-file folder a folder of the test's own; the 'APre' records the
// opener hears are kept.
#pragma once

#include "ui/framework/DialogFixture.h"

#include "classlib/LControl.h"
#include "core/messages/ShowMessage.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "ui/framework/CFVEditText.h"
#include "ui/prefs/CPrefsWindow.h"
#include "ui/prefs/CSoundSelectionWindow.h"

#include <filesystem>
#include <string>
#include <vector>

namespace fv::test {

class PrefsLog : public LListener {
public:
    void ListenToMessage(MessageT inMessage, void* ioParam) override {
        if (inMessage == CPrefsWindow::msg_Applied)
            records.push_back(*static_cast<const SPrefsData*>(ioParam));
    }
    std::vector<SPrefsData> records;
};

inline FSSpec SpecOf(const std::string& path) {
    FSSpec spec{};
    EXPECT_EQ(fv::files::PathToSpec(path, spec), noErr) << path;
    return spec;
}

inline std::string PathOf(const FSSpec& spec) {
    std::string path;
    fv::files::SpecToPath(spec, path);
    return path;
}

class PrefsWindowFixture : public DialogFixture {
protected:
    void SetUp() override {
        DialogFixture::SetUp();
        fv::messages::SetAlertsDisplayed(false);
        fv::messages::ResetLastShownCode();
        std::filesystem::create_directories(folder_ / "scans");
    }
    void TearDown() override {
        RunIdle();
        DialogFixture::TearDown();
        fv::messages::SetAlertsDisplayed(std::nullopt);
    }

    SPrefsData Record() const {
        SPrefsData r;
        r.colorMode = 3; // 8-bit colour
        r.previewAtStart = 1;
        r.cropFrame = 0;
        r.lampOffSupported = 1;
        r.lampOffMinutes = 16;
        r.tempFolder = SpecOf(folder_ / "scans");
        r.output16BitSupported = 1;
        r.silentModeSupported = 1;
        r.thumbnailSize = 1;
        return r;
    }

    CPrefsWindow* Open(const SPrefsData& record) {
        auto* window =
            dynamic_cast<CPrefsWindow*>(LWindow::CreateWindow(CPrefsWindow::kLayoutID, &Iop()));
        if (!window)
            return nullptr;
        window->AddListener(&log_);
        window->Setup(record);
        window->Show();
        window->Select();
        window_ = window;
        return window;
    }
    // Whether the window is still there (closing deletes it at the next idle turn).
    bool WindowOpen() {
        RunIdle();
        for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
            if (LWindow::FetchWindowObject(w) == window_)
                return true;
        window_ = nullptr;
        return false;
    }

    LPane* Pane(PaneIDT id) const { return window_->FindPaneByID(id); }
    LControl* Control(PaneIDT id) const { return dynamic_cast<LControl*>(Pane(id)); }
    SInt32 Value(PaneIDT id) const { return Control(id)->GetValue(); }
    bool Enabled(PaneIDT id) const { return Pane(id)->IsEnabled(); }
    std::string Text(PaneIDT id) const { return Descriptor(Pane(id)); }
    void SetText(PaneIDT id, const std::string& text) {
        Str255 p{};
        fv::pstr::FromC(text.c_str(), p);
        Pane(id)->SetDescriptor(p);
    }
    // A click as the user gives it: the control's own message.
    void Press(PaneIDT id) { Control(id)->SimulateHotSpotClick(kControlButtonPart); }

    TempDir folder_;
    PrefsLog log_;
    CPrefsWindow* window_ = nullptr;
};

} // namespace fv::test
