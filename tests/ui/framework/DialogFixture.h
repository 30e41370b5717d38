// The framework's dialogs as the scan controller makes them: a controller over a stand-in
// device with the capability store, the framework's resources current, the class library's
// and the framework's classes registered, on simulated time, in a private home.
#pragma once

#include "core/ControllerFixture.h"

#include "classlib/LControl.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "ui/framework/CFVWindow.h"

#include <string>

namespace fv::test {

inline std::string Descriptor(const LPane* pane) {
    Str255 text;
    pane->GetDescriptor(text);
    return std::string(reinterpret_cast<char*>(text + 1), text[0]);
}

class DialogFixture : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<LDialogBox>();
        fv::ui::RunClassRegistrations();
        CFVWindow::Initialize();
    }
    void TearDown() override {
        for (WindowRef w = GetWindowList(); w; w = GetWindowList()) {
            LWindow* window = LWindow::FetchWindowObject(w);
            if (!window)
                break;
            window->DoClose();
        }
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        EXPECT_EQ(GetWindowList(), nullptr);
        ControllerFixture::TearDown();
    }
    // Gives the class library's repeaters their turn, as the host's loop does.
    void RunIdle() {
        for (int i = 0; i < 3; ++i)
            dispatcher_.ProcessNextEvent(0);
    }
    static SDimension16 Size(const LPane* pane) {
        SDimension16 size{};
        pane->GetFrameSize(size);
        return size;
    }
    static short Top(const LPane* pane) {
        Rect r{};
        pane->CalcPortFrameRect(r);
        return r.top;
    }

    fv::clock::ScopedSimulatedTime time_{0};
    LEventDispatcher dispatcher_;
};

} // namespace fv::test
