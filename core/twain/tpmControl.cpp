// The identity, user-interface, event and status triplets.
#include "core/twain/tpm.h"

#include "classlib/LException.h"
#include "core/controller/CFIop.h"
#include "core/controller/CIop.h"
#include "core/controller/CIopCaps.h"
#include "core/controller/MainWindowRegistry.h"
#include "core/messages/ShowMessage.h"
#include "core/twain/CCapMgr.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/ScanArea.h"
#include "toolbox/MacErrors.h"
#include "toolbox/MacWindows.h"
#include "toolbox/WindowServer.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Errors of the controller's opening that mean no scanner answered: the driver's "device not
// found" and "device lost" (also the bridge's answer while no driver is loaded).
constexpr short kNoScannerErrors[] = {1, 155};
// The driver's status for a scanner that is there but held by another program.
constexpr short kScannerInUseError = 188;

// The main window is shown only where a person can see it: with its classes loaded and a
// display to show it on. Without a display a host asking for it is refused at once rather
// than left waiting for a window nobody sees.
bool CanShowMainWindow() {
    return fv::ui::HasMainWindow() && fv::windows::HasDisplay();
}

// The refusal of a window that cannot be shown. The triplet itself is one the source serves,
// so it is no TWCC_BADPROTOCOL: the source failed the operation and has told the user why (on
// standard error, where a host without a display has its user), which is what
// TWCC_OPERATIONERROR says to the host: the source reported the error, the host need not.
[[noreturn]] void RefuseWindow() {
    std::fprintf(stderr, "Quelmora 7100K: the scanning window cannot be shown: %s\n",
                 fv::ui::HasMainWindow() ? "no display (DISPLAY is not set or cannot be opened)"
                                         : "the window's classes are not loaded");
    CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
}

} // namespace

TW_UINT16 tpm::Fail(TW_UINT16 condition) {
    sTwStatus = condition;
    return TWRC_FAILURE;
}

TW_UINT16 tpm::OpenFailureCondition(short error) {
    // The scanner answered but another program holds it: the host may try again later.
    if (error == kScannerInUseError)
        return TWCC_MAXCONNECTIONS;
    return std::find(std::begin(kNoScannerErrors), std::end(kNoScannerErrors), error) !=
                   std::end(kNoScannerErrors)
               ? TWCC_CHECKDEVICEONLINE
               : TWCC_OPERATIONERROR;
}

TW_UINT16 tpm::IdentityOpenDs(TW_IDENTITY* origin, TW_UINT32, TW_UINT16, TW_UINT16,
                              TW_MEMREF data) {
    if (sState != eTwainState_Loaded)
        return Fail(TWCC_SEQERROR);
    if (origin)
        std::memcpy(&sAppIdentity, origin, sizeof sAppIdentity);
    else
        sAppIdentity = TW_IDENTITY{};

    short error = 0;
    TW_UINT16 condition = TWCC_SUCCESS;
    try {
        delete CIop::GetIop();
        CIop* iop = nullptr;
        try {
            iop = new CFIop(&tpm::NotifyHandler);
        } catch (const std::bad_alloc&) {
            ShowMessage(memFullErr, nullptr, 0, 1);
            Close();
            return Fail(TWCC_LOWMEMORY);
        }
        // The controller has shown its own alert for a failed opening.
        error = iop->Initialize();
        if (error != 0) {
            condition = OpenFailureCondition(error);
        } else {
            if (data)
                std::memcpy(data, &sIdentity, sizeof sIdentity);
            try {
                auto* store = new CCapMgr;
                store->MakeCapability(sCapDesc, sNumOfCapDesc);
                error = iop->SetupCapabilities();
                if (error != 0)
                    condition = TWCC_OPERATIONERROR;
                else
                    // A host that negotiates no area scans the whole of what the scanner
                    // takes: the glass, or the film area on the film adapter.
                    SetDefaultScanArea();
            } catch (const CTwException& e) {
                condition = e.GetCondition();
                error = -1;
            } catch (const LException& e) {
                condition = TWCC_BUMMER;
                error = short(e.GetErrorCode());
                if (error == 0)
                    error = -1;
            }
        }
    } catch (...) {
        condition = TWCC_BUMMER;
        error = -1;
    }
    if (error == 0) {
        sState = eTwainState_Opened;
        return TWRC_SUCCESS;
    }
    Close();
    return Fail(condition);
}

TW_UINT16 tpm::IdentityCloseDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    if (sState != eTwainState_Opened)
        return Fail(TWCC_OPERATIONERROR);
    sState = eTwainState_Loaded;
    sAppIdentity = TW_IDENTITY{};
    Close();
    return TWRC_SUCCESS;
}

// The identity reaches the host through the source manager when the source opens; asked
// directly, the source declines.
TW_UINT16 tpm::IdentityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    return Fail(TWCC_OPERATIONERROR);
}

TW_UINT16 tpm::StatusGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    auto* status = static_cast<TW_STATUS*>(data);
    if (!status)
        return Fail(TWCC_BADVALUE);
    status->ConditionCode = sTwStatus;
    sTwStatus = TWCC_SUCCESS;
    return TWRC_SUCCESS;
}

bool tpm::sIsUiLess = false;

TW_UINT16 tpm::EnableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    CIop* enabled = nullptr;
    try {
        if (sState != eTwainState_Opened)
            CTwException::Throw(TWRC_FAILURE, TWCC_SEQERROR);
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (!ui)
            CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
        ui->ModalUI = 0;
        sIsUiLess = !ui->ShowUI;
        sCloseRequested = false;

        // The film scan without a user interface runs in the reduced window.
        const bool filmCase = iopcaps::IsReducedWindowFilmCase();
        const bool window = ui->ShowUI || filmCase;
        const bool noInterface = !ui->ShowUI || filmCase;
        // The film scan's reduced window needs a person to choose the frames, as the main
        // window does.
        if ((filmCase || ui->ShowUI) && !CanShowMainWindow())
            RefuseWindow();
        CCapMgr::SetCapValue(kCapUIOffMode, noInterface ? 1 : 0, TWTY_BOOL);

        CIop* iop = CIop::GetIop();
        if (!iop)
            CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
        iop->SetSettingsOnly(false);
        // Whatever Enable built is undone when the enabling fails after it.
        enabled = iop;
        if (iop->Enable() != 0)
            CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
        sState = eTwainState_Enabled;
        if (noInterface) {
            const short forced = iop->SetUIOffCapabilities();
            if (forced != 0)
                CTwException::Throw(forced == -128 ? TWRC_CANCEL : TWRC_FAILURE,
                                    TWCC_OPERATIONERROR);
        }

        if (window) {
            if (!iop->OpenUserInterface())
                CTwException::Throw(TWRC_FAILURE, TWCC_LOWMEMORY);
            iopcaps::SetXferCount(-1);
        }
        if (!window) {
            // The host gets its one image at once. It is not asked to close the source now:
            // a request to close while the image waits would take the place of the ready
            // message with a host or manager that keeps only the last message, and the image
            // would never be transferred. The host disables the source once it has ended the
            // transfer.
            iopcaps::SetXferCount(1);
            NotifyHandler('SCAN', nullptr);
        }
        return TWRC_SUCCESS;
    } catch (const CTwException& e) {
        // A failed enabling leaves the source opened, as it was.
        if (enabled) {
            enabled->CloseUserInterface();
            enabled->Disable();
            sState = eTwainState_Opened;
            sIsUiLess = false;
        }
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
}

TW_UINT16 tpm::EnableUIOnly(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    try {
        if (sState < eTwainState_Opened || sState > eTwainState_XferReady)
            CTwException::Throw(TWRC_FAILURE, TWCC_SEQERROR);
        auto* ui = static_cast<TW_USERINTERFACE*>(data);
        if (!ui)
            CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
        // Nothing changes when there is no window to show.
        if (!CanShowMainWindow())
            RefuseWindow();
        CIop* iop = CIop::GetIop();
        if (!iop)
            CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
        ui->ModalUI = 0;
        sIsUiLess = false;
        sCloseRequested = false;
        // The window is there for the settings only: its Scan button ends the session with
        // the settings kept, and no image is transferred.
        iop->SetSettingsOnly(true);
        if (sState == eTwainState_Opened) {
            CCapMgr::SetCapValue(kCapUIOffMode, 0, TWTY_BOOL);
            if (iop->Enable() != 0) {
                iop->SetSettingsOnly(false);
                CTwException::Throw(TWRC_FAILURE, TWCC_OPERATIONERROR);
            }
            sState = eTwainState_Enabled;
            if (!iop->OpenUserInterface()) {
                iop->CloseUserInterface();
                iop->Disable();
                iop->SetSettingsOnly(false);
                sState = eTwainState_Opened;
                CTwException::Throw(TWRC_FAILURE, TWCC_LOWMEMORY);
            }
            return TWRC_SUCCESS;
        }
        sState = eTwainState_Enabled;
        if (iop->ShowUserInterface() != 0)
            return Fail(TWCC_OPERATIONERROR);
        return TWRC_SUCCESS;
    } catch (const CTwException& e) {
        sTwStatus = e.GetCondition();
        return e.GetResult();
    }
}

// Only an enabled source with nothing pending is disabled: a host with an image pending ends
// or drops it first.
TW_UINT16 tpm::DisableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF) {
    TW_UINT16 result = TWRC_SUCCESS;
    if (sState != eTwainState_Enabled) {
        result = Fail(TWCC_SEQERROR);
    } else {
        if (CIop* iop = CIop::GetIop()) {
            // After a close request that no event followed, the window's settings stay as
            // they were saved.
            if (sTwMessage != MSG_CLOSEDSREQ)
                iop->SaveUIFile();
            iop->CloseUserInterface();
            iop->Disable();
        }
        sIsUiLess = false;
        sState = eTwainState_Opened;
        // A disabled source has nothing more to tell: a ready or close message still waiting
        // would reach a host that has moved on.
        sQueuedCount = 0;
        sCloseRequested = false;
    }
    if (IsPermitted(eAsk_Toolbox, nullptr)) {
        if (WindowRef modal = GetFrontWindowOfClass(kMovableModalWindowClass, true))
            ActivateWindow(modal, true);
    }
    return result;
}

TW_UINT16 tpm::ProcessEvent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF data) {
    // Events are the source's business only while it is enabled.
    if (sState < eTwainState_Enabled)
        return Fail(TWCC_SEQERROR);
    auto* event = static_cast<TW_EVENT*>(data);
    if (!event)
        return Fail(TWCC_BADVALUE);
    auto* record = static_cast<EventRecord*>(event->pEvent);
    CIop* iop = CIop::GetIop();
    const bool mine = iop && iop->IsDsEvent(record);
    sTwMessage = 0xFFFF;
    if (iop)
        iop->ProcessNextEvent(record);
    event->TWMessage = MSG_NULL;
    // A host that passes events hears what waits now, as the answer to its event (through
    // the manager, which hands it over in the event's message when the host registered no
    // callback), not only after the source's idle work got to it.
    SendNotifications();
    return mine ? TWRC_DSEVENT : TWRC_NOTDSEVENT;
}
