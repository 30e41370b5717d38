// The world the window benchmarks build their windows in: the framework's resource file (from
// the TWAIN folder FV_TWAIN_DIR names) current, the class library's, the framework's and the
// scanning window's classes registered as the scan controller registers them, the framework's
// window groups, and a top commander that is also the event dispatcher. Undone in reverse
// when it goes.
#pragma once

#include "classlib/LCommander.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/URegistrar.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "support/FrameworkResources.h"
#include "toolbox/Resources.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"

#include <string>

namespace fv::bench {

class Top : public LCommander, public LEventDispatcher {};

class WindowWorld {
public:
    WindowWorld() {
        if (fv::test::OpenFrameworkResources(&file_) != noErr) {
            why_ = "the framework's resources are not built (FV_TWAIN_DIR)";
            return;
        }
        UseResFile(file_);
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<LDialogBox>();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        fv::ui::RunClassRegistrations();
        fv::ui::RunMainWindowRegistrations();
        CFVWindow::Initialize();
        LCommander::SetTopCommander(&top_);
    }
    ~WindowWorld() {
        if (file_ == kResFileNotOpened)
            return;
        LCommander::SetTopCommander(nullptr);
        CFVWindow::Terminate();
        URegistrar::DisposeClassTable();
        CloseResFile(file_);
    }
    WindowWorld(const WindowWorld&) = delete;
    WindowWorld& operator=(const WindowWorld&) = delete;

    // Empty when the world is ready; otherwise why it is not.
    const std::string& Why() const { return why_; }
    bool Ready() const { return why_.empty(); }
    ResFileRefNum File() const { return file_; }
    Top& TopCommander() { return top_; }

private:
    ResFileRefNum file_ = kResFileNotOpened;
    std::string why_;
    Top top_;
};

} // namespace fv::bench
