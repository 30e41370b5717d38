#include "core/controller/CIop.h"

#include "classlib/LControl.h"
#include "classlib/LException.h"
#include "classlib/LWindow.h"
#include "classlib/UDesktop.h"
#include "core/controller/CScanProgressLink.h"
#include "core/messages/ProgressWindows.h"
#include "core/messages/ShowDlog.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/PrivateCaps.h"
#include "core/twain/tpm.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Timer.h"
#include "ui/framework/CFVWindow.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

namespace {

// The host's progress is out of 100.
constexpr uint32_t kProgressTotal = 100;

// Attachment messages: the window id may be another's; a window made or reused.
constexpr MessageT msg_ProgressWindowID = 10008;
constexpr MessageT msg_ProgressWindowMade = 10009;

// What message 10008 hands the attachments: an attachment that answers false has put the id
// of the window to use in front.
struct SProgressWindowAsk {
    uint16_t windowID;
    uint16_t reserved;
};

// The host draws the progress itself.
bool HostDrawsProgress() {
    return CCapMgr::GetCapValue(CAP_INDICATORS, TWTY_BOOL) == 0;
}

bool WithUserInterface() {
    return CCapMgr::GetCapValue(kCapUIOffMode, TWTY_BOOL) == 0;
}

bool IsShown(const LWindow& window) {
    return IsWindowVisible(window.GetMacWindow());
}

void Notify(CIop::NotifyProc notify, uint32_t percent) {
    if (!notify)
        return;
    SProgressRecord record{percent, kProgressTotal};
    notify('PROG', &record);
}

// The scanner's phase, told to a host that draws the progress itself ('STAT').
void NotifyPhase(uint32_t phase, void* notify) {
    SStatusRecord record{phase};
    if (const CIop::NotifyProc proc = *static_cast<const CIop::NotifyProc*>(notify))
        proc('STAT', &record);
}

// The host hears the lamp's warm-up and the calibration from the scanner, which it otherwise
// only sees as a bar that does not move.
void TellHostThePhases(CScanner* scanner, CIop::NotifyProc& notify) {
    if (scanner && notify)
        scanner->SetScanPhaseProc(NotifyPhase, &notify);
}

// Brings the progress window to the front and shows it active and drawn.
void ShowInFront(LWindow& window) {
    window.Select();
    window.Show();
    window.Activate();
    window.UpdatePort();
}

} // namespace

short CIop::GetScanDlog() {
    return kScanProgressWindowID;
}

short CIop::GetProgressWindowID() {
    SProgressWindowAsk ask{};
    if (ExecuteAttachments(msg_ProgressWindowID, &ask))
        return GetScanDlog();
    return short(ask.windowID);
}

short CIop::CreateProgressWindow(bool showNow) {
    mProgressWithoutWindow = 0;
    if (HostDrawsProgress()) {
        Notify(mNotify, 0);
        TellHostThePhases(mScanner, mNotify);
        return 0;
    }
    // With no display nobody would see the window: the scan goes on without it, and the
    // progress reaches the host's progress procedure instead. A host that scans without the
    // user interface and leaves the indicators on sees the window on a display.
    if (!fv::messages::AreWindowsDisplayed()) {
        mProgressWithoutWindow = 1;
        Notify(mNotify, 0);
        TellHostThePhases(mScanner, mNotify);
        return 0;
    }
    const short windowID = GetProgressWindowID();
    if (LWindow::FindWindowByID(windowID)) {
        uint8_t made = 0;
        ExecuteAttachments(msg_ProgressWindowMade, &made);
        InitialProgTextSetting();
        return 0;
    }

    UDesktop::Deactivate();
    LWindow* window = nullptr;
    try {
        window = LWindow::CreateWindow(windowID, this);
    } catch (const LException&) {
        window = nullptr;
    }
    if (!window) {
        // A window that cannot be made does not cost the image: the scan goes on without it
        // and the progress still reaches the host's progress procedure.
        UDesktop::Activate();
        mProgressWithoutWindow = 1;
        Notify(mNotify, 0);
        TellHostThePhases(mScanner, mNotify);
        return 0;
    }
    SetWindowKind(window->GetMacWindow(), kFrameworkWindowKind);

    uint8_t made = 1;
    if (ExecuteAttachments(msg_ProgressWindowMade, &made)) {
        if (auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(kScanProgressBar))) {
            bar->SetMaxValue(100);
            bar->SetMinValue(0);
            bar->SetValue(0);
        }
        if (mScanner)
            mScanner->SetStartPercentVal(0);
    }
    InitializelProgSetting();

    LWindow* mainWindow = LWindow::FindWindowByID(GetMainUIWindowID());
    if (showNow) {
        if (mainWindow)
            mainWindow->Select();
        ShowInFront(*window);
    } else {
        // A layout may make its window visible: this one waits hidden for the device.
        window->Hide();
        if (mScanner)
            mScanner->SetScanCallbackProc(ShowProgressFunc,
                                          reinterpret_cast<void*>(intptr_t(windowID)));
    }
    if (WithUserInterface() && mainWindow)
        mainWindow->UpdatePort();
    return 0;
}

void CIop::ShowProgressFunc(short step, void* windowId, unsigned char*) {
    LWindow* window = LWindow::FindWindowByID(PaneIDT(reinterpret_cast<intptr_t>(windowId)));
    // Starting and the lamp's warm-up pass without the window.
    if (!window || step <= 1 || IsShown(*window))
        return;
    if (CIop* iop = GetIop()) {
        if (LWindow* mainWindow = LWindow::FindWindowByID(iop->GetMainUIWindowID())) {
            mainWindow->Select();
            if (IsShown(*mainWindow)) {
                mainWindow->Deactivate();
                mainWindow->UpdatePort();
            }
        }
    }
    ShowInFront(*window);
}

void CIop::SetProgress(long done) {
    // The start percent is what the device used up before the lines count; more than the
    // whole leaves nothing to count.
    const uint64_t start = std::min<uint64_t>(mScanner ? mScanner->GetStartPercentVal() : 0, 100);
    const uint64_t total = GetMaxScanLength();
    const uint64_t lines = uint64_t(static_cast<unsigned long>(done));
    // Without a length to count against, only the start percent is known.
    const uint64_t percent64 = total == 0 ? start : lines * (100 - start) / total + start;
    const auto percent = uint32_t(std::min<uint64_t>(percent64, UINT32_MAX));

    if (HostDrawsProgress() || mProgressWithoutWindow) {
        Notify(mNotify, percent);
        return;
    }
    if (LWindow* window = LWindow::FindWindowByID(GetProgressWindowID())) {
        if (auto* bar = dynamic_cast<LControl*>(window->FindPaneByID(kScanProgressBar)))
            bar->SetValue(SInt32(std::min<uint32_t>(percent, INT32_MAX)));
        if (LPane* caption = window->FindPaneByID(kScanProgressCaption)) {
            char text[16];
            std::snprintf(text, sizeof text, "%u%%", std::min<uint32_t>(percent, 100));
            Str255 newText;
            fv::pstr::FromC(text, newText);
            Str255 shown;
            caption->GetDescriptor(shown);
            if (!fv::pstr::Equal(shown, newText)) {
                caption->SetDescriptor(newText);
                caption->Refresh();
                window->UpdatePort();
            }
        }
    }
    if (percent > 99)
        Delay(kFinishedBarTicks, nullptr);
    CFVWindow::ProcessEvent();
}

void CIop::CloseProgressWindow() {
    mProgressWithoutWindow = 0;
    if (mScanner)
        mScanner->SetScanPhaseProc(nullptr, nullptr);
    if (LWindow* window = LWindow::FindWindowByID(GetProgressWindowID())) {
        UDesktop::Activate();
        window->DoClose();
    }
    LWindow* mainWindow = LWindow::FindWindowByID(GetMainUIWindowID());
    if (mainWindow && IsShown(*mainWindow))
        mainWindow->UpdatePort();
}

namespace {

bool IsFilmScan() {
    return CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_TRANSMISSIVE;
}

// The film progress dialog when it is open.
CScanProgressLink* FilmProgressDialog() {
    return dynamic_cast<CScanProgressLink*>(LWindow::FindWindowByID(kFilmProgressWindowID));
}

} // namespace

void CIop::InitialProgTextSetting() {
    if (!WithUserInterface() || !IsFilmScan())
        return;
    if (CScanProgressLink* dialog = FilmProgressDialog())
        dialog->DrawFilmProgressText();
}

void CIop::InitializelProgSetting() {
    if (!IsFilmScan())
        return;
    // Without the main window (a scan without the user interface) the dialog names the film
    // types as the simple page does.
    const auto* mainWindow =
        dynamic_cast<const CMainWindowLink*>(LWindow::FindWindowByID(GetMainUIWindowID()));
    const bool advanced = mainWindow && mainWindow->IsAdvancedMode();
    if (CScanProgressLink* dialog = FilmProgressDialog())
        dialog->SetUpFilmProgress(advanced);
}
