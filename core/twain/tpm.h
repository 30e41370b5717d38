// The data source's only entry from the host: the TWAIN state, the condition code DAT_STATUS
// reports, the identities of the source and its host, the table of triplets served, the host
// procedures registered through the private triplets, and the one way back to the host
// (NotifyHandler, which sends MSG_XFERREADY and MSG_CLOSEDSREQ through the source manager).
//
// tpm has static members only. The environment reaches it through the exported table sTPM:
// Open once when the source is loaded, Dispatch for every triplet, Close at the end, and Idle
// between triplets, on the same thread, as often as it asks to be called.
//
// The notifications to the host (MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK) are not sent
// from inside the triplet or the window event that causes them: they wait for Idle, so that
// the host hears of an image only after its MSG_ENABLEDS has returned, and a host that answers
// a notification at once (disabling the source from its callback) never pulls the window
// from under the event being handled. A close is requested once per enabling.
//
// Every TWRC_FAILURE leaves a condition for the next DAT_STATUS, so that a host never reads
// TWCC_SUCCESS after a failure.
#pragma once

#include "toolbox/Events.h"
#include "toolbox/MacTypes.h"
#include "twain/TWAIN.h"

#include <cstdint>
#include <functional>

// The TWAIN state of the data source.
enum ETwainState : int32_t {
    eTwainState_NotLoaded = 0,
    eTwainState_Loaded = 3,
    eTwainState_Opened = 4,
    eTwainState_Enabled = 5,
    eTwainState_XferReady = 6,
    // The pending image's transfer has started (its first strip) or is done; only
    // MSG_ENDXFER leaves it.
    eTwainState_Transferring = 7,
    // The last transfer or information request was cancelled, or failed.
    eTwainState_Cancelled = 8,
    eTwainState_Failed = 9,
};

// The questions the host table answers about the host that opened the source.
enum ETwainAskMode : int32_t {
    eAsk_NotTWAINBridge = 0,
    eAsk_OmniPage = 1,
    eAsk_Toolbox = 2,
    eAsk_Adobe = 3,
    eAsk_NotAdobeNorImageCapture = 4,
    eAsk_Microsoft = 5,
    eAsk_NoEmptyStrip = 6,
    eAsk_AdobeHost = 7,
    eAsk_Never8 = 8,
    eAsk_ReversePixel = 9,
    eAsk_SetOutsideState4 = 10,
    eAsk_Never11 = 11,
    eAsk_Never12 = 12,
    eAsk_PhotoStudio = 13,
    eAsk_FireworksMX = 14,
    eAsk_AcrobatProfessional = 15,
    eAsk_ImageReady = 16,
    eAsk_FloatingWindows = 17,
    eAsk_YondeKoko = 18,
    // Whether the source's alerts stay off the screen (written to standard error and answered
    // as unanswered): for a host that enabled the source without its window, such as a
    // command-line scan, whose user watches a terminal and must never find the process held
    // by a modal window that no key in that terminal can answer.
    eAsk_SilentAlerts = 19,
};

// The argument of eAsk_ReversePixel.
struct SReversePixelAsk {
    uint16_t kind;
    uint16_t pixelFlavor;
};

// The parameter of a 'CLOS' notification that ends a scan cycle.
struct SCloseRecord {
    uint8_t xferUnderWay;
    uint8_t reserved1;
    int16_t scanError; // -128: cancelled by the user
    uint8_t multiSendMode;
    uint8_t reserved2;
};
static_assert(sizeof(SCloseRecord) == 6);

// The parameter of a 'PROG' notification.
struct SProgressRecord {
    uint32_t done;
    uint32_t total;
};

// The parameter of a 'STAT' notification: what the scanner is busy with before the lines
// come (0 scanning, 1 the lamp warming up, 2 calibrating).
struct SStatusRecord {
    uint32_t phase;
};

// Host procedures registered through the private triplets.
using TwProgressProc = void (*)(uint32_t done, uint32_t total);
// A host that draws the progress itself and tells its user what the scanner does meanwhile.
using TwStatusProc = void (*)(uint32_t phase);
using TwCheckCancelProc = void (*)(uint8_t* cancel);
using TwDefaultEventProc = void (*)(EventRecord* event);

using TwTripletHandler = TW_UINT16 (*)(TW_IDENTITY* origin, TW_UINT32 DG, TW_UINT16 DAT,
                                       TW_UINT16 MSG, TW_MEMREF data);

// The table the environment calls.
struct STPMTable {
    short (*Open)(const TW_IDENTITY& identity);
    short (*Close)();
    TwTripletHandler Dispatch;
    bool (*Idle)();
};
extern "C" const STPMTable sTPM;

class tpm {
public:
    tpm() = delete;

    // Opens the framework's resources, keeps the source's identity, readies the triplet
    // table; the state becomes 3. Always 0.
    static short Open(const TW_IDENTITY& identity);
    // Deletes the capability store and the controller and closes the framework's resources;
    // the state stays. Always 0.
    static short Close();
    // Serves one triplet: its handler's return code; TWRC_FAILURE with TWCC_BADPROTOCOL for a
    // triplet the source does not serve. No exception leaves it.
    static TW_UINT16 Dispatch(TW_IDENTITY* origin, TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG,
                              TW_MEMREF data);
    // Between triplets: the windows' events while the source shows them (for a host that
    // passes none through DAT_EVENT), then the notifications waiting for the host. Whether
    // it wants to be called again soon: a window is up or a notification still waits.
    static bool Idle();
    // Sends the notifications waiting for the host, oldest first.
    static void SendNotifications();

    // The controller's way to the host: 'SCAN', 'CLOS' (null or an SCloseRecord), 'PROG' (an
    // SProgressRecord), 'STAT' (an SStatusRecord), 'CNCL' (a one-byte cancel flag), 'DEVT'
    // (an EventRecord).
    static void NotifyHandler(unsigned long code, void* param);

    static TW_IDENTITY* GetIdentity() { return &sIdentity; }
    static void GetAppIdentity(TW_IDENTITY& out);
    // The host's identity as the manager hands it over at opening, for tools that drive the
    // triplets without a source manager.
    static void SetAppIdentity(const TW_IDENTITY& identity);
    static short GetAppResRefNum() { return sAppResRefNum; }
    static ETwainState GetState() { return sState; }
    static void SetState(ETwainState state) { sState = state; }

    // The host table: whether the host that opened the source needs the behaviour `mode`
    // asks about.
    static bool IsPermitted(ETwainAskMode mode, void* argument);

    // Whether the host enabled the source without its user interface (MSG_ENABLEDS or
    // MSG_ENABLEDSUIONLY with ShowUI FALSE).
    static bool IsUiLess() { return sIsUiLess; }

private:
    struct STripletRow {
        TW_UINT32 DG;
        TW_UINT16 DAT;
        TW_UINT16 MSG;
        TwTripletHandler handler;
    };
    // The key of a row is its first eight bytes as they lie in memory, compared as memcmp does.
    static bool TripletLess(const STripletRow& a, const STripletRow& b);
    // Sends MSG_XFERREADY, MSG_CLOSEDSREQ, MSG_CLOSEDSOK or MSG_DEVICEEVENT to the host.
    static void SendCallback(TW_UINT16 message);

    // Capability triplets.
    static TW_UINT16 CapabilityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilityGetCurrent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilityGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilityReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilitySet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilityResetAll(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CapabilityQuerySupport(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                            TW_MEMREF);
    static TW_UINT16 XferGroupGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    // Identity, user-interface, event and status triplets.
    static TW_UINT16 ProcessEvent(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 StatusGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 DisableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 EnableSource(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 EnableUIOnly(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 IdentityCloseDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 IdentityGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 IdentityOpenDs(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    // Image and transfer triplets.
    static TW_UINT16 PendingEndXfer(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 PendingGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 PendingReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetupMemGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageInfoGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageLayoutGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageLayoutGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16,
                                           TW_MEMREF);
    static TW_UINT16 ImageLayoutReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageLayoutSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageMemXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageNativeXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 ImageFileXferGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    // The file of the standard file transfer: its name and format.
    static TW_UINT16 SetupFileGet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetupFileGetDefault(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetupFileSet(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetupFileReset(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    // The private triplets: the data is the address of a host procedure; null unregisters.
    static TW_UINT16 SetProgress(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 CheckCancel(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetDefaultEventProc(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);
    static TW_UINT16 SetStatusProc(TW_IDENTITY*, TW_UINT32, TW_UINT16, TW_UINT16, TW_MEMREF);

    // A triplet that needs an open source, answered while the source cannot be opened.
    static TW_UINT16 RefuseUnopened();
    // Answers a failure with its condition, kept for DAT_STATUS.
    static TW_UINT16 Fail(TW_UINT16 condition);

public:
    // The condition a failed MSG_OPENDS leaves for an error of the controller's opening:
    // TWCC_CHECKDEVICEONLINE when no scanner answered, TWCC_MAXCONNECTIONS when another
    // program holds it, else TWCC_OPERATIONERROR.
    static TW_UINT16 OpenFailureCondition(short error);

private:
    // What a capability triplet does: reads, resets (state 4 only), or sets (state 4, or any
    // state for what the host table allows).
    enum ECapAccess { eCapRead, eCapReset, eCapSet };
    // Runs one operation of the capability the host's TW_CAPABILITY names.
    template <class Operation>
    static TW_UINT16 CapabilityOperation(TW_MEMREF data, ECapAccess access, Operation operation);

    // ---- The transfer phase ----
public:
    // Set when the host enabled the source without a user interface: the transfer triplets
    // then take a source still in state 5 or below to state 6 before testing the state.
    static void SetUiLess(bool uiLess) { sIsUiLess = uiLess; }

private:
    // The state test of the information and transfer triplets: TWCC_SEQERROR kept, and
    // TWRC_CANCEL in state 8, TWRC_FAILURE otherwise.
    static TW_UINT16 RefuseState();
    // The frame of ICAP_FRAMES into the host's layout.
    static TW_UINT16 AnswerImageLayout(TW_MEMREF data);
    // Whether the pending transfer has started: a memory transfer under way, or a whole
    // image delivered that MSG_ENDXFER has not yet ended (TWAIN's state 7).
    static bool XferStarted() { return sState == eTwainState_Transferring; }
    // A memory transfer that has delivered strips and not yet its last.
    static bool sMemXferUnderWay;
    // The default file of the standard file transfer: "TWAIN.TMP" in the folder for
    // temporary files.
    static void DefaultFileXfer(TW_SETUPFILEXFER& setup);
    static TW_SETUPFILEXFER sFileXfer;
    // ---- Native and file transfers ----
    // Runs a whole-image transfer of the controller: TWRC_CANCEL moves to state 8, a failure
    // (an exception included, with its condition) to state 9.
    static TW_UINT16 WholeImageXfer(const std::function<TW_UINT16()>& transfer);

    // Queues a notification for the host (sent by SendNotifications).
    static void QueueNotification(TW_UINT16 message);

    static ETwainState sState;
    // Notifications not yet sent, and whether a close was requested since the last enabling.
    static TW_UINT16 sQueued[4];
    static int sQueuedCount;
    static bool sCloseRequested;
    static TW_UINT16 sTwStatus;
    static TW_UINT16 sTwMessage;
    static bool sIsUiLess;
    static TW_IDENTITY sIdentity;
    static TW_IDENTITY sAppIdentity;
    static short sResRefNum;
    static short sAppResRefNum;
    static TwProgressProc sProgressProc;
    static TwCheckCancelProc sCheckCancelProc;
    static TwDefaultEventProc sDefaultEventProc;
    static TwStatusProc sStatusProc;
    static STripletRow sTripletTable[36];
};
