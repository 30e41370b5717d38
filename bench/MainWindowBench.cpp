// The scanning window's opening: from the request for the user interface to the first complete
// frame of the window on the X server (Xvfb, the benchmark's own), without a preview scan.
// The goal is under 300 ms. The layouts come from the framework's resource file in the TWAIN
// folder FV_TWAIN_DIR names.
#include "BenchDisplay.h"
#include "Layouts.h"
#include "classlib/LWindow.h"
#include "core/runtime/CMessageSender.h"
#include "toolbox/WindowServer.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

// Each round makes the window from layout 128 (both pages, the item tree and the start-up
// sequence), shows it and waits until the server has its pixels; then closes it.
void OpenMainWindowToFirstFrame(benchmark::State& state) {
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
    {
        CMessageSender bus;
        for (auto _ : state) {
            std::unique_ptr<LWindow> window(LWindow::CreateWindow(128, world.Top()));
            window->Show();
            window->Select();
            window->UpdatePort();
            fv::windows::FlushDirtyWindows();
            display.presenter->Sync();
            state.PauseTiming();
            window.reset();
            bus.RemoveMessage(-1, 1);
            state.ResumeTiming();
        }
    }
}
BENCHMARK(OpenMainWindowToFirstFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
