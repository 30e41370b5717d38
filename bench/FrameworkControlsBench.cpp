// The framework's own controls: a click on a tab to the switched tab control's pixels on the
// X server (Xvfb, the benchmark's own). The tabs, pictures and icons come from the framework's
// resource file in the TWAIN folder FV_TWAIN_DIR names.
#include "ControlsWindow.h"

#include "BenchDisplay.h"
#include "Layouts.h"
#include "platform/toolbox/UiTestSupport.h"
#include "toolbox/EventQueue.h"
#include "toolbox/WindowServer.h"
#include "ui/framework/CFVTabsControl.h"

#include <benchmark/benchmark.h>


namespace {

// A click on the second tab and then on the fourth: each click selects a tab, the panel and
// both tabs are redrawn and the changed pixels reach the server.
void TabSwitchToPixelsOnServer(benchmark::State& state) {
    fv::bench::Display& display = fv::bench::SharedDisplay();
    if (!display.presenter) {
        state.SkipWithError(display.why.c_str());
        return;
    }
    fv::screens::LayoutSession world;
    if (std::string why; !world.Open(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    fv::windows::X11Presenter* presenter = display.presenter.get();
    fv::screens::LayoutSession::TopCommander& top = *world.Top();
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
            // The clicks, then the window's update for what they left invalid.
            while (top.ProcessNextEvent(0)) {
            }
            fv::windows::FlushDirtyWindows();
            presenter->Sync();
            which ^= 1;
        }
        if (tabs->GetValue() != 2 && tabs->GetValue() != 4)
            state.SkipWithError("the clicks did not switch the tabs");
        state.counters["shm"] = presenter->SharedMemory() ? 1 : 0;
    }
}
BENCHMARK(TabSwitchToPixelsOnServer)->Unit(benchmark::kMillisecond);

} // namespace
