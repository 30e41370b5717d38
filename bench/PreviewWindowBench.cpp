// The preview as the user sees it: from a click on Preview in the scanning window to the whole
// preview drawn in the window's pixels and on the X server (Xvfb, the benchmark's own). The
// window is the real one, over the device object on the emulated scanner, its preview read by
// the device's own preview thread; the host's loop hands the window its events and the thread
// its turns. Simulated time: the scanner's mechanics and line period cost nothing, so the
// figure is the software's share (the driver, the emulator, the window).
//
// Counters: the preview's rows, and the simulated seconds that passed meanwhile (the scanner's
// mechanics and line period, and the host's waits for events).
#include "BenchDisplay.h"
#include "Layouts.h"
#include "support/TestEnvironment.h"

#include "classlib/LGWorld.h"
#include "core/controller/CIop.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "emulator/EmulatorBus.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/UImage.h"
#include "toolbox/CarbonEvents.h"
#include "toolbox/Clock.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Files.h"
#include "toolbox/MacWindows.h"
#include "toolbox/QuickDraw.h"
#include "toolbox/WindowServer.h"
#include "ui/main/preview/CImageView.h"
#include "ui/main/window/CFarvellaUI.h"
#include "ui/main/window/MainWindowClasses.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>

namespace {

using fv::test::ScopedEnv;
using fv::test::TempDir;

// Far more turns of the host's loop than a preview takes: a preview that never ends is
// reported, not waited for.
constexpr long kMostTurns = 2'000'000;

// The scan controller of the data source, over the device object the benchmark opens.
class Controller : public CIop {
public:
    Controller() : CIop(nullptr) {}
    ~Controller() override {
        Disable();
        mScanner = nullptr;
    }
    void UseDevice(CScanner* device) { mScanner = device; }
    // The user's settings stay as they are.
    void SaveUIFile() override {}
};

// A pixel of a 32-bit pixel map as 0xRRGGBB.
uint32_t PixelAt(PixMapHandle map, short h, short v) {
    Rect bounds{};
    GetPixBounds(map, &bounds);
    const auto* base = static_cast<const uint8_t*>(static_cast<void*>(GetPixBaseAddr(map)));
    const uint8_t* p =
        base + long(v - bounds.top) * GetPixRowBytes(map) + long(h - bounds.left) * 4;
    return uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
}

// The share of a grid over the preview's place in the window (its edges left out) whose pixels
// are one of the preview's own pixels around the place they scale from: the window shows the
// preview scaled, and the crop's marquee covers a few of them.
double ShownShare(CFarvellaUI* window) {
    CImageView* view = window->GetImageView(1);
    CImage* image = window->GetImage(1);
    LGWorld* world = image ? image->GetImage() : nullptr;
    if (!view || !world || !world->GetMacGWorld())
        return 0;
    Rect source{};
    world->GetBounds(source);
    const Rect shown = view->ImageLocation();
    const int width = shown.right - shown.left, height = shown.bottom - shown.top;
    const int sourceWidth = source.right - source.left, sourceHeight = source.bottom - source.top;
    if (width <= 8 || height <= 8 || sourceWidth <= 0 || sourceHeight <= 0)
        return 0;
    PixMapHandle windowMap = GetPortPixMap(GetWindowPort(window->GetMacWindow()));
    PixMapHandle imageMap = GetGWorldPixMap(world->GetMacGWorld());
    // How far from the scaled place a source pixel may lie and still be the one shown.
    const int reachH = sourceWidth / width + 1, reachV = sourceHeight / height + 1;
    int same = 0, all = 0;
    constexpr int kSteps = 32;
    for (int j = 0; j <= kSteps; ++j) {
        for (int i = 0; i <= kSteps; ++i) {
            const int x = 2 + (width - 5) * i / kSteps, y = 2 + (height - 5) * j / kSteps;
            const int sh = int(long(x) * sourceWidth / width);
            const int sv = int(long(y) * sourceHeight / height);
            const uint32_t shownPixel =
                PixelAt(windowMap, short(shown.left + x), short(shown.top + y));
            bool found = false;
            for (int dv = -reachV; dv <= reachV && !found; ++dv) {
                for (int dh = -reachH; dh <= reachH && !found; ++dh) {
                    const int h = std::clamp(sh + dh, 0, sourceWidth - 1);
                    const int v = std::clamp(sv + dv, 0, sourceHeight - 1);
                    found = PixelAt(imageMap, short(source.left + h), short(source.top + v)) ==
                            shownPixel;
                }
            }
            ++all;
            same += found;
        }
    }
    return double(same) / all;
}

bool NothingLeftToDraw(WindowRef window) {
    RgnHandle update = NewRgn();
    GetWindowRegion(window, kWindowUpdateRgn, update);
    const bool empty = EmptyRgn(update);
    DisposeRgn(update);
    return empty;
}

void PostClickOn(LPane* pane) {
    Rect frame{};
    pane->CalcPortFrameRect(frame);
    Rect content{};
    GetWindowBounds(pane->GetMacWindow(), kWindowContentRgn, &content);
    const Point at{short(content.top + (frame.top + frame.bottom) / 2),
                   short(content.left + (frame.left + frame.right) / 2)};
    for (UInt32 kind : {UInt32(kEventMouseDown), UInt32(kEventMouseUp)}) {
        EventRef e = nullptr;
        CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &e);
        SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(at), &at);
        PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
        ReleaseEvent(e);
    }
}

// The Preview button the user sees (the advanced page has one of its own).
LPane* PreviewButton(CFarvellaUI* window) {
    for (PaneIDT id : {PaneIDT('PrvB'), PaneIDT('Prev')}) {
        LPane* pane = window->FindPaneByID(id);
        if (pane && pane->IsVisible())
            return pane;
    }
    return nullptr;
}

void PreviewClickToWholePreviewDrawn(benchmark::State& state) {
    fv::bench::Display& display = fv::bench::SharedDisplay();
    if (!display.presenter) {
        state.SkipWithError(display.why.c_str());
        return;
    }
    TempDir tmp, config, cache, runtime;
    ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    ScopedEnv runtimeEnv{"XDG_RUNTIME_DIR", runtime.path()};
    fv::clock::ScopedSimulatedTime simulated{0};
    fv::screens::LayoutSession world;
    if (std::string why; !world.Open(&why)) {
        state.SkipWithError(why.c_str());
        return;
    }
    fv::messages::SetAlertsDisplayed(false);
    CThread::SetMainThreadID(0);
    CCapMgr store;
    store.MakeCapability(sCapDesc, sNumOfCapDesc);
    auto emulated = fv::emulator::EmulatorBus::Instance().Plug();
    UImage::Initialize();
    int32_t dirID = 0;
    fv::files::DirIDForPath(cache.path(), dirID);
    CImage::InitializeImageCache(kFVVolumeRefNum, dirID);
    {
        Controller controller;
        CFV101 device;
        if (!device.Find(false) || device.Initialize() != 0) {
            state.SkipWithError("the device object did not open the emulated scanner");
        } else {
            controller.UseDevice(&device);
            fv::mainwindow::RegisterClasses();
            controller.RegisterIcons();
            CMessageSender bus;
            auto* window = dynamic_cast<CFarvellaUI*>(
                LWindow::CreateWindow(CFarvellaUI::kLayoutID, &controller));
            window->Show();
            window->Select();
            controller.SetState(kProgramState_UIOpen);
            bus.RemoveMessage(-1, 1);
            window->ResetPreviewArea(1, 1, 1);
            window->UpdatePort();
            fv::windows::FlushDirtyWindows();
            display.presenter->Sync();
            LPane* button = PreviewButton(window);
            // As a host's loop and the controller's idle task do: the events for the source's
            // windows, then the idle time (the message bus, the repeaters and the device's
            // thread its turn).
            auto turn = [&controller] {
                EventRecord event{};
                controller.ProcessNextEvent(&event);
                controller.Idle(nullptr);
            };
            // The window takes no click while its messages wait: the user clicks once it is
            // still.
            auto settle = [&] {
                for (int i = 0; i < 1000 && (bus.GetMsgQCount() != 0 ||
                                             GetNumEventsInQueue(GetMainEventQueue()) != 0);
                     ++i)
                    turn();
            };
            settle();
            uint64_t simulatedMicros = 0;
            long rows = 0;
            for (auto _ : state) {
                if (!button) {
                    state.SkipWithError("the window shows no Preview button");
                    break;
                }
                const uint64_t start = fv::clock::NowMicros();
                PostClickOn(button);
                bool started = false;
                long turns = 0;
                for (; turns < kMostTurns; ++turns) {
                    turn();
                    started = started || window->IsPreviewRunning();
                    CImage* image = window->GetImage(1);
                    if (started && !window->IsPreviewRunning() && image &&
                        window->GetShownRows() == image->GetHeight() &&
                        NothingLeftToDraw(window->GetMacWindow()))
                        break;
                }
                fv::windows::FlushDirtyWindows();
                display.presenter->Sync();
                state.PauseTiming();
                simulatedMicros += fv::clock::NowMicros() - start;
                device.WaitThreadClosed(true);
                rows = window->GetShownRows();
                const double share = ShownShare(window);
                settle();
                state.ResumeTiming();
                if (turns == kMostTurns || !started) {
                    state.SkipWithError("the preview did not end");
                    break;
                }
                if (share < 0.97) {
                    state.SkipWithError(("the window shows " + std::to_string(share * 100) +
                                         " % of the preview")
                                            .c_str());
                    break;
                }
            }
            state.counters["rows"] = double(rows);
            state.counters["simulated_s"] = benchmark::Counter(
                double(simulatedMicros) / 1e6, benchmark::Counter::kAvgIterations);
            window->DoClose();
            device.SetPreviewImage(nullptr);
            device.CloseDriver();
            controller.UseDevice(nullptr);
        }
    }
    CImage::ReleaseImageCache();
    fv::messages::SetAlertsDisplayed(std::nullopt);
}
BENCHMARK(PreviewClickToWholePreviewDrawn)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime()
    ->MeasureProcessCPUTime()
    ->Iterations(5);

} // namespace
