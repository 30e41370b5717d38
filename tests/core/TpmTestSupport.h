// A loaded data source for tests of the TWAIN entry: tpm opened with a source identity, triplets
// sent straight to tpm::Dispatch, host memory of known size, and the callbacks recorded.
#pragma once

#include "core/twain/tpm.h"

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "support/TwainTestHost.h"

#include <gtest/gtest.h>

#include <cstring>

class TpmTest : public ::testing::Test {
protected:
    void SetUp() override {
        TW_IDENTITY identity{};
        identity.Id = 42;
        std::strcpy(identity.ProductName, "Quelmora 7100K");
        tpm::Open(identity);
        Condition();
    }
    void TearDown() override {
        tpm::Close();
        for (TW_UINT16 msg : {0x8001, 0x8002, 0x8003})
            Send(DG_CONTROL, 0x8001, msg, nullptr);
    }

    TW_UINT16 Send(TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
        return tpm::Dispatch(&host_, DG, DAT, MSG, data);
    }
    fv::test::TripletSender Sender() {
        return [this](TW_UINT32 DG, TW_UINT16 DAT, TW_UINT16 MSG, TW_MEMREF data) {
            return Send(DG, DAT, MSG, data);
        };
    }
    // DAT_STATUS: the condition kept, which the triplet clears.
    TW_UINT16 Condition() {
        TW_STATUS status{};
        EXPECT_EQ(Send(DG_CONTROL, DAT_STATUS, MSG_GET, &status), TWRC_SUCCESS);
        return status.ConditionCode;
    }
    // Makes the host's identity the one the host table sees: MSG_OPENDS keeps it even when the
    // source cannot open.
    void OpenAs(const char* manufacturer, const char* family, const char* product) {
        host_ = TW_IDENTITY{};
        std::strncpy(host_.Manufacturer, manufacturer, sizeof host_.Manufacturer - 1);
        std::strncpy(host_.ProductFamily, family, sizeof host_.ProductFamily - 1);
        std::strncpy(host_.ProductName, product, sizeof host_.ProductName - 1);
        tpm::SetState(eTwainState_Loaded);
        TW_IDENTITY source{};
        // No scanner answers, so the source keeps the host's identity and stays loaded.
        fv::test::ScopedEnv backend("FV_USB_BACKEND", "emulator");
        fv::emulator::EmulatorBus::Instance().Unplug();
        Send(DG_CONTROL, DAT_IDENTITY, MSG_OPENDS, &source);
        fv::emulator::EmulatorBus::Instance().Plug();
    }

    fv::test::ScopedManagerLink link_;
    TW_IDENTITY host_{};
};
