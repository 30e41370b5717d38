// Enabling and disabling the source, the idle task, the application's event handlers, the
// commands that reach the top of the commander chain, and alerts raised away from the main
// thread.
#include "core/controller/CIop.h"
#include "core/controller/ControllerCommands.h"
#include "core/types/GammaTable.h"

#include "classlib/LEditText.h"
#include "classlib/LException.h"
#include "classlib/LPeriodical.h"
#include "classlib/LWindow.h"
#include "classlib/StCurResFile.h"
#include "classlib/UControlRegistry.h"
#include "classlib/UDesktop.h"
#include "classlib/URegistrar.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/StBMInit.h"
#include "core/messages/ShowMessage.h"
#include "core/params/COrvikParam.h"
#include "core/params/CParamDB.h"
#include "core/runtime/BusMessages.h"
#include "core/runtime/CMessageSender.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "core/support/StBundleRes.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/tpm.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/DriverBridge.h"
#include "pipeline/image/CImage.h"
#include "pipeline/imageops/SToneParam.h"
#include "pipeline/transfer/CRotateBand.h"
#include "toolbox/EventQueue.h"
#include "toolbox/Events.h"
#include "toolbox/Gestalt.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/Menus.h"
#include "toolbox/Processes.h"
#include "ui/framework/CFVEditConfirmAttachment.h"
#include "ui/framework/CFVWindow.h"
#include "ui/simple/CMultiMode.h"

#include <cstdint>
#include <cstring>

// DoSuspend sets this on each deactivation, to null when the target was no edit field, and
// DoResume uses it once and clears it.
LCommander* CIop::sTempTarget = nullptr;

namespace {

// The private event that carries an alert from wherever it was raised to the main thread.
constexpr UInt32 kEventClassFVKT = 'fvKT';
constexpr UInt32 kEventKindShowMessage = 'ShMg';

// The alert parameters (with kMsgShowAlert) that mean a fatal error and a message without a
// value.
constexpr unsigned long kAlertFatal = 0xFFFFFFFF;
constexpr unsigned long kAlertNoValue = 0xFFFF0000;

// Attachment messages of the idle task: the edit confirmation, and the tick itself.
constexpr MessageT kMsgEditConfirm = 810;
constexpr MessageT kMsgIdleTick = 10010;

constexpr unsigned short kMultiModeCommand = 0x1008;

// Three channels of 65536 16-bit entries.
constexpr long kGammaBufferSize = 0x60000;

// In seconds, so one millisecond; it serves as the first delay, the repeat period and the restart
// delay after a halt.
constexpr double kIdleInterval = 0.001;

// Systems before this one leave a deactivated host behind other applications.
constexpr SInt32 kFrontProcessFixedVersion = 0x1040;

// The front-most visible window.
WindowRef FrontVisibleWindow() {
    // The window list runs from front to back, so the first visible window found is the front-most
    // one.
    for (WindowRef w = GetWindowList(); w; w = GetNextWindow(w))
        if (IsWindowVisible(w))
            return w;
    return nullptr;
}

// A failed lookup leaves 0, which matches none of the window classes tested in this file.
WindowClass ClassOf(WindowRef window) {
    WindowClass c = 0;
    GetWindowClass(window, &c);
    return c;
}

bool IsHostFront() {
    ProcessSerialNumber front{};
    ProcessSerialNumber self{};
    Boolean same = false;
    // When the processes cannot be determined the answer is true, because both users of this test
    // act on false and then leave the window order alone.
    if (GetFrontProcess(&front) != noErr || GetCurrentProcess(&self) != noErr)
        return true;
    return SameProcess(&front, &self, &same) == noErr && same;
}

// Frees a block of kNewPtr and clears the pointer.
void DisposeBuffer(void*& block) {
    kDisposePtr(static_cast<char*>(block));
    // The block comes in by reference so that the owner's field itself is cleared and a later
    // disposal cannot free it twice.
    block = nullptr;
}

} // namespace

// Obtains the scanner first, then builds the device, the multi-mode object, the tables and the
// parameters, and installs event handlers last, when what they use exists. Answers noErr, fnfErr
// when the monitor keeps the scanner, or the code of the failure. What was built before an
// exception stays in the fields, where Disable finds it.
short CIop::Enable() {
    mProgramState = kProgramState_Initial;
    UControlRegistry::RegisterAMClasses();
    SetRegisterClass();

    // The scanner stays lent to the source until it is disabled. A monitor that keeps it
    // leaves nothing to build.
    unsigned char free = 0;
    // The constructor reports through the flag whether the scanner was obtained; the object then
    // stands for the loan, and deleting it in Disable ends it.
    mBMInit = new StBMInit(&free);
    if (!free) {
        delete mBMInit;
        mBMInit = nullptr;
        ShowMessage(fnfErr, nullptr, 0, 0);
        return fnfErr;
    }

    try {
        ThrowIfNil_(mScanner);
        ThrowIfError_(mScanner->Initialize());

        // A null result here and from the buffer allocations below is turned into an exception, so
        // that it leaves through the same handlers as the other failures.
        mMultiMode = CreateMultiObject();
        if (!mMultiMode)
            Throw_(memFullErr);
        ThrowIfError_(mMultiMode->Initialize());

        mFirstGamma = kNewPtr(kGammaBufferSize);
        if (!mFirstGamma)
            Throw_(memFullErr);
        mSecondGamma = kNewPtr(kGammaBufferSize);
        if (!mSecondGamma)
            Throw_(memFullErr);
        MakeLinearCurve(static_cast<uint16_t*>(mFirstGamma), kGammaEntries);
        MakeLinearCurve(static_cast<uint16_t*>(mSecondGamma), kGammaEntries);

        const bool uiOff = iopcaps::IsUIOff();
        // With CAP_INDICATORS at 0 the progress goes to the host instead of the progress window.
        if (uiOff && !tpm::IsPermitted(eAsk_NotTWAINBridge, nullptr))
            CCapMgr::SetCapValue(CAP_INDICATORS, 0, TWTY_BOOL);

        mOrvikParam = new COrvikParam;
        // No pointer is kept here: Disable fetches the sender through GetCurrentSender and deletes
        // it.
        new CMessageSender;
        BuildScannerParam();

        // The preview images' cache files live in the process's folder for temporary files
        // while the source is enabled; without that folder the shared gamma blocks are still
        // made and the images only keep no files.
        {
            short vRefNum = 0;
            long dirID = 0;
            // A failing call may have written one of the outputs, so both are reset and 0, 0
            // stands for no folder.
            if (kFindTempFolder(&vRefNum, &dirID) != noErr)
                vRefNum = 0, dirID = 0;
            CImage::InitializeImageCache(vRefNum, dirID);
        }

        // The pointer is kept as well as handed to the attachment list, since Disable has to take
        // this one attachment out again.
        mEditConfirm = new CFVEditConfirmAttachment(kMsgEditConfirm, true);
        AddAttachment(mEditConfirm, nullptr, true);

        if (uiOff)
            RegisterIcons();
        CFVWindow::Initialize();

        // The reduced film window counts as an interface even with the interface off, so
        // transmissive light with chosen frames gets the full set of handlers and the idle timer.
        // Without any window, at most the key handler is installed, for reflective light or the
        // all-frames film mode, and no idle timer is started here.
        const bool filmWindow = iopcaps::IsReducedWindowFilmCase();
        if (!uiOff || filmWindow) {
            InstallEventHandlers();
        } else if (tpm::IsPermitted(eAsk_Toolbox, nullptr) &&
                   (CCapMgr::GetCapValue(ICAP_LIGHTPATH, TWTY_UINT16) == TWLP_REFLECTIVE ||
                    CCapMgr::GetCapValue(kCapFilmMode, TWTY_UINT16) == kFilmModeAllFrames)) {
            mKeyDownHandler.Install(GetApplicationEventTarget(), this, &CIop::DoKeyDown,
                                    kEventClassKeyboard, kEventRawKeyDown);
        }
    } catch (const LException& e) {
        // The exception's code is narrowed to the short that the callers receive.
        return static_cast<short>(e.GetErrorCode());
    } catch (...) {
        // Any other exception, a failed operator new among them, is reported as lack of memory.
        return memFullErr;
    }
    return noErr;
}

// Closes the windows and removes the handlers before deleting the objects they work with, so that
// no callback meets a freed object. The fields are cleared along the way because the same
// controller can be enabled again.
void CIop::Disable() {
    if (!sIop)
        return;
    CloseUserInterface();
    RemoveEventHandlers();
    CFVWindow::Terminate();

    // An enabling that stopped before the sender was made leaves none to delete.
    if (CMessageSender::HasCurrentSender())
        delete CMessageSender::GetCurrentSender();
    LPeriodical::DeleteIdlerAndRepeaterQueues();
    URegistrar::DisposeClassTable();

    delete mRotateBand;
    mRotateBand = nullptr;
    // The image cache: its files and shared gamma blocks go with the enabling.
    CImage::ReleaseImageCache();
    delete CParamDB::GetDB();

    DisposeBuffer(mFirstGamma);
    DisposeBuffer(mSecondGamma);
    DisposeBuffer(mUIOffUserGamma);

    delete mMultiMode;
    mMultiMode = nullptr;
    delete mOrvikParam;
    mOrvikParam = nullptr;
    // Enabling again adds a new one.
    if (mEditConfirm) {
        // Taken off the list before it is deleted; otherwise the next message to the attachments
        // would reach a freed object.
        RemoveAttachment(mEditConfirm);
        delete mEditConfirm;
        mEditConfirm = nullptr;
    }

    // The driver closes before the loan ends below, so that the monitor does not get the scanner
    // while this source still holds it open.
    CloseDriver();
    // Gives the scanner back to the button monitor.
    delete mBMInit;
    mBMInit = nullptr;

    if (!tpm::IsPermitted(eAsk_AdobeHost, nullptr))
        CanceledIdleHalt();
    // These three return to the values they have after construction, so that a cancelled or
    // broken-off transfer leaves no trace in the next enabling.
    mXferRunning = 0;
    mCancelRequested = 0;
    mImageInfoFlag = 1;
}

// Idle finds the main window through this virtual call, so a derived controller with another
// window must answer that window's id here.
short CIop::GetMainUIWindowID() {
    return 128;
}

void CIop::InstallEventHandlers() {
    EventTargetRef app = GetApplicationEventTarget();
    mMouseMovedHandler.Install(app, this, &CIop::DoMouseMoved, kEventClassMouse,
                               kEventMouseMoved);
    mKeyDownHandler.Install(app, this, &CIop::DoKeyDown, kEventClassKeyboard, kEventRawKeyDown);
    // Repeats share the handler of the first press, so a held key keeps typing.
    mKeyRepeatHandler.Install(app, this, &CIop::DoKeyDown, kEventClassKeyboard,
                              kEventRawKeyRepeat);
    mDeactivateHandler.Install(app, this, &CIop::DoSuspend, kEventClassApplication,
                               kEventAppDeactivated);
    mActivateHandler.Install(app, this, &CIop::DoResume, kEventClassApplication,
                             kEventAppActivated);
    mShowMessageHandler.Install(app, this, &CIop::HandleShowMessage, kEventClassFVKT,
                                kEventKindShowMessage);
    // The timer belongs to the event loop of the calling thread, so this must be called on the
    // thread where Idle is to run.
    mIdleTimer.Install(GetCurrentEventLoop(), kIdleInterval, kIdleInterval);
    // A new timer starts out running; a flag left set from an earlier halt would make
    // AppliedIdleHalt do nothing.
    mIdleHalted = false;
}

// Disable calls this whichever handlers Enable chose, so Remove also meets handlers that were not
// installed.
void CIop::RemoveEventHandlers() {
    mMouseMovedHandler.Remove();
    mKeyDownHandler.Remove();
    mKeyRepeatHandler.Remove();
    mDeactivateHandler.Remove();
    mActivateHandler.Remove();
    mShowMessageHandler.Remove();
    mIdleTimer.Remove();
}

// One tick deals with a finished transfer, adjusts the cursor, gives time to idlers, repeaters and
// other threads, and then either leaves the driver or may start a scan. The exit flag is tested
// after the finished transfer because that step can set it, which closes the source in the same
// tick.
void CIop::Idle(LTimerTask*) {
    // Nothing moves under an alert or a modal window, nor while a click is being handled.
    if (WindowRef front = FrontVisibleWindow()) {
        const WindowClass c = ClassOf(front);
        if (c == kAlertWindowClass || c == kModalWindowClass)
            return;
    }
    if (CFVWindow::IsClickContent())
        return;

    const short frameworkRes = StBundleRes::GetBundleRes(nullptr);
    // For this host the application's resource file is made current before the guard below saves
    // the current one; otherwise the guard would restore the framework's file at the end of the
    // tick.
    if (tpm::IsPermitted(eAsk_FireworksMX, nullptr) && CurResFile() == frameworkRes &&
        tpm::GetAppResRefNum() != kResFileNotOpened)
        UseResFile(tpm::GetAppResRefNum());
    StCurResFile resFile(frameworkRes);

    // The end of a transfer is handled once, and not at all when closing has already been
    // requested.
    if (mXferEnded && !sExitDriverFlag) {
        mXferEnded = 0;
        // Unless the host table rules it out, the source closes when automatic quitting is set, or
        // without an interface when the transfer count has reached 0. A count of -1 without
        // automatic quitting therefore keeps it open.
        const bool closeNow = !tpm::IsPermitted(eAsk_YondeKoko, nullptr) &&
                              (CCapMgr::GetCapValue(kCapAutoQuit, TWTY_BOOL) != 0 ||
                               (iopcaps::IsUIOff() && iopcaps::GetXferCount() == 0));
        if (closeNow) {
            sExitDriverFlag = true;
        } else {
            // The source stays open, so its main window is brought to the front, shown and enabled
            // again for the next scan.
            if (LWindow* main = LWindow::FindWindowByID(GetMainUIWindowID())) {
                main->Select();
                if (!IsWindowVisible(main->GetMacWindow()))
                    main->Show();
                if (!main->IsEnabled())
                    main->Enable();
                if (tpm::IsPermitted(eAsk_FireworksMX, nullptr)) {
                    // The document window behind the main window is activated and at once
                    // deactivated, so it ends up inactive.
                    if (WindowRef next = GetNextWindowOfClass(main->GetMacWindow(),
                                                              kDocumentWindowClass, true)) {
                        ActivateWindow(next, true);
                        ActivateWindow(next, false);
                    }
                }
            }
            // Back to any number of images, so that the count of the finished transfer does not
            // limit the next one.
            iopcaps::SetXferCount(-1);
        }
    }

    // A made-up null event: only the mouse position and the modifier keys are filled in, and the
    // attachments and periodicals below share it.
    EventRecord event{};
    GetGlobalMouse(&event.where);
    event.modifiers = static_cast<EventModifiers>(GetCurrentKeyModifiers());
    if (IsOnDuty())
        ExecuteAttachments(msg_AdjustCursor, &event);

    // Idlers get time when the edit confirmation lets the tick pass and no event was waiting,
    // though one host is served even with events waiting. The queue is counted before the
    // attachments run, so events they post do not hold the idlers back. Repeaters are served
    // either way.
    const UInt32 waiting = GetNumEventsInQueue(GetCurrentEventQueue());
    if (ExecuteAttachments(kMsgEditConfirm, &event)) {
        if (waiting == 0 || tpm::IsPermitted(eAsk_FireworksMX, nullptr))
            LPeriodical::DevoteTimeToIdlers(event);
    }
    LPeriodical::DevoteTimeToRepeaters(event);
    CThread::Yield(nullptr);

    if (sExitDriverFlag) {
        if (LWindow* main = LWindow::FindWindowByID(GetMainUIWindowID()))
            main->Hide();
        ExitDriver();
    } else if (ExecuteAttachments(kMsgIdleTick, &event)) {
        // An attachment that refuses the tick message holds back the scan that would start by
        // itself.
        ProcessNextSelfEvent(&event);
    }

    // When another process is in front, a document window of the host may have come to cover the
    // visible main window; the main window is then selected again. Windows of the source itself
    // are left where they are.
    if (tpm::IsPermitted(eAsk_AdobeHost, nullptr) && !IsHostFront()) {
        LWindow* main = LWindow::FindWindowByID(GetMainUIWindowID());
        if (main && IsWindowVisible(main->GetMacWindow())) {
            WindowRef front = FrontVisibleWindow();
            if (front && ClassOf(front) == kDocumentWindowClass && !IsFVWindow(front))
                main->Select();
        }
    }
}

// The transfer count doubles as the latch: -1 or 0 lets a scan start, while a positive count means
// one has been asked for. After Idle resets the count to -1, the same tick can thus start the next
// scan.
void CIop::ProcessNextSelfEvent(EventRecord* event) {
    if (!event || !IsRealUIOffScanMode() || iopcaps::GetXferCount() > 0)
        return;
    // Set before the command is sent, so that a tick arriving during the scan finds 1 and does not
    // start a second one.
    iopcaps::SetXferCount(1);
    ProcessCommand(kCmdScan, nullptr);
}

bool CIop::IsRealUIOffScanMode() {
    return iopcaps::IsUIOff() && !iopcaps::IsReducedWindowFilmCase();
}

OSStatus CIop::AppliedIdleHalt() {
    if (!sIop || sIop->mIdleHalted || !sIop->mIdleTimer.IsInstalled())
        return noErr;
    // The timer stays installed with its next firing put off for ever, so resuming takes no more
    // than a new firing time.
    const OSStatus err = sIop->mIdleTimer.SetNextFireTime(kEventDurationForever);
    sIop->mIdleHalted = true;
    return err;
}

// Halts do not nest: the flag is no counter, so one call here ends the halt however often
// AppliedIdleHalt was called.
OSStatus CIop::CanceledIdleHalt() {
    if (!sIop || !sIop->mIdleHalted || !sIop->mIdleTimer.IsInstalled())
        return noErr;
    const OSStatus err = sIop->mIdleTimer.SetNextFireTime(kIdleInterval);
    sIop->mIdleHalted = false;
    return err;
}

Boolean CIop::ObeyCommand(CommandT command, void* param) {
    // Without a notification procedure the message is dropped, yet the command still counts as
    // handled.
    auto notify = [this](unsigned long code, void* data) {
        if (mNotify)
            mNotify(code, data);
    };
    switch (command) {
    case kCmdHostEvent:
        notify('DEVT', param);
        return true;
    case kCmdClose:
    case kCmdBeforeClose:
        notify('CLOS', param);
        return true;
    case kCmdCancel:
        mCancelRequested = 1;
        // A driver operation under way (the calibration runs while the windows are served)
        // stops waiting for the scanner at once.
        CancelDriverWaits();
        return true;
    case kCmdScan:
        // Enabled for the settings only, Scan keeps the settings and ends the session.
        notify(mSettingsOnly ? 'CLOK' : 'SCAN', nullptr);
        return true;
    case kCmdCancelQuery:
        notify('CNCL', param);
        return true;
    case kCmdMultiCrop:
        // The object exists only between Enable and Disable; outside that time the command is
        // swallowed.
        if (mMultiMode)
            mMultiMode->DoMultipleMode(kMultiModeCommand, param);
        return true;
    default:
        return LCommander::ObeyCommand(command, param);
    }
}

// Takes one of two routes: with a window the alert is handed to HandleShowMessage through the main
// queue, without one it is shown at once on the calling thread.
void CIop::HandleMessage(long code, unsigned long param1, unsigned long param2) {
    if (code != kMsgShowAlert)
        return;
    if (!iopcaps::IsUIOff() || iopcaps::IsReducedWindowFilmCase()) {
        // A window is up: the alert is shown from the main thread's event handling.
        EventRef event = nullptr;
        if (CreateEvent(nullptr, kEventClassFVKT, kEventKindShowMessage, GetCurrentEventTime(),
                        kEventAttributeNone, &event) == noErr &&
            event) {
            // The event carries no parameters, so the values must be in place before it is posted:
            // the main thread may handle it immediately.
            mPendingAlertCode = static_cast<uint32_t>(param1);
            mPendingAlertParam = static_cast<uint32_t>(param2);
            PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
            // The queue holds its own reference to the posted event, so this drops just the one
            // from CreateEvent.
            ReleaseEvent(event);
        }
        return;
    }
    ShowAlert(param1, param2);
}

OSStatus CIop::HandleShowMessage(EventHandlerCallRef, EventRef) {
    StCurResAndSetFVResFile resFile;
    ShowAlert(mPendingAlertCode, mPendingAlertParam);
    mPendingAlertCode = 0;
    mPendingAlertParam = 0;
    return noErr;
}

void CIop::ShowAlert(unsigned long code, unsigned long param) {
    UDesktop::Deactivate();
    // The low 16 bits are read as a signed number, so an error code survives the trip through an
    // unsigned long: 0xFFFFFFD5 gives 0xFFD5, which is -43.
    const auto message = static_cast<short>(static_cast<uint16_t>(code & 0xFFFF));
    if (param == kAlertFatal) {
        ShowMessage(message, nullptr, 0, 0);
        // An error already pending is kept, since it is the earlier cause and decides what
        // CheckScanErr answers.
        if (mScanner && mScanner->GetScanError() == 0)
            mScanner->SetScanError(message);
        SetExitDriverFlag(false);
    } else if (param == kAlertNoValue) {
        ShowMessage(message, nullptr, 0, 0);
    } else {
        // The value leads a zero-filled record, so that a message whose text takes a string
        // or a record from its parameter never reads past it.
        uint8_t record[256] = {};
        // Narrowed first so that four bytes are copied even where unsigned long has eight.
        const auto value = static_cast<uint32_t>(param);
        std::memcpy(record, &value, sizeof value);
        ShowMessage(message, record, 0, 0);
    }
    UDesktop::Activate();
}

unsigned short CIop::CheckScanErr() {
    if (!mScanner)
        return TWRC_SUCCESS;
    const short err = mScanner->GetScanError();
    if (err == 0)
        return TWRC_SUCCESS;
    // A user cancel, -128, becomes TWRC_CANCEL; any other error becomes TWRC_FAILURE.
    return err == userCanceledErr ? TWRC_CANCEL : TWRC_FAILURE;
}

// The scan error is the stop signal for the thread. A cancel set here merely to stop it is cleared
// after the wait and not reported later, while an error found on entry is left for CheckScanErr.
void CIop::ScanThreadClosed() {
    if (!mScanner)
        return;
    if (mScanner->GetScanError() == 0) {
        mScanner->SetScanError(userCanceledErr);
        mScanner->WaitThreadClosed(false);
        mScanner->ClearScanError();
    } else {
        mScanner->WaitThreadClosed(false);
    }
}

OSStatus CIop::DoMouseMoved(EventHandlerCallRef handler, EventRef event) {
    // The other handlers run first and their result is returned, so following the cursor does not
    // take the event from the host.
    const OSStatus next = CallNextEventHandler(handler, event);
    if (IsOnDuty()) {
        EventRecord record{};
        GetGlobalMouse(&record.where);
        record.modifiers = static_cast<EventModifiers>(GetCurrentKeyModifiers());
        ExecuteAttachments(msg_AdjustCursor, &record);
    }
    return next;
}

OSStatus CIop::DoSuspend(EventHandlerCallRef handler, EventRef event) {
    const OSStatus next = CallNextEventHandler(handler, event);
    // Read before the target is switched off below. An edit field that is on duty is remembered;
    // any other target stores null, which also drops an older entry.
    LCommander* target = LCommander::GetTarget();
    sTempTarget = target && target->IsOnDuty() && dynamic_cast<LEditText*>(target) ? target
                                                                                     : nullptr;
    HiliteMenu(0);
    // With no target, DoKeyDown finds nobody to give a key to while the application is inactive.
    LCommander::SwitchTarget(nullptr);
    return next;
}

OSStatus CIop::DoResume(EventHandlerCallRef handler, EventRef event) {
    const OSStatus next = CallNextEventHandler(handler, event);
    // A target is looked for only when there is none. The front-most modal window of the class
    // library takes precedence, and if it is not active nothing is restored; without one, the top
    // commander restores its own.
    if (!LCommander::GetTarget()) {
        LWindow* modal = nullptr;
        for (WindowRef w = GetWindowList(); w && !modal; w = GetNextWindow(w)) {
            LWindow* window = LWindow::FetchWindowObject(w);
            if (window && window->HasAttribute(windAttr_Modal))
                modal = window;
        }
        if (!modal) {
            if (LCommander* top = LCommander::GetTopCommander())
                top->RestoreTarget();
        } else if (modal->IsActive()) {
            modal->RestoreTarget();
        }
    }
    SInt32 version = 0;
    // The version is packed as hexadecimal digits, so 10.3.9 reads 0x1039, which is below 0x1040,
    // and the host is brought forward.
    if (Gestalt('sysv', &version) == noErr && version < kFrontProcessFixedVersion &&
        !IsHostFront()) {
        ProcessSerialNumber self{};
        if (GetCurrentProcess(&self) == noErr)
            SetFrontProcess(&self);
    }
    // Done last so that the remembered field wins over whatever target was restored above.
    if (sTempTarget) {
        LCommander::SwitchTarget(sTempTarget);
        sTempTarget = nullptr;
    }
    return next;
}

// Offers the key to the other handlers first, except for Tab, and turns what they leave into a
// classic key event for the current target.
OSStatus CIop::DoKeyDown(EventHandlerCallRef handler, EventRef event) {
    char charCode = 0;
    GetEventParameter(event, kEventParamKeyMacCharCodes, typeChar, nullptr, sizeof charCode,
                      nullptr, &charCode);
    // Tab moves between the source's own fields, whoever else would take it.
    if (static_cast<UInt8>(charCode) != char_Tab &&
        CallNextEventHandler(handler, event) == noErr)
        return noErr;

    StCurResAndSetFVResFile resFile;
    UInt32 keyCode = 0;
    GetEventParameter(event, kEventParamKeyCode, typeUInt32, nullptr, sizeof keyCode, nullptr,
                      &keyCode);
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamKeyModifiers, typeUInt32, nullptr, sizeof modifiers,
                      nullptr, &modifiers);
    EventRecord record{};
    // A repeated key is also presented as a plain key press.
    record.what = keyDown;
    // The key code goes in bits 8 to 15 and the character in the low byte: Tab, key code 0x30 and
    // character 0x09, gives 0x3009. The unsigned cast keeps a character above 0x7F from spreading
    // its sign into the upper bits.
    record.message = ((keyCode & 0xFF) << 8) | static_cast<UInt8>(charCode);
    record.modifiers = static_cast<EventModifiers>(modifiers);
    // Event times are in seconds, the classic record counts sixtieths: 2.5 seconds becomes 150.
    record.when = static_cast<UInt32>(GetEventTime(event) * 60);

    LCommander* target = LCommander::GetTarget();
    if (target && target->ProcessKeyPress(record))
        return noErr;
    // With no target, or one that refuses the key, the event is passed on as unhandled.
    return eventNotHandledErr;
}
