// From a window's invalidation to its pixels on the X server: the update drawn into the
// window's buffer, handed over, converted and put on the server, and a round trip that
// waits until the server has them. Needs Xvfb; the server is the benchmark's own.
#include "BenchDisplay.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/X11Presenter.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr short kWidth = 1000;
constexpr short kHeight = 1400;

// Invalidates `area` of a 1000 x 1400 window, redraws it in the next colour, hands the port
// over (all of it with `wholePort`, as the class library's windows do) and waits until the
// server holds the new pixels.
void Update(benchmark::State& state, Rect area, bool wholePort = false) {
    fv::bench::Display& display = fv::bench::SharedDisplay();
    if (!display.presenter) {
        state.SkipWithError(display.why.c_str());
        return;
    }
    Rect bounds{0, 0, kHeight, kWidth};
    WindowRef window = nullptr;
    CreateNewWindow(kDocumentWindowClass, kWindowNoAttributes, &bounds, &window);
    ShowWindow(window);
    SetPortWindowPort(window);
    uint16_t shade = 0;
    for (auto _ : state) {
        InvalWindowRect(window, &area);
        BeginUpdate(window);
        shade = uint16_t(shade + 0x1111);
        RGBColor colour{shade, uint16_t(~shade), 0x8000};
        RGBForeColor(&colour);
        PaintRect(&area);
        EndUpdate(window);
        RgnHandle handed = NewRgn();
        RectRgn(handed, wholePort ? &bounds : &area);
        QDFlushPortBuffer(GetWindowPort(window), handed);
        DisposeRgn(handed);
        display.presenter->Sync();
    }
    state.counters["shm"] = display.presenter->SharedMemory() ? 1 : 0;
    state.SetBytesProcessed(int64_t(state.iterations()) * (area.bottom - area.top) *
                            (area.right - area.left) * 4);
    DisposeWindow(window);
}

void WholeWindow(benchmark::State& state) {
    Update(state, Rect{0, 0, kHeight, kWidth});
}
BENCHMARK(WholeWindow)->Unit(benchmark::kMillisecond);

// A progress bar's worth of pixels: the invalid area alone travels.
void SmallArea(benchmark::State& state) {
    Update(state, Rect{600, 200, 620, 800});
}
BENCHMARK(SmallArea)->Unit(benchmark::kMicrosecond);

// The same small change handed over with the whole port: the unchanged rest stays home.
void SmallAreaWholePortHandedOver(benchmark::State& state) {
    Update(state, Rect{600, 200, 620, 800}, true);
}
BENCHMARK(SmallAreaWholePortHandedOver)->Unit(benchmark::kMicrosecond);

} // namespace
