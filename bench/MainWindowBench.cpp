// The scanning window's opening: from the request for the user interface to the first complete
// frame of the window on the X server (Xvfb, the benchmark's own), without a preview scan.
// The goal is under 300 ms. The layouts come from the framework's resource file in the TWAIN
// folder FV_TWAIN_DIR names.
#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "core/controller/CScanProgressLink.h"
#include "core/controller/MainWindowRegistry.h"
#include "core/runtime/CMessageSender.h"
#include "support/FrameworkResources.h"
#include "support/XServer.h"
#include "toolbox/WindowServer.h"
#include "toolbox/X11Presenter.h"
#include "ui/framework/CFVWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

class Top : public LCommander, public LEventDispatcher {};

// Each round makes the window from layout 128 (both pages, the item tree and the start-up
// sequence), shows it and waits until the server has its pixels; then closes it.
void OpenMainWindowToFirstFrame(benchmark::State& state) {
    std::string why;
    auto server = fv::test::XvfbServer::Start(&why);
    std::unique_ptr<fv::windows::X11Presenter> presenter;
    if (server)
        presenter = fv::windows::X11Presenter::Open(server->DisplayName().c_str(), &why);
    if (!presenter) {
        state.SkipWithError(why.c_str());
        return;
    }
    ResFileRefNum file = kResFileNotOpened;
    if (fv::test::OpenFrameworkResources(&file) != noErr) {
        state.SkipWithError("the framework's resources are not built (FV_TWAIN_DIR)");
        return;
    }
    UControlRegistry::RegisterClasses();
    fv::ui::RunClassRegistrations();
    fv::ui::RunMainWindowRegistrations();
    CFVWindow::Initialize();
    Top top;
    LCommander::SetTopCommander(&top);
    {
        CMessageSender bus;
        for (auto _ : state) {
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(128, &top));
            window->Show();
            window->Select();
            window->UpdatePort();
            fv::windows::FlushDirtyWindows();
            presenter->Sync();
            state.PauseTiming();
            window.reset();
            bus.RemoveMessage(-1, 1);
            state.ResumeTiming();
        }
    }
    LCommander::SetTopCommander(nullptr);
    CFVWindow::Terminate();
    CloseResFile(file);
}
BENCHMARK(OpenMainWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
