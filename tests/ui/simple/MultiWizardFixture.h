// The multi-photo wizard made from its layout over the stand-in controller, with the test's
// multi-photo mode as its super commander and the photo search's settings files in place.
#pragma once

#include "MultiModeFixture.h"

#include "classlib/LControl.h"
#include "classlib/LPopupButton.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "core/runtime/CMessageSender.h"
#include "toolbox/EventQueue.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"
#include "ui/framework/CFVWindow.h"
#include "ui/simple/multi/CMultiWizardWindow.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fv::test {

// Keeps a copy of the record sent with each msg_Wizard broadcast, so a test can still read the
// values as they were sent after the window has reset its own data or closed.
class WizardLog : public LListener {
public:
    void ListenToMessage(MessageT message, void* param) override {
        if (message == CMultiWizardWindow::msg_Wizard)
            records.push_back(*static_cast<const SMultiWizardData*>(param));
    }
    std::vector<SMultiWizardData> records;
};

class MultiWizard : public MultiModeSteps {
protected:
    void SetUp() override {
        MultiModeSteps::SetUp();
        FlushEventQueue(GetMainEventQueue());
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<CFVWindow>();
        fv::ui::RunClassRegistrations();
        CFVWindow::Initialize();
        // No pointer is kept here: the sender is reached through GetCurrentSender, and TearDown
        // deletes it that way.
        new CMessageSender;
        SetUIOff(false);
        SetCap(kCapMultiPhotoResolution, 300);
        SetCap(kCapMultiPhotoDescreen, 0);
    }
    void TearDown() override {
        // The head of the window list is fetched again after each DoClose, since the closed window
        // has left the list. A window without an LWindow object ends the loop, which could
        // otherwise never empty the list.
        for (WindowRef w = GetWindowList(); w; w = GetWindowList()) {
            LWindow* window = LWindow::FetchWindowObject(w);
            if (!window)
                break;
            window->DoClose();
        }
        if (CMessageSender::HasCurrentSender())
            delete CMessageSender::GetCurrentSender();
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        FlushEventQueue(GetMainEventQueue());
        MultiModeSteps::TearDown();
    }

    CMultiWizardWindow* Open() {
        // The listener goes on before InitializeSetting, so whatever is broadcast from then on is
        // logged. Tests that expect exactly one record after a click therefore also check that
        // opening adds none.
        auto* window =
            dynamic_cast<CMultiWizardWindow*>(LWindow::CreateWindow(CMultiWizardWindow::kLayout, &mode_));
        if (!window)
            return nullptr;
        window->AddListener(&log_);
        window->InitializeSetting();
        window->Show();
        window->Select();
        return window;
    }
    // Delivers the bus messages that are due.
    static void RunBus() {
        // The sender is looked up anew on every turn, and 20 dispatches are the ceiling, so
        // messages that post further messages cannot hang a test.
        for (int i = 0; i < 20 && CMessageSender::HasCurrentSender() &&
                        CMessageSender::GetCurrentSender()->GetMsgQCount() > 0;
             ++i)
            CMessageSender::GetCurrentSender()->DispatchMessage();
    }
    // Gives null when the pane is missing or is no LControl; the tests use the result without
    // checking it.
    static LControl* ControlOf(LWindow* window, PaneIDT id) {
        return dynamic_cast<LControl*>(window->FindPaneByID(id));
    }

    WizardLog log_;
};

} // namespace fv::test
