// The framework's own controls: a click on a tab to the switched tab control's pixels on the
// X server (Xvfb, the benchmark's own). The tabs, pictures and icons come from the framework's
// resource file in the TWAIN folder FV_TWAIN_DIR names.
#include "ControlsWindow.h"

#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "platform/toolbox/UiTestSupport.h"
#include "support/FrameworkResources.h"
#include "support/XServer.h"
#include "toolbox/EventQueue.h"
#include "toolbox/WindowServer.h"
#include "toolbox/X11Presenter.h"
#include "ui/framework/CFVTabsControl.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

class Top : public LCommander, public LEventDispatcher {};

// A click on the second tab and then on the fourth: each click selects a tab, the panel and
// both tabs are redrawn and the changed pixels reach the server.
void TabSwitchToPixelsOnServer(benchmark::State& state) {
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
    CFVWindow::Initialize();
    Top top;
    LCommander::SetTopCommander(&top);
    {
        fv::screens::ControlsWindow made = fv::screens::MakeControlsWindow(&top, 100, 100);
        made.window->Show();
        made.window->Select();
        made.window->UpdatePort();
        presenter->Sync();
        auto* tabs =
            dynamic_cast<CFVTabsControl*>(made.window->FindPaneByID(fv::screens::kControlsTabs));
        Rect content{};
        GetWindowBounds(made.window->GetMacWindow(), kWindowContentRgn, &content);
        Point targets[2];
        for (int i = 0; i < 2; ++i) {
            Rect body;
            tabs->GetImp()->GetTabButtonByIndex(i == 0 ? 2 : 4)->CalcTabButtonRect(body);
            targets[i] = Point{short(content.top + body.top + 6),
                               short(content.left + (body.left + body.right) / 2)};
        }
        int which = 0;
        for (auto _ : state) {
            fv::test::PostMouse(kEventMouseDown, targets[which]);
            fv::test::PostMouse(kEventMouseUp, targets[which]);
            while (GetNumEventsInQueue(GetMainEventQueue()) > 0)
                top.ProcessNextEvent(0);
            made.window->UpdatePort();
            fv::windows::FlushDirtyWindows();
            presenter->Sync();
            which ^= 1;
        }
        if (tabs->GetValue() != 2 && tabs->GetValue() != 4)
            state.SkipWithError("the clicks did not switch the tabs");
        state.counters["shm"] = presenter->SharedMemory() ? 1 : 0;
    }
    LCommander::SetTopCommander(nullptr);
    CFVWindow::Terminate();
    CloseResFile(file);
}
BENCHMARK(TabSwitchToPixelsOnServer)->Unit(benchmark::kMillisecond);

} // namespace
