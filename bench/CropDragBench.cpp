// One step of a crop drag on a 1000 x 1400 preview shown on an X server: the pointer moved,
// the rubber band erased and drawn again by exclusive or, the rulers' pointer markers moved
// and the rulers drawn again, and all of it on the server (a round trip waits for it). Needs
// Xvfb; the server is the benchmark's own.
#include "BenchDisplay.h"
#include "Layouts.h"
#include "PreviewWindow.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/Resources.h"
#include "toolbox/X11Presenter.h"
#include "ui/main/preview/CRectTracker.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

namespace {

constexpr short kViewWidth = 1000;
constexpr short kViewHeight = 1400;

// `throughUpdate`: the rulers are invalidated and drawn by the window's update, as their idle
// task leaves them; otherwise they draw themselves at once.
void DragStep(benchmark::State& state, bool throughUpdate) {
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
    fv::screens::PreviewWindow p =
        fv::screens::MakePreviewWindow(world.Top(), kViewWidth, kViewHeight, 300, 20, 20);
    std::unique_ptr<LWindow> window(p.window);
    p.view->SetImageFrame(TRect<double>(0, 0, 1000, 1400));
    window->Show();
    window->UpdatePort();
    // A picture under the band: bands of colour across the preview.
    {
        GrafPtr saved = nullptr;
        GetPort(&saved);
        SetPort(GetWindowPort(window->GetMacWindow()));
        Rect view{};
        p.view->CalcPortFrameRect(view);
        for (short y = view.top; y < view.bottom; y = short(y + 20)) {
            const RGBColor c{UInt16(y * 47), UInt16(0xFFFF - y * 31), UInt16(y * 13)};
            RGBForeColor(&c);
            const Rect band{y, view.left, short(y + 20), view.right};
            PaintRect(&band);
        }
        SetPort(saved);
        QDFlushPortBuffer(GetWindowPort(window->GetMacWindow()), nullptr);
        display.presenter->Sync();
    }
    Rect view{};
    p.view->CalcPortFrameRect(view);
    CRectTracker* tracker = p.view->GetTracker();
    const Point press{short(view.top + 100), short(view.left + 100)};
    tracker->StartTrack(press);
    tracker->ContinueTrack(press, true);
    int i = 0;
    for (auto _ : state) {
        // The pointer wanders over most of the preview, a few pixels a step.
        ++i;
        const Point at{short(view.top + 200 + (i * 7) % 1100), short(view.left + 200 + (i * 5) % 700)};
        tracker->ContinueTrack(at, false);
        for (CRuler* ruler : {p.horizontalRuler, p.verticalRuler}) {
            ruler->SetMousePosition(at);
            if (throughUpdate) {
                ruler->Refresh();
            } else {
                ruler->Draw(nullptr);
                Rect frame{};
                ruler->CalcPortFrameRect(frame);
                RgnHandle area = NewRgn();
                RectRgn(area, &frame);
                QDFlushPortBuffer(GetWindowPort(window->GetMacWindow()), area);
                DisposeRgn(area);
            }
        }
        if (throughUpdate)
            window->HandleUpdate();
        display.presenter->Sync();
    }
    tracker->DrawTrackRect();
    window.reset();
}

void CropDragStep(benchmark::State& state) {
    DragStep(state, false);
}
BENCHMARK(CropDragStep)->Unit(benchmark::kMillisecond);

void CropDragStepThroughWindowUpdate(benchmark::State& state) {
    DragStep(state, true);
}
BENCHMARK(CropDragStepThroughWindowUpdate)->Unit(benchmark::kMillisecond);

} // namespace
