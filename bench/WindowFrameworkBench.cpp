// The window framework's figures: a click on a control to its redrawn pixels on the X server
// (Xvfb, the benchmark's own), and opening a window built from a layout of 50 panes.
#include "SampleWindow.h"

#include "classlib/LDataStream.h"
#include "classlib/LDialogBox.h"
#include "classlib/LEventDispatcher.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UReanimator.h"
#include "classlib/URegistrar.h"
#include "support/XServer.h"
#include "toolbox/EventQueue.h"
#include "toolbox/WindowServer.h"
#include "toolbox/X11Presenter.h"
#include "ui/framework/CFVEditText.h"
#include "ui/framework/CFVWindow.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Joins the two roles the click benchmark needs in one object: the top commander that the sample
// window hangs from, and the dispatcher whose ProcessNextEvent empties the event queue.
class Top : public LCommander, public LEventDispatcher {};

// Both benchmarks call this and either may run first, so the work sits in the initializer of a
// function-local static, which runs once per process however often the function is called.
void RegisterFrameworkClasses() {
    static const bool done = [] {
        UControlRegistry::RegisterClasses();
        URegistrar::RegisterClass<LDialogBox>();
        URegistrar::RegisterClass<CFVWindow>();
        URegistrar::RegisterClass<CFVEditText>();
        return true;
    }();
    (void)done;
}

// Queues one mouse event at a point in global coordinates, without handling it; the caller has to
// run the dispatcher afterwards. The reference from CreateEvent is dropped here, since the queue
// keeps its own.
void PostMouse(UInt32 kind, Point where) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassMouse, kind, 0, kEventAttributeUserEvent, &e);
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof(where), &where);
    PostEventToQueue(GetMainEventQueue(), e, kEventPriorityStandard);
    ReleaseEvent(e);
}

// A click on one radio button of the sample window and then the other: each click turns a
// button on and the other off, and the changed pixels reach the server.
void ClickToPixelsOnServer(benchmark::State& state) {
    std::string why;
    auto server = fv::test::XvfbServer::Start(&why);
    std::unique_ptr<fv::windows::X11Presenter> presenter;
    if (server)
        presenter = fv::windows::X11Presenter::Open(server->DisplayName().c_str(), &why);
    // One test covers both failures: without a server the presenter was never opened and is still
    // null, and why holds the message of whichever step failed.
    if (!presenter) {
        state.SkipWithError(why.c_str());
        return;
    }
    RegisterFrameworkClasses();
    CFVWindow::Initialize();
    Top top;
    LCommander::SetTopCommander(&top);
    std::unique_ptr<CFVWindow> window(fv::screens::MakeSampleWindow(&top, 100, 100));
    window->Show();
    window->Select();
    window->UpdatePort();
    presenter->Sync();
    Rect content{};
    GetWindowBounds(window->GetMacWindow(), kWindowContentRgn, &content);
    // A Point lists the vertical coordinate first. The offsets are added to the content area's
    // global position, so with a content top of 100 the clicks land at height 189.
    const Point buttons[2] = {{short(content.top + 89), short(content.left + 215)},
                              {short(content.top + 89), short(content.left + 120)}};
    int which = 0;
    for (auto _ : state) {
        // The press and the release are both queued before either is handled, so the release is
        // already waiting while the press is being processed.
        PostMouse(kEventMouseDown, buttons[which]);
        PostMouse(kEventMouseUp, buttons[which]);
        while (GetNumEventsInQueue(GetMainEventQueue()) > 0)
            top.ProcessNextEvent(0);
        // The flush and the round trip to the server belong to the timed step; without them the
        // figure would stop at handling the events.
        fv::windows::FlushDirtyWindows();
        presenter->Sync();
        which ^= 1;
    }
    state.counters["shm"] = presenter->SharedMemory() ? 1 : 0;
    // The window goes before its commander is unset and before the window class is shut down; top,
    // declared earlier, outlives it.
    window.reset();
    LCommander::SetTopCommander(nullptr);
    CFVWindow::Terminate();
}
BENCHMARK(ClickToPixelsOnServer)->Unit(benchmark::kMillisecond);

// A framework window of 50 panes: ten rows of a caption, a numeric field, a pop-up of five
// items, a check box and a push button.
std::vector<uint8_t> FiftyPaneLayout() {
    using Bytes = std::vector<uint8_t>;
    // Appends the low w bytes of v, high byte first: 640 in two bytes becomes 02 80.
    auto put = [](Bytes& b, int64_t v, int w) {
        for (int i = w - 1; i >= 0; --i)
            b.push_back(uint8_t(uint64_t(v) >> (8 * i)));
    };
    // A string is stored as a length byte and its characters, so it can hold at most 255 of them.
    auto text = [](Bytes& b, const std::string& t) {
        b.push_back(uint8_t(t.size()));
        b.insert(b.end(), t.begin(), t.end());
    };
    auto pane = [&](int32_t id, int left, int top, int width, int height) {
        Bytes b;
        put(b, id, 4);
        put(b, width, 2);
        put(b, height, 2);
        b.push_back(1);
        b.push_back(1);
        put(b, left, 4);
        put(b, top, 4);
        put(b, 0, 4);
        return b;
    };
    // Takes the pane's bytes by value and appends the control's fields, so a pane() result can be
    // passed straight in.
    auto control = [&](Bytes b, int32_t message, int32_t value, int32_t max,
                       const std::string& title) {
        put(b, message, 4);
        put(b, value, 4);
        put(b, 0, 4);
        put(b, max, 4);
        text(b, title);
        return b;
    };
    // Wraps data as class code, byte count, data and a two-byte zero, the number of children. The
    // byte count covers the data alone.
    auto object = [&](uint32_t cls, const Bytes& data) {
        Bytes b;
        put(b, cls, 4);
        put(b, int64_t(data.size()), 4);
        b.insert(b.end(), data.begin(), data.end());
        put(b, 0, 2);
        return b;
    };
    Bytes window = pane(0, 0, 0, 640, 360);
    put(window, kDocumentWindowClass, 2);
    put(window, 0x18800000, 4);
    put(window, 0, 2);
    text(window, "Fifty panes");
    std::vector<Bytes> children;
    for (int row = 0; row < 10; ++row) {
        // Rows are 34 apart: the last starts at 10 + 9 * 34 = 316, and its 20-high controls end at
        // 336, inside the window's 360.
        const int top = 10 + row * 34;
        Bytes caption = pane(0, 10, top + 2, 100, 16);
        text(caption, "Setting " + std::to_string(row + 1));
        put(caption, 0, 2);
        children.push_back(object('capt', caption));
        // Adding the row changes the last character of the code, giving 'Fd00' to 'Fd09'; a tenth
        // step would leave the digits.
        Bytes field = control(pane('Fd00' + row, 120, top, 70, 20), 'Fd00' + row, 0, 0, "0300");
        put(field, 5, 2);
        put(field, 1, 4);
        children.push_back(object('FVet', field));
        Bytes popup = control(pane('Pp00' + row, 200, top, 150, 20), 'Pp00' + row, 1, 0, "");
        put(popup, 5, 2);
        for (const char* item : {"One", "Two", "Three", "Four", "Five"})
            text(popup, item);
        children.push_back(object('popb', popup));
        children.push_back(
            object('cbox', control(pane('Ck00' + row, 360, top, 120, 18), 'Ck00' + row, 0, 1,
                                   "Switch")));
        Bytes push = control(pane('Bt00' + row, 500, top, 100, 20), 'Bt00' + row, 0, 1, "Apply");
        push.push_back(0);
        children.push_back(object('push', push));
    }
    // The window is written by hand because object() would end it with a count of zero; here the
    // count is 50 and the children follow it.
    Bytes all;
    put(all, 'FVwd', 4);
    put(all, int64_t(window.size()), 4);
    all.insert(all.end(), window.begin(), window.end());
    put(all, int64_t(children.size()), 2);
    for (const Bytes& c : children)
        all.insert(all.end(), c.begin(), c.end());
    return all;
}

// Read, finished, shown and drawn whole; then closed.
void OpenFiftyPaneWindow(benchmark::State& state) {
    unsetenv("DISPLAY");
    RegisterFrameworkClasses();
    CFVWindow::Initialize();
    std::vector<uint8_t> layout = FiftyPaneLayout();
    for (auto _ : state) {
        // Reading advances the stream, so each pass needs a new one over the same bytes, which are
        // built once outside the timing.
        LDataStream stream(layout.data(), SInt32(layout.size()));
        std::unique_ptr<LPane> root(UReanimator::ObjectsFromStream(&stream, nullptr));
        // The unchecked cast relies on the layout's outermost object being the window. The root
        // still owns it, and closes it at the end of the pass, within the measured time.
        auto* window = static_cast<LWindow*>(root.get());
        window->Show();
        window->UpdatePort();
        benchmark::DoNotOptimize(window);
    }
    CFVWindow::Terminate();
}
BENCHMARK(OpenFiftyPaneWindow)->Unit(benchmark::kMillisecond);

} // namespace
