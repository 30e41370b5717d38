#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"
#include "core/twain/CapHandlers.h"
#include "core/twain/ScanArea.h"

#include "TpmTestSupport.h"

#include <cstring>
#include <memory>

using fv::test::GetCapability;
using fv::test::SetCapability;
using fv::test::TwContainer;

namespace {

// A host on the capability triplets of an open source.
class HandlerTripletTest : public TpmTest {
protected:
    void SetUp() override {
        TpmTest::SetUp();
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
        tpm::SetState(eTwainState_Opened);
    }
    void TearDown() override {
        store_.reset();
        TpmTest::TearDown();
    }
    TW_UINT16 Get(TW_UINT16 id, TwContainer& out) {
        return GetCapability(Sender(), link_.Memory(), MSG_GET, id, out);
    }
    TW_UINT16 Set(TW_UINT16 id, const TwContainer& in) {
        return SetCapability(Sender(), link_.Memory(), id, in);
    }
    TW_UINT16 SetOne(TW_UINT16 id, TW_UINT16 type, uint32_t slot) {
        return Set(id, TwContainer::OneValue(type, slot));
    }

    std::unique_ptr<CCapMgr> store_;
};

TEST_F(HandlerTripletTest, AHostSetsUpAScanThroughTheTriplets) {
    // 300 dpi both ways: the whole flatbed, 2552 x 3508 pixels.
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, 300), TWRC_SUCCESS);
    TwContainer width;
    ASSERT_EQ(Get(ICAP_PHYSICALWIDTH, width), TWRC_SUCCESS);
    EXPECT_EQ(width.Item() & 0xFFFF, 8u); // 8.5067 inches
    EXPECT_NEAR((width.Item() >> 16) / 65536.0, 2552 / 300.0 - 8, 1.0 / 65536);

    // Black and white: one bit, and the colour setting kept aside.
    CCapMgr::SetCapValue(kCapColorSetting, 2, -1);
    ASSERT_EQ(SetOne(ICAP_PIXELTYPE, TWTY_UINT16, TWPT_BW), TWRC_SUCCESS);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BITDEPTH, -1), 1u);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapColorMode, -1), 0u);
    EXPECT_EQ(CCapMgr::GetCapValue(kCapSavedColorSetting, -1), 2u);
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_PIXELTYPE), 1);

    // An 8 x 11 inch frame; one 80 inches wide is cut to the glass (2552 pixels) and says so;
    // one wholly off the glass is refused with its condition.
    const TW_FRAME frame{{0, 0}, {0, 0}, {8, 0}, {11, 0}};
    ASSERT_EQ(Set(ICAP_FRAMES, TwContainer::OneValueBytes(TWTY_FRAME, &frame, sizeof frame)),
              TWRC_SUCCESS);
    TRect<double> area;
    GetOutputArea(area);
    EXPECT_EQ(area.bottom, 3300);
    EXPECT_EQ(area.right, 2400);
    const TW_FRAME wide{{0, 0}, {0, 0}, {80, 0}, {11, 0}};
    EXPECT_EQ(Set(ICAP_FRAMES, TwContainer::OneValueBytes(TWTY_FRAME, &wide, sizeof wide)),
              TWRC_CHECKSTATUS);
    GetOutputArea(area);
    EXPECT_EQ(area.right, 2552);
    const TW_FRAME off{{20, 0}, {0, 0}, {30, 0}, {11, 0}};
    EXPECT_EQ(Set(ICAP_FRAMES, TwContainer::OneValueBytes(TWTY_FRAME, &off, sizeof off)),
              TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);

    // No feeder, and no infrared dust removal on the flatbed.
    EXPECT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 1), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    EXPECT_EQ(SetOne(CAP_FEEDERENABLED, TWTY_BOOL, 0), TWRC_SUCCESS);
    EXPECT_EQ(SetOne(kCapDera1, TWTY_UINT16, 1), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);
    TwContainer dera;
    ASSERT_EQ(Get(kCapDera1, dera), TWRC_SUCCESS);
    EXPECT_EQ(dera.Items(2)[dera.CurrentIndex()], 0u);
}

} // namespace
