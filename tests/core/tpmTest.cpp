/*
 * Checks how tpm serves its triplets, keeps its state and talks back to the host. Requests go in
 * through Send or tpm::Dispatch, and a failure is told by the return code together with the
 * condition, which Condition() reads and thereby clears. Notifications go in through
 * tpm::NotifyHandler: some call a procedure the host registered, others move the state or leave a
 * message that tpm::Idle sends through the manager link. State, host identity, CCapMgr and CIop
 * are shared by the whole source, so the tests set the state they need before a step.
 */
#include "core/twain/CCapMgr.h"
#include "core/controller/CIop.h"
#include "toolbox/Resources.h"

#include "TpmTestSupport.h"
#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"

#include <algorithm>
#include <vector>

namespace {

// An operation is named by the three values together: DAT_CAPABILITY with MSG_GET is served under
// DG_CONTROL and refused under DG_IMAGE.
struct Triplet {
    TW_UINT32 DG;
    TW_UINT16 DAT;
    TW_UINT16 MSG;
};

// The complete list of served triplets. A new one needs a row here and a higher count in the test
// that walks the list.
const Triplet kServed[] = {
    {DG_CONTROL, DAT_CAPABILITY, MSG_GET},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETCURRENT},
    {DG_CONTROL, DAT_CAPABILITY, MSG_GETDEFAULT},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESET},
    {DG_CONTROL, DAT_CAPABILITY, MSG_SET},
    {DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL},
    {DG_CONTROL, DAT_CAPABILITY, MSG_QUERYSUPPORT},
    {DG_CONTROL, DAT_XFERGROUP, MSG_GET},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GET},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETDEFAULT},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_SET},
    {DG_CONTROL, DAT_SETUPFILEXFER, MSG_RESET},
    {DG_CONTROL, DAT_EVENT, MSG_PROCESSEVENT},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_ENDXFER},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_GET},
    {DG_CONTROL, DAT_PENDINGXFERS, MSG_RESET},
    {DG_CONTROL, DAT_SETUPMEMXFER, MSG_GET},
    {DG_CONTROL, DAT_STATUS, MSG_GET},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDS},
    {DG_CONTROL, DAT_USERINTERFACE, MSG_ENABLEDSUIONLY},
    {DG_IMAGE, DAT_IMAGEINFO, MSG_GET},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GET},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_GETDEFAULT},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_RESET},
    {DG_IMAGE, DAT_IMAGELAYOUT, MSG_SET},
    {DG_IMAGE, DAT_IMAGEMEMXFER, MSG_GET},
    {DG_IMAGE, DAT_IMAGENATIVEXFER, MSG_GET},
    {DG_IMAGE, DAT_IMAGEFILEXFER, MSG_GET},
    {DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS},
    {DG_CONTROL, DAT_IDENTITY, MSG_GET},
    {DG_CONTROL, DAT_IDENTITY, MSG_OPENDS},
    {DG_CONTROL, 0x8001, 0x8001},
    {DG_CONTROL, 0x8001, 0x8002},
    {DG_CONTROL, 0x8001, 0x8003},
    {DG_CONTROL, 0x8001, 0x8004},
};

// Host procedures of the private triplets, recording their calls.
std::vector<std::string> sProcCalls;
// Receives the two numbers of an SProgressRecord as separate arguments, so {40, 100} is recorded
// as "progress 40/100".
void ProgressProc(uint32_t done, uint32_t total) {
    sProcCalls.push_back("progress " + std::to_string(done) + "/" + std::to_string(total));
}
// The host answers by writing through the pointer, so the test can see the result in the variable
// it passed to the notification.
void CancelProc(uint8_t* cancel) {
    *cancel = 1;
    sProcCalls.push_back("cancel");
}
void EventProc(EventRecord* event) {
    sProcCalls.push_back("event " + std::to_string(event->what));
}
void StatusProc(uint32_t phase) {
    sProcCalls.push_back("status " + std::to_string(phase));
}

} // namespace

TEST_F(TpmTest, EveryServedTripletIsFoundAndNoOther) {
    ASSERT_EQ(std::size(kServed), 36u);
    // The return code is ignored, since a triplet without data may well fail. Any condition other
    // than TWCC_BADPROTOCOL shows that the triplet was found.
    for (const Triplet& t : kServed) {
        TW_STATUS scratch{};
        Send(t.DG, t.DAT, t.MSG, t.DAT == DAT_STATUS ? &scratch : nullptr);
        // A served triplet may have moved the state; the next row has to start from the same one.
        tpm::SetState(eTwainState_Loaded);
        EXPECT_NE(Condition(), TWCC_BADPROTOCOL) << t.DG << "/" << t.DAT << "/" << t.MSG;
    }
    // Near misses of served triplets: an unknown message, a wrong group, the number after the last
    // private message, and a served triplet with the DF_APP2 bit added to its group.
    const Triplet unserved[] = {
        {DG_CONTROL, DAT_CAPABILITY, 0x0009}, // MSG_GETHELP
        {DG_CONTROL, DAT_SETUPFILEXFER, MSG_GETFIRST},
        {DG_CONTROL, DAT_CALLBACK, MSG_REGISTER_CALLBACK},
        {DG_IMAGE, DAT_CAPABILITY, MSG_GET},
        {DG_CONTROL, DAT_IMAGEINFO, MSG_GET},
        {DG_CONTROL, 0x8001, 0x8005},
        {DG_CONTROL | DF_APP2, DAT_STATUS, MSG_GET},
    };
    for (const Triplet& t : unserved) {
        EXPECT_EQ(Send(t.DG, t.DAT, t.MSG, nullptr), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_BADPROTOCOL) << t.DG << "/" << t.DAT << "/" << t.MSG;
    }
}

TEST_F(TpmTest, StatusKeepsTheConditionUntilItIsRead) {
    EXPECT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, 0x0009, nullptr), TWRC_FAILURE);
    // A successful call placed between the failure and the reading of its condition.
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8001, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(Condition(), TWCC_BADPROTOCOL) << "a success does not clear it";
    // The first reading took the condition away, so the second finds success.
    EXPECT_EQ(Condition(), TWCC_SUCCESS);
    // With no record to fill, the status request fails itself and leaves a condition of its own.
    EXPECT_EQ(Send(DG_CONTROL, DAT_STATUS, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

TEST_F(TpmTest, PrivateTripletsRegisterHostProceduresForTheirOwnNotification) {
    // The list is shared by the procedures above and outlives a test.
    sProcCalls.clear();
    ASSERT_EQ(tpm::GetState(), eTwainState_Loaded);
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8001, reinterpret_cast<TW_MEMREF>(&ProgressProc)),
              TWRC_SUCCESS);
    // Only the progress procedure is registered so far. The cancel and event notifications that
    // follow find no procedure and are dropped, so cancel stays 0.
    SProgressRecord progress{40, 100};
    uint8_t cancel = 0;
    EventRecord event{};
    event.what = 6;
    tpm::NotifyHandler('PROG', &progress);
    tpm::NotifyHandler('CNCL', &cancel);
    tpm::NotifyHandler('DEVT', &event);
    EXPECT_EQ(sProcCalls, (std::vector<std::string>{"progress 40/100"}));
    EXPECT_EQ(cancel, 0);

    // Registering works in the failed state too, just as it did above before a source was opened.
    tpm::SetState(eTwainState_Failed);
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8002, reinterpret_cast<TW_MEMREF>(&CancelProc)),
              TWRC_SUCCESS);
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8003, reinterpret_cast<TW_MEMREF>(&EventProc)),
              TWRC_SUCCESS);
    SStatusRecord status{2};
    // Comes before the status procedure is registered and is lost: it is not kept for later
    // delivery.
    tpm::NotifyHandler('STAT', &status);
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8004, reinterpret_cast<TW_MEMREF>(&StatusProc)),
              TWRC_SUCCESS);
    // A null pointer takes the progress procedure away, so the next 'PROG' adds no second entry.
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8001, nullptr), TWRC_SUCCESS);
    tpm::NotifyHandler('PROG', &progress);
    tpm::NotifyHandler('CNCL', &cancel);
    tpm::NotifyHandler('DEVT', &event);
    tpm::NotifyHandler('STAT', &status);
    // An unknown code with no record is ignored.
    tpm::NotifyHandler('XXXX', nullptr);
    EXPECT_EQ(Send(DG_CONTROL, 0x8001, 0x8004, nullptr), TWRC_SUCCESS);
    tpm::NotifyHandler('STAT', &status);
    // One entry per procedure: of two 'PROG' and three 'STAT' notifications, one each arrived
    // while its procedure was registered.
    EXPECT_EQ(sProcCalls, (std::vector<std::string>{"progress 40/100", "cancel", "event 6",
                                                    "status 2"}));
    EXPECT_EQ(cancel, 1);
    EXPECT_TRUE(link_.Calls().empty()) << "none of these reaches the source manager";
}

TEST_F(TpmTest, ScanAndCloseNotificationsReachTheHostThroughTheManager) {
    struct Case {
        ETwainState before;
        unsigned long code;
        bool withRecord;
        SCloseRecord record;
        TW_INT16 sent; // 0: nothing
        ETwainState after;
    };
    // A 'CLOS' without a record, or with {0, 0, -108, 0, 0}, asks the host to close and leaves the
    // state alone. With 1 in the first field nothing is sent: the third field leads to the
    // cancelled state for 0 and -128 and to the failed state for -108. A 1 in the fourth field
    // cancels even when the first is 0.
    const Case cases[] = {
        {eTwainState_Opened, 'SCAN', false, {}, MSG_XFERREADY, eTwainState_XferReady},
        {eTwainState_Enabled, 'SCAN', false, {}, MSG_XFERREADY, eTwainState_XferReady},
        {eTwainState_Enabled, 'CLOS', false, {}, MSG_CLOSEDSREQ, eTwainState_Enabled},
        {eTwainState_XferReady,
         'CLOS',
         true,
         {0, 0, -108, 0, 0},
         MSG_CLOSEDSREQ,
         eTwainState_XferReady},
        {eTwainState_XferReady, 'CLOS', true, {1, 0, -128, 0, 0}, 0, eTwainState_Cancelled},
        {eTwainState_XferReady, 'CLOS', true, {1, 0, 0, 0, 0}, 0, eTwainState_Cancelled},
        {eTwainState_XferReady, 'CLOS', true, {1, 0, -108, 0, 0}, 0, eTwainState_Failed},
        {eTwainState_Enabled, 'CLOS', true, {0, 0, 0, 1, 0}, 0, eTwainState_Cancelled},
    };
    OpenAs("Test Maker", "Test Family", "Test Host");
    for (const Case& c : cases) {
        // A fresh link for every row, so the calls counted below belong to this row alone.
        fv::test::ScopedManagerLink link;
        // Each case in an enabling of its own: a close is requested once per enabling.
        tpm::SetState(eTwainState_Enabled);
        ASSERT_EQ(tpm::Dispatch(&host_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr),
                  TWRC_SUCCESS);
        tpm::SetState(c.before);
        // The rows are const and the handler takes a plain pointer, so it gets a copy.
        SCloseRecord record = c.record;
        tpm::NotifyHandler(c.code, c.withRecord ? &record : nullptr);
        EXPECT_EQ(tpm::GetState(), c.after);
        // Nothing reaches the host from inside the notification (the triplet or the window
        // event that raised it): the message waits for the source's idle work.
        EXPECT_TRUE(link.Calls().empty());
        // This call delivers the waiting message, so the link is examined again only after it.
        EXPECT_EQ(tpm::Idle(), false) << "nothing more to do without a window";
        if (c.sent == 0) {
            EXPECT_TRUE(link.Calls().empty());
            continue;
        }
        ASSERT_EQ(link.Calls().size(), 1u);
        const auto& call = link.Calls()[0];
        EXPECT_EQ(call.origin.Id, 42u) << "the source names itself";
        EXPECT_FALSE(call.toManager) << "a notification is addressed to the host";
        EXPECT_EQ(call.destId, host_.Id);
        EXPECT_EQ(call.DG, TW_UINT32(DG_CONTROL));
        EXPECT_EQ(call.DAT, DAT_NULL);
        EXPECT_EQ(call.MSG, TW_UINT16(c.sent));
    }
}

// The window may report its closing more than once (its close box, then its own teardown):
// the host is asked once per enabling. A message still waiting when the host disables the
// source is never sent.
TEST_F(TpmTest, ACloseIsRequestedOncePerEnablingAndNothingWaitingOutlivesTheDisabling) {
    OpenAs("Test Maker", "Test Family", "Test Host");
    fv::test::ScopedManagerLink link;
    // Counts afresh from the link at each use and leaves out other messages.
    auto closeRequests = [&] {
        return std::count_if(link.Calls().begin(), link.Calls().end(),
                             [](const auto& call) { return call.MSG == MSG_CLOSEDSREQ; });
    };
    tpm::SetState(eTwainState_Enabled);
    tpm::NotifyHandler('CLOS', nullptr);
    tpm::NotifyHandler('CLOS', nullptr);
    tpm::Idle();
    // Reported again after the request has gone out: sending it does not allow another one, so
    // three reports still make one request.
    tpm::NotifyHandler('CLOS', nullptr);
    tpm::Idle();
    EXPECT_EQ(closeRequests(), 1);

    ASSERT_EQ(tpm::Dispatch(&host_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr),
              TWRC_SUCCESS);
    tpm::SetState(eTwainState_Enabled);
    tpm::NotifyHandler('SCAN', nullptr);
    tpm::NotifyHandler('CLOS', nullptr);
    // 'SCAN' has moved the state on to eTwainState_XferReady; disabling belongs to the enabled
    // state, so that is set again first.
    tpm::SetState(eTwainState_Enabled);
    ASSERT_EQ(tpm::Dispatch(&host_, DG_CONTROL, DAT_USERINTERFACE, MSG_DISABLEDS, nullptr),
              TWRC_SUCCESS);
    tpm::Idle();
    // The one call is the close request of the first enabling. The transfer and close messages of
    // the second were dropped when it ended.
    EXPECT_EQ(link.Calls().size(), 1u) << "the disabled source sent what waited";
}

TEST_F(TpmTest, OpenKeepsTheIdentityAndTheHostsResourceFile) {
    TW_IDENTITY identity{};
    identity.Id = 7;
    std::strcpy(identity.Manufacturer, "Orvik");
    tpm::SetState(eTwainState_NotLoaded);
    // The current resource file is shared with the host, so opening the source must not leave
    // another one in its place.
    const short current = CurResFile();
    EXPECT_EQ(tpm::Open(identity), 0);
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
    EXPECT_EQ(tpm::GetIdentity()->Id, 7u);
    EXPECT_STREQ(tpm::GetIdentity()->Manufacturer, "Orvik");
    EXPECT_EQ(tpm::GetAppResRefNum(), current);
    EXPECT_EQ(CurResFile(), current) << "the current resource file is restored";
}

TEST_F(TpmTest, CloseDeletesStoreAndControllerAndTwiceDoesNothing) {
    // The pointers are not kept: both objects are reached through GetCapMgr and GetIop, and
    // tpm::Close deletes them.
    new CCapMgr;
    new CIop;
    tpm::SetState(eTwainState_Opened);
    EXPECT_EQ(tpm::Close(), 0);
    EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
    EXPECT_EQ(CIop::GetIop(), nullptr);
    // -1 means that no resource file of a host is remembered.
    EXPECT_EQ(tpm::GetAppResRefNum(), -1);
    EXPECT_EQ(tpm::Close(), 0);
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened) << "closing does not change the state";
}

TEST_F(TpmTest, OpeningFailsWithoutAControllerAndUnloads) {
    // A store that exists before the open request shows whether a refused second open deletes it.
    new CCapMgr;
    TW_IDENTITY source{};
    tpm::SetState(eTwainState_Opened);
    EXPECT_EQ(Send(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    EXPECT_NE(CCapMgr::GetCapMgr(), nullptr) << "a second open leaves the open source alone";
    EXPECT_EQ(Condition(), TWCC_SEQERROR);

    std::strcpy(host_.ProductName, "Some Host");
    // From here the open is in turn and gets as far as looking for a scanner, which the unplugged
    // emulator does not provide.
    tpm::SetState(eTwainState_Loaded);
    fv::test::ScopedEnv backend("FV_USB_BACKEND", "emulator");
    fv::emulator::EmulatorBus::Instance().Unplug();
    EXPECT_EQ(Send(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source), TWRC_FAILURE);
    // The emulated bus is shared with other tests, so the scanner is plugged in again at once.
    fv::emulator::EmulatorBus::Instance().Plug();
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
    // The failed open takes the store and the controller with it, and the state stays loaded, so
    // the host can try again.
    EXPECT_EQ(CCapMgr::GetCapMgr(), nullptr);
    EXPECT_EQ(CIop::GetIop(), nullptr);
    EXPECT_EQ(Condition(), TWCC_CHECKDEVICEONLINE) << "a failure never reads as success";
    TW_IDENTITY kept{};
    tpm::GetAppIdentity(kept);
    // The host's identity is kept although the open failed.
    EXPECT_STREQ(kept.ProductName, "Some Host");
    EXPECT_EQ(source.Id, 0u) << "the identity is written only when the source opens";
}

TEST_F(TpmTest, ClosingNeedsAnOpenSourceAndForgetsTheHost) {
    // With nothing open the request fails with TWCC_OPERATIONERROR, not with the sequence error
    // that a second open gets.
    EXPECT_EQ(Send(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);

    OpenAs("Orvik", "Tools", "Quelmora Toolbox");
    tpm::SetState(eTwainState_Opened);
    EXPECT_EQ(Send(DG_CONTROL, DAT_IDENTITY, MSG_CLOSEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_Loaded);
    TW_IDENTITY kept{};
    // Answers that depend on the host must not carry over to the next one, so its names are empty
    // after closing.
    tpm::GetAppIdentity(kept);
    EXPECT_STREQ(kept.Manufacturer, "");

    EXPECT_EQ(Send(DG_CONTROL, DAT_IDENTITY, MSG_GET, &kept), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
}

// Needs no fixture: the function turns an error number into a condition without an open source.
TEST(TpmOpenFailure, NoScannerAnsweringIsToldApartFromOtherFailures) {
    // Three numbers have conditions of their own and the others tried become TWCC_OPERATIONERROR.
    // The match is on the exact number: 150 is an operation error although 155 is not.
    const struct {
        short error;
        TW_UINT16 condition;
    } cases[] = {
        {1, TWCC_CHECKDEVICEONLINE},   // the driver found no scanner
        {155, TWCC_CHECKDEVICEONLINE}, // the scanner is gone, or no driver answers
        {188, TWCC_MAXCONNECTIONS},    // another program holds the scanner
        {-43, TWCC_OPERATIONERROR},    // a data file or the plug-in is missing
        {-108, TWCC_OPERATIONERROR},   {150, TWCC_OPERATIONERROR}, {-1, TWCC_OPERATIONERROR},
    };
    for (const auto& c : cases)
        EXPECT_EQ(tpm::OpenFailureCondition(c.error), c.condition) << c.error;
}
