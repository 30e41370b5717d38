// The user-interface and event triplets over a controller with a stand-in device.
#include "ControllerFixture.h"

#include "core/runtime/CMessageSender.h"
#include "core/twain/tpm.h"
#include "support/TwainTestHost.h"

#include <cstring>
#include <gtest/gtest.h>

namespace {

using namespace fv::test;

class UserInterfaceTriplets : public ControllerFixture {
protected:
    void SetUp() override {
        ControllerFixture::SetUp();
        TW_IDENTITY identity{};
        identity.Id = 42;
        tpm::Open(identity);
        HostIs("Test Host");
    }
    void TearDown() override {
        ControllerFixture::TearDown();
        tpm::Close();
    }

    TW_UINT16 Send(TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return tpm::Dispatch(&host_, DG_CONTROL, DAT, MSG, data);
    }
    TW_UINT16 Condition() {
        TW_STATUS status{};
        EXPECT_EQ(Send(DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // The host the host table sees: the source keeps the identity of the host that opens it,
    // whether or not it opens; the store and the controller are made again afterwards.
    void HostIs(const char* product, const char* manufacturer = "Test Maker") {
        host_ = TW_IDENTITY{};
        std::strncpy(host_.ProductName, product, sizeof host_.ProductName - 1);
        std::strncpy(host_.Manufacturer, manufacturer, sizeof host_.Manufacturer - 1);
        tpm::SetState(eTwainState_Loaded);
        TW_IDENTITY source{};
        Send(DAT_IDENTITY, MSG_OPENDS, &source);
        iop_ = nullptr;
        caps_ = new CCapMgr;
        caps_->MakeCapability(sCapDesc, sNumOfCapDesc);
        Iop();
        tpm::SetState(eTwainState_Opened);
        Condition();
    }
    std::vector<TW_UINT16> Callbacks() const {
        std::vector<TW_UINT16> messages;
        for (const auto& call : link_.Calls())
            messages.push_back(call.MSG);
        return messages;
    }

    ScopedManagerLink link_;
    TW_IDENTITY host_{};
};

TEST_F(UserInterfaceTriplets, EveryTripletChecksTheState) {
    struct Case {
        TW_UINT16 MSG;
        TW_UINT16 DAT;
        ETwainState state;
    };
    const Case cases[] = {
        {MSG_ENABLEDS, DAT_USERINTERFACE, eTwainState_Loaded},
        {MSG_ENABLEDS, DAT_USERINTERFACE, eTwainState_Enabled},
        {MSG_ENABLEDS, DAT_USERINTERFACE, eTwainState_XferReady},
        {MSG_ENABLEDSUIONLY, DAT_USERINTERFACE, eTwainState_Loaded},
        {MSG_ENABLEDSUIONLY, DAT_USERINTERFACE, eTwainState_Transferring},
        {MSG_ENABLEDSUIONLY, DAT_USERINTERFACE, eTwainState_Cancelled},
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_Loaded},
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_Opened},
        // With an image pending the host ends or drops it first.
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_XferReady},
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_Transferring},
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_Cancelled},
        {MSG_DISABLEDS, DAT_USERINTERFACE, eTwainState_Failed},
        {MSG_PROCESSEVENT, DAT_EVENT, eTwainState_Loaded},
        {MSG_PROCESSEVENT, DAT_EVENT, eTwainState_Opened},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "MSG " << c.MSG << " in state " << c.state);
        tpm::SetState(c.state);
        TW_USERINTERFACE ui{0, 0, nullptr};
        TW_EVENT event{};
        void* data = c.DAT == DAT_EVENT ? static_cast<void*>(&event) : static_cast<void*>(&ui);
        EXPECT_EQ(Send(c.DAT, c.MSG, data), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        EXPECT_EQ(tpm::GetState(), c.state);
    }
    EXPECT_FALSE(CMessageSender::HasCurrentSender()) << "nothing was enabled";
    EXPECT_TRUE(link_.Calls().empty());
}

// Without the window the image is announced at once, and nothing else: a request to close
// would take the announcement's place with a host that keeps the last message only.
TEST_F(UserInterfaceTriplets, WithoutUserInterfaceTheHostGetsItsImageAndNoCloseRequest) {
    for (const char* product : {"Test Host", "Quelmora Toolbox"}) {
        SCOPED_TRACE(product);
        const bool toolbox = std::strcmp(product, "Quelmora Toolbox") == 0;
        HostIs(product, toolbox ? "Orvik" : "Test Maker");
        const size_t before = link_.Calls().size();
        TW_USERINTERFACE ui{0, 1, nullptr};
        ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
        EXPECT_EQ(ui.ModalUI, 0);
        EXPECT_TRUE(tpm::IsUiLess());
        EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
        EXPECT_EQ(iopcaps::GetXferCount(), 1);
        EXPECT_TRUE(iopcaps::IsUIOff());
        EXPECT_TRUE(CMessageSender::HasCurrentSender()) << "the controller is enabled";
        // The message waits for the source's idle work, after the enabling has returned.
        EXPECT_EQ(Callbacks().size(), before) << "sent from inside the enabling";
        tpm::Idle();
        const std::vector<TW_UINT16> all = Callbacks();
        const std::vector<TW_UINT16> sent(all.begin() + long(before), all.end());
        EXPECT_EQ(sent, std::vector<TW_UINT16>{MSG_XFERREADY});

        // Disabling waits for the pending image to be dropped, then tears down what enabling
        // built.
        ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_SEQERROR);
        EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
        TW_PENDINGXFERS pending{};
        ASSERT_EQ(Send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
        ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
        EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
        EXPECT_FALSE(CMessageSender::HasCurrentSender());
        EXPECT_EQ(Iop().GetMultiMode(), nullptr);
    }
}

TEST_F(UserInterfaceTriplets, EnablingThatNeedsAWindowIsRefusedWithoutADisplay) {
    // Nobody could see the window: the host is refused at once instead of waiting for it. The
    // triplet is one the source serves (no TWCC_BADPROTOCOL): the operation failed, and the
    // source has told the user why on standard error.
    fv::test::ScopedEnv noDisplay("DISPLAY", std::nullopt);
    TW_USERINTERFACE ui{1, 1, nullptr};
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened) << "the host may close the source";
    EXPECT_FALSE(CMessageSender::HasCurrentSender());

    // The film scan without a user interface runs in the reduced film window, where a person
    // chooses the frames: without a display it is refused too.
    CCapMgr::SetCapValue(ICAP_LIGHTPATH, TWLP_TRANSMISSIVE, TWTY_UINT16);
    CCapMgr::SetCapValue(kCapFilmMode, kFilmModeChosenFrames, TWTY_UINT16);
    ui.ShowUI = 0;
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_TRUE(link_.Calls().empty());

    tpm::SetState(eTwainState_XferReady);
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDSUIONLY, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_XferReady) << "a pending transfer is left alone";
}

// A host that enabled the source without its window (a command-line scan) watches a terminal:
// the host table keeps the alerts off the screen for as long as it is enabled so.
TEST_F(UserInterfaceTriplets, AHostWithoutTheWindowGetsItsAlertsSilenced) {
    HostIs("fvscan", "Orvik");
    EXPECT_FALSE(tpm::IsPermitted(eAsk_SilentAlerts, nullptr)) << "opened, not enabled";
    TW_USERINTERFACE ui{0, 0, nullptr};
    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_TRUE(tpm::IsPermitted(eAsk_SilentAlerts, nullptr));
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    EXPECT_FALSE(tpm::IsPermitted(eAsk_SilentAlerts, nullptr));
}

// A failed enable undoes what it built and leaves the source opened, ready to be enabled again
// or closed.
TEST_F(UserInterfaceTriplets, AFailedEnableLeavesTheSourceOpened) {
    Iop().scanner.initError = 9;
    TW_USERINTERFACE ui{0, 0, nullptr};
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_OPERATIONERROR);
    EXPECT_EQ(tpm::GetState(), eTwainState_Opened);
    EXPECT_FALSE(CMessageSender::HasCurrentSender()) << "the controller was disabled again";
    EXPECT_TRUE(link_.Calls().empty());
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    Iop().scanner.initError = 0;
    EXPECT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    EXPECT_EQ(tpm::GetState(), eTwainState_XferReady);
}

TEST_F(UserInterfaceTriplets, SettingsAreSavedUnlessTheLastWordWasTheCloseRequest) {
    TW_USERINTERFACE ui{0, 0, nullptr};
    TW_PENDINGXFERS pending{};
    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(Send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    tpm::NotifyHandler('CLOS', nullptr);
    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(Iop().saves, 0) << "closed on the source's own request";

    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_ENABLEDS, &ui), TWRC_SUCCESS);
    ASSERT_EQ(Send(DAT_PENDINGXFERS, MSG_RESET, &pending), TWRC_SUCCESS);
    tpm::NotifyHandler('CLOS', nullptr);
    EventRecord record{};
    record.what = keyDown;
    record.message = 'a';
    TW_EVENT event{&record, MSG_XFERREADY};
    EXPECT_EQ(Send(DAT_EVENT, MSG_PROCESSEVENT, &event), TWRC_DSEVENT);
    EXPECT_EQ(event.TWMessage, MSG_NULL);
    ASSERT_EQ(Send(DAT_USERINTERFACE, MSG_DISABLEDS, nullptr), TWRC_SUCCESS);
    EXPECT_EQ(Iop().saves, 1);
}

TEST_F(UserInterfaceTriplets, ProcessEventAnswersWhetherTheEventIsTheSources) {
    tpm::SetState(eTwainState_Enabled);
    TW_EVENT none{nullptr, MSG_CLOSEDSREQ};
    EXPECT_EQ(Send(DAT_EVENT, MSG_PROCESSEVENT, &none), TWRC_NOTDSEVENT);
    EXPECT_EQ(none.TWMessage, MSG_NULL);
    EventRecord disk{};
    disk.what = diskEvt;
    TW_EVENT host{&disk, 0};
    EXPECT_EQ(Send(DAT_EVENT, MSG_PROCESSEVENT, &host), TWRC_NOTDSEVENT);
    EXPECT_EQ(Send(DAT_EVENT, MSG_PROCESSEVENT, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
}

} // namespace
