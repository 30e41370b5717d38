/*
 * Exercises capabilities whose answer depends on the scanner by setting and reading them through
 * the store and comparing return code and condition. A DeviceActionIop on the stack becomes the
 * controller the handlers reach, so tests create it only after checking the offline answer. It
 * records each action id and returns a result the test can change between calls. After a refusal
 * the tests read the state back, to show that it was left alone.
 */
#include "core/controller/CIop.h"
#include "core/twain/CapHandlers.h"
#include "core/twain/ScanArea.h"

#include "CapHandlersTestSupport.h"
#include "pipeline/device/SScanParam.h"

#include <vector>

using namespace fv::test;

namespace {

// A controller whose device actions answer as the test says and are recorded.
class DeviceActionIop : public CIop {
public:
    short DoUIOffDeviceProcessing(uint16_t id, void* value) override {
        calls.push_back(id);
        // The mode is written whatever the result is, so a failed speed query can be told only by
        // the return code.
        if (id == kCapHighSpeedIf && value)
            *static_cast<EInterfaceMode*>(value) = mode;
        return result;
    }
    std::vector<unsigned short> calls;
    short result = 0;
    EInterfaceMode mode = kInterfaceUSB11;
};

using DeviceHandlersTest = CapStoreTest;

TEST_F(DeviceHandlersTest, TheFeederCanOnlyBeLeftOff) {
    // A container the capability does not take is a failure, never a success to check.
    const Outcome kBadContainer{TWRC_FAILURE, TWCC_CAPBADOPERATION};
    struct Case {
        const char* what;
        TwContainer container;
        Outcome outcome;
    };
    // The third case has a zero low half, so reading 16 bits would take it for off. For
    // enumerations the current index picks the value: in {0, 1} index 1 is on, while index 3 of a
    // single item picks nothing.
    const Case cases[] = {
        {"off", TwContainer::OneValue(TWTY_BOOL, 0), kSucceeds},
        {"on", TwContainer::OneValue(TWTY_BOOL, 1), kBadValue},
        {"on in the slot's high half", TwContainer::OneValue(TWTY_BOOL, 0x00010000), kBadValue},
        {"enumeration at off", TwContainer::Enumeration(TWTY_BOOL, 2, {0, 1}, 0, 0), kSucceeds},
        {"enumeration at on", TwContainer::Enumeration(TWTY_BOOL, 2, {0, 1}, 1, 0), kBadValue},
        {"enumeration beyond its items", TwContainer::Enumeration(TWTY_BOOL, 2, {0}, 3, 0),
         kBadValue},
        {"array", TwContainer::Array(TWTY_BOOL, 2, {0}), kBadContainer},
        {"range", TwContainer::Range(TWTY_BOOL, 0, 1, 1, 0, 0), kBadContainer},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Set(CAP_FEEDERENABLED, c.container), c.outcome);
        EXPECT_EQ(Value(CAP_FEEDERENABLED), 0u);
    }
}

TEST_F(DeviceHandlersTest, CalibrateNowRunsTheControllersDeviceAction) {
    // No controller: the device is not there.
    EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 1), kDeviceOffline);
    EXPECT_EQ(Value(kCapDoCalibration), 0u);

    DeviceActionIop iop;
    EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 0), kSucceeds);
    EXPECT_TRUE(iop.calls.empty());
    EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 1), kSucceeds);
    EXPECT_EQ(iop.calls, std::vector<unsigned short>{kCapDoCalibration});
    // With 0 requested last, the 0 read at the end shows that the failed request did not store its
    // 1.
    EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 0), kSucceeds);
    iop.result = 9;
    EXPECT_EQ(SetOne(kCapDoCalibration, TWTY_BOOL, 1), kDeviceOffline);
    EXPECT_EQ(Value(kCapDoCalibration), 0u);
}

TEST_F(DeviceHandlersTest, InterfaceSpeedIsAskedOfTheDevice) {
    EXPECT_EQ(GetOutcome(kCapHighSpeedIf), kDeviceOffline);
    DeviceActionIop iop;
    iop.mode = kInterfaceUSB20;
    EXPECT_EQ(Get(kCapHighSpeedIf).Item() & 0xFFFF, 1u);
    iop.mode = kInterfaceUSB11;
    EXPECT_EQ(Get(kCapHighSpeedIf).Item() & 0xFFFF, 0u);
    iop.result = -1;
    EXPECT_EQ(GetOutcome(kCapHighSpeedIf), kDeviceOffline);
}

TEST_F(DeviceHandlersTest, FilmNeedsTheAdapter) {
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Whole(300)), kSucceeds);
    TRect<double> small(1, 2, 3, 4);
    // An area unlike the full glass makes a change by the refused request visible.
    SetOutputArea(small);
    // No adapter answers here: the light path stays reflective and the area as it was.
    EXPECT_EQ(SetOne(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_TRANSMISSIVE), kBadValue);
    EXPECT_EQ(Value(ICAP_LIGHTPATH), uint32_t(TWLP_REFLECTIVE));
    TRect<double> area;
    GetOutputArea(area);
    EXPECT_EQ(area.right, 3);
    EXPECT_EQ(SetOne(ICAP_LIGHTPATH, TWTY_UINT16, TWLP_REFLECTIVE), kSucceeds);
    GetOutputArea(area);
    // Accepting the reflective path replaces the small area with the full glass: 2552 pixels
    // across at 300 dpi. Only the horizontal resolution was set, and 877 rows are a quarter of the
    // 3508 at 300 dpi, which is 75 dpi.
    EXPECT_EQ(area.right, 2552);
    EXPECT_EQ(area.bottom, 877);
}

} // namespace
