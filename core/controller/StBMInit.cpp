#include "core/controller/StBMInit.h"

#include "core/controller/CIop.h"
#include "core/runtime/FindProcess.h"
#include "core/support/StringLists.h"
#include "pipeline/device/CScanner.h"
#include "toolbox/AppleEvents.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <memory>
#include <vector>

namespace {

constexpr OSType kMonitorType = FourCC("APPL");
constexpr OSType kMonitorCreator = FourCC("QMB%");
constexpr AEEventClass kMonitorEventClass = FourCC("CFV%");
constexpr AEEventID eventID_Open = FourCC("FVOp");
constexpr AEEventID eventID_Close = FourCC("FVCl");
constexpr AEEventID eventID_CloseByUser = FourCC("FVcl");
// How long the monitor may take to let go of the scanner.
constexpr SInt32 kOpenReplyTicks = 3000;

// Whether the device needs the monitor to let go before it is used: the controller's device
// object answers; before it exists (while the source opens) the scanner is taken to need it,
// as every device of this model does.
bool IsNecessityBMInit() {
    const CIop* iop = CIop::GetIop();
    const CScanner* scanner = iop ? iop->GetScanner() : nullptr;
    return scanner ? scanner->IsNecessityBMInit() : true;
}

bool StringListExists(SInt16 listID) {
    Handle list = GetResource(FourCC("STR#"), listID);
    if (!list)
        return false;
    ReleaseResource(list);
    return true;
}

// The monitors to ask, in order: the one of the first list, then the one of the second.
std::vector<SInt16> MonitorNameLists() {
    std::vector<SInt16> lists{kProcessNamesList};
    if (StringListExists(kProcessNamesList2nd))
        lists.push_back(kProcessNamesList2nd);
    return lists;
}

bool FindMonitor(SInt16 listID, ProcessSerialNumber& psn) {
    Str255 name{};
    GetIndString(name, listID, kMonitorNameItem);
    if (name[0] == 0)
        return false;
    return FindProcess(kMonitorType, kMonitorCreator, name, psn);
}

// A descriptor disposed of at the end of the scope.
class StAEDesc {
public:
    StAEDesc() { AEInitializeDesc(&mDesc); }
    ~StAEDesc() { AEDisposeDesc(&mDesc); }
    StAEDesc(const StAEDesc&) = delete;
    StAEDesc& operator=(const StAEDesc&) = delete;
    AEDesc* operator&() { return &mDesc; }
    const AEDesc& get() const { return mDesc; }

private:
    AEDesc mDesc;
};

// Sends one event of the monitor's class to the process. With `reply`, waits for it up to
// kOpenReplyTicks; the result is AESend's (or the error of making the event).
OSErr SendMonitorEvent(const ProcessSerialNumber& psn, AEEventID id, StAEDesc* reply) {
    StAEDesc address;
    OSErr err = AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &address);
    if (err != noErr)
        return err;
    StAEDesc event;
    err = AECreateAppleEvent(kMonitorEventClass, id, &address.get(), kAutoGenerateReturnID,
                             kAnyTransactionID, &event);
    if (err != noErr)
        return err;
    if (reply)
        return AESend(&event.get(), &*reply, kAEWaitReply, kAENormalPriority, kOpenReplyTicks,
                      nullptr, nullptr);
    StAEDesc none;
    return AESend(&event.get(), &none, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
                  nullptr);
}

void SendGiveBack(const ProcessSerialNumber& psn) {
    SendMonitorEvent(psn, CIop::sUICloseFlag ? eventID_CloseByUser : eventID_Close, nullptr);
}

} // namespace

bool CIop::sUICloseFlag = false;

bool CIop::SendConnectAppleEvent() {
    bool result = true;
    // Monitors that received the request, answered or not: each counts it and stays paused
    // until it gets the give-back.
    std::vector<ProcessSerialNumber> asked;
    for (SInt16 list : MonitorNameLists()) {
        ProcessSerialNumber psn{};
        if (!FindMonitor(list, psn))
            continue;
        StAEDesc reply;
        const OSErr err = SendMonitorEvent(psn, eventID_Open, std::addressof(reply));
        if (err == noErr || err == errAETimeout)
            asked.push_back(psn);
        Boolean released = false;
        if (err == noErr && AEGetParamPtr(&reply.get(), keyDirectObject, typeBoolean, nullptr,
                                          &released, sizeof released, nullptr) == noErr) {
            sUICloseFlag = false;
            // Every monitor must let go: one that keeps the scanner fails the request even
            // when another agreed.
            if (!released)
                result = false;
        } else {
            result = false;
        }
    }
    // A failed request leaves no guard to give the scanner back, so the monitors that were
    // asked get it back now.
    if (!result) {
        for (const ProcessSerialNumber& psn : asked)
            SendGiveBack(psn);
    }
    return result;
}

void CIop::SendDisconnectAppleEvent() {
    for (SInt16 list : MonitorNameLists()) {
        ProcessSerialNumber psn{};
        if (FindMonitor(list, psn))
            SendGiveBack(psn);
    }
}

StBMInit::StBMInit(unsigned char* ok) {
    if (!IsNecessityBMInit()) {
        if (ok)
            *ok = true;
        return;
    }
    mConnected = CIop::SendConnectAppleEvent();
    if (ok)
        *ok = mConnected;
}

StBMInit::~StBMInit() {
    if (mConnected)
        CIop::SendDisconnectAppleEvent();
}
