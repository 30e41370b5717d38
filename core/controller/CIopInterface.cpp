// The user interface and the host's events: opening, showing and closing the source's windows
// inside the host, keeping the host's own modal windows in order, telling the host which
// events are the source's, and the scan-end sound.
#include "core/controller/CIop.h"

#include "classlib/LWindow.h"
#include "classlib/UDesktop.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/CScanProgressLink.h"
#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "core/twain/tpm.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Memory.h"
#include "toolbox/Menus.h"
#include "toolbox/QuickDrawPorts.h"
#include "toolbox/QuickDrawRegions.h"
#include "ui/framework/CFVWindow.h"
#include "ui/framework/CSoundThread.h"

#include <vector>

namespace {

// The window kind that marks the main window the controller made.
constexpr short kMainWindowKind = 19999;
// What opening the main window must be able to have at once.
constexpr Size kWindowMemoryProbe = 0x100000;
// Showing the main window: no such window, or it did not come to the front.
constexpr short kNoMainWindow = -1;
constexpr short kNotInFront = -23;
// The sound plays at most this long (ticks).
constexpr long kSoundLimitTicks = 300;
// Every event but high-level ones.
constexpr EventMask kWaitEventMask = 0xFBFF;

// The current graphics port, restored at the end of the scope.
class StSavePort {
public:
    StSavePort() { GetPort(&mPort); }
    ~StSavePort() { SetPort(mPort); }
    StSavePort(const StSavePort&) = delete;
    StSavePort& operator=(const StSavePort&) = delete;

private:
    GrafPtr mPort = nullptr;
};

WindowRef FrontVisibleWindow() {
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
        if (IsWindowVisible(w))
            return w;
    return nullptr;
}

bool IsPartPassedToSource(WindowPartCode part) {
    switch (part) {
    case inContent:
    case inDrag:
    case inGrow:
    case inGoAway:
    case inZoomIn:
    case inZoomOut:
    case inCollapseBox:
    case inProxyIcon:
        return true;
    default:
        return false;
    }
}

} // namespace

bool CIop::IsFVWindow(WindowRef window) {
    return window && LWindow::FetchWindowObject(window) != nullptr;
}

bool CIop::OpenUserInterface() {
    CreateAppModalWindowGroup();
    StSavePort savePort;
    try {
        Handle probe = NewHandle(kWindowMemoryProbe);
        if (!probe)
            throw std::bad_alloc();
        DisposeHandle(probe);

        LWindow* window = LWindow::CreateWindow(GetMainUIWindowID(), this);
        if (!window)
            throw std::bad_alloc();
        SetWindowKind(window->GetMacWindow(), kMainWindowKind);
        window->Select();
        if (LWindow* floater = UDesktop::FetchBottomFloater())
            SendBehind(window->GetMacWindow(), floater->GetMacWindow());
        // The reduced window of a film scan without a user interface stays out of sight; it
        // only runs the scan.
        const bool reducedWindow = iopcaps::IsUIOff() && iopcaps::IsReducedWindowFilmCase();
        if (!reducedWindow) {
            window->Show();
            window->Activate();
        }
        mProgramState = kProgramState_UIOpen;
        return true;
    } catch (...) {
        ShowMessage(memFullErr, nullptr, 0, 0);
        return false;
    }
}

short CIop::ShowUserInterface() {
    StSavePort savePort;
    short result = kNoMainWindow;
    LWindow* window = LWindow::FindWindowByID(GetMainUIWindowID());
    if (window && GetWindowKind(window->GetMacWindow()) == kMainWindowKind) {
        window->Show();
        result = FrontVisibleWindow() == window->GetMacWindow() ? short(noErr) : kNotInFront;
    }
    mProgramState = result != noErr ? kProgramState_UIClosed : kProgramState_UIOpen;
    return result;
}

void CIop::CloseUserInterface() {
    mProgramState = kProgramState_UIClosed;
    ScanThreadClosed();
    CloseFVWindow();
    DisposeAppModalWindowGroup();

    if (!tpm::IsPermitted(eAsk_AdobeHost, nullptr))
        return;
    // The host's windows were behind the source's: bring its document forward and have it
    // redraw what the source's windows covered.
    if (WindowRef document = GetFrontWindowOfClass(kDocumentWindowClass, true)) {
        SelectWindow(document);
        ActivateWindow(document, true);
    }
    RgnHandle region = NewRgn();
    if (!region)
        return;
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        if (!IsWindowVisible(w) || GetWindowRegion(w, kWindowContentRgn, region) != noErr ||
            EmptyRgn(region))
            continue;
        InvalWindowRgn(w, region);
    }
    DisposeRgn(region);
}

void CIop::CloseFVWindow() {
    // Closing one window may close others with it (the main window takes its information
    // window along), so the list is read afresh after each close.
    size_t bound = 1;
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
        ++bound;
    for (; bound > 0; --bound) {
        LWindow* window = nullptr;
        for (WindowRef w = GetWindowList(); w && !window; w = GetNextWindow(w))
            window = LWindow::FetchWindowObject(w);
        if (!window)
            break;
        window->DoClose();
    }
}

void CIop::SaveUIFile() {
    // Only the full scanning window keeps settings of its own; the reduced film window (made
    // from the same layout number) and a window of another kind have none to write.
    LWindow* window = LWindow::FindWindowByID(GetMainUIWindowID());
    if (!window || GetWindowKind(window->GetMacWindow()) != kMainWindowKind)
        return;
    if (auto* mainWindow = dynamic_cast<CMainWindowLink*>(window))
        mainWindow->SaveSettingUIFile(1);
}

void CIop::CreateAppModalWindowGroup() {
    DisposeAppModalWindowGroup();
    WindowGroupAttributes attributes = 0;
    GetWindowGroupAttributes(GetWindowGroupOfClass(kMovableModalWindowClass), &attributes);
    WindowGroupRef group = nullptr;
    if (CreateWindowGroup(attributes, &group) != noErr || !group)
        return;
    SetWindowGroupParent(group, GetWindowGroupOfClass(kDocumentWindowClass));
    mAppModalGroup = group;

    std::vector<WindowRef> hostModals;
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w)) {
        WindowClass c = 0;
        if (IsWindowVisible(w) && GetWindowClass(w, &c) == noErr &&
            c == kMovableModalWindowClass && !IsFVWindow(w))
            hostModals.push_back(w);
    }
    // Back-most first, so that the group keeps their order.
    for (auto it = hostModals.rbegin(); it != hostModals.rend(); ++it)
        SetWindowGroup(*it, group);
}

void CIop::DisposeAppModalWindowGroup() {
    if (!mAppModalGroup)
        return;
    ReleaseWindowGroup(mAppModalGroup);
    mAppModalGroup = nullptr;
}

bool CIop::IsDsEvent(EventRecord* event) {
    if (!event)
        return false;
    switch (event->what) {
    case mouseDown:
    case mouseUp: {
        WindowRef window = nullptr;
        const WindowPartCode part = FindWindow(event->where, &window);
        if (IsFVWindow(window))
            return true;
        WindowRef front = FrontVisibleWindow();
        if (window && IsPartPassedToSource(part) && window != front && IsFVWindow(front)) {
            // A click into the host's window behind the source's window is swallowed.
            event->what = nullEvent;
            return true;
        }
        return false;
    }
    case keyDown:
    case keyUp:
    case autoKey:
        // The host's own menu shortcuts stay the host's.
        if (event->modifiers & cmdKey)
            return MenuKey(static_cast<CharParameter>(event->message & 0xFF)) == 0;
        return true;
    case updateEvt:
    case activateEvt: {
        auto* window = reinterpret_cast<WindowRef>(event->message);
        if (IsFVWindow(window))
            return true;
        if (tpm::IsPermitted(eAsk_AdobeHost, nullptr) && window) {
            BeginUpdate(window);
            EndUpdate(window);
            return true;
        }
        return false;
    }
    case osEvt:
        return true;
    default:
        return false;
    }
}

void CIop::ProcessNextEvent(EventRecord*) {
    // The host passes its events while the source's windows are open: the windows' own events
    // wait in the source's queue and are handed to them now, a bounded number at a time.
    if (mProgramState != kProgramState_UIOpen)
        return;
    constexpr int kEventsPerCall = 32;
    for (int i = 0; i < kEventsPerCall && GetNumEventsInQueue(GetMainEventQueue()) > 0; ++i)
        CFVWindow::ProcessEvent();
    CFVWindow::ProcessEvent();
}

void CIop::GetWaitNextevent() {
    EventRecord event{};
    if (WaitNextEvent(kWaitEventMask, &event, 0, nullptr))
        DispatchEvent(event);
    if (!IsDsEvent(&event) && mNotify)
        mNotify('DEVT', &event);
}

void CIop::PlaySound(const FSSpec& file) {
    auto* thread = new CSoundThread(file, kSoundLimitTicks);
    thread->Resume();
    while (thread->GetState() != kStoppedThreadState) {
        CFVWindow::ProcessEvent();
        CThread::Yield(nullptr);
    }
    thread->DeleteThread();
}
