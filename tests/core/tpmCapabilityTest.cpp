/*
 * Sends capability requests through the source's triplet entry and checks the return code, the
 * condition code, the container that comes back and the value left in the store. The fixture lets
 * the base set up first, builds a store from sCapDesc and only then puts the source in the opened
 * state. Requests go through Get and Set, and after a refusal Condition() tells why. Results are
 * also read past the triplets, through the static functions of CCapMgr. Tests that need other
 * rows, another host or no store at all replace or drop store_ themselves.
 */
#include "core/twain/CCapMgr.h"
#include "core/twain/CapDescTable.h"

#include "TpmTestSupport.h"

#include <stdexcept>
#include <vector>

using fv::test::GetCapability;
using fv::test::SetCapability;
using fv::test::TwContainer;

namespace {

// An open source whose capability store the test built from the descriptor table.
class CapabilityTripletTest : public TpmTest {
protected:
    // The opened state is set last, once there is a store to answer. Sets and resets rely on it:
    // in the enabled state they are refused with TWCC_SEQERROR.
    void SetUp() override {
        TpmTest::SetUp();
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
        tpm::SetState(eTwainState_Opened);
    }
    // Undoes SetUp in reverse, so the store is gone before the base tears down what it was built
    // on.
    void TearDown() override {
        store_.reset();
        TpmTest::TearDown();
    }

    // The message is a parameter because the gets, MSG_QUERYSUPPORT and MSG_RESET all answer by
    // filling a container.
    TW_UINT16 Get(TW_UINT16 msg, TW_UINT16 id, TwContainer& out) {
        return GetCapability(Sender(), link_.Memory(), msg, id, out);
    }
    TW_UINT16 Set(TW_UINT16 id, const TwContainer& in) {
        return SetCapability(Sender(), link_.Memory(), id, in);
    }

    // Held by pointer so that a test can drop the store or build another one in mid-test.
    std::unique_ptr<CCapMgr> store_;
};

} // namespace

TEST_F(CapabilityTripletTest, EveryCapabilityAnswersInItsContainer) {
    // The objects alone: what the handlers add is tested with the handlers.
    std::vector<SMakeCapParam> rows(sCapDesc, sCapDesc + sNumOfCapDesc);
    // The rows are copies, so clearing the handlers leaves sCapDesc untouched. The loop below can
    // still take its expectations from the table, which differs from the copies in the handler
    // alone.
    for (SMakeCapParam& row : rows)
        row.handler = nullptr;
    // Dropped first because the assignment by itself would construct the new store while the old
    // one still exists.
    store_.reset();
    store_ = std::make_unique<CCapMgr>();
    store_->MakeCapability(rows.data(), uint32_t(rows.size()));
    for (uint32_t row = 0; row < sNumOfCapDesc; ++row) {
        const SMakeCapParam& desc = sCapDesc[row];
        const TW_UINT16 id = TW_UINT16(desc.capID);
        // The row is counted from 1 and the id is in hex, so a failure in the first row reads "row
        // 1".
        SCOPED_TRACE(testing::Message() << "row " << row + 1 << " id " << std::hex << id);
        TwContainer all;
        ASSERT_EQ(Get(MSG_GET, id, all), TWRC_SUCCESS);
        EXPECT_EQ(all.conType, desc.containerType);
        EXPECT_EQ(all.ItemType(), desc.itemType);

        // Never a success without a container: a list is its own current and default value.
        for (TW_UINT16 msg : {MSG_GETCURRENT, MSG_GETDEFAULT}) {
            TwContainer one;
            ASSERT_EQ(Get(msg, id, one), TWRC_SUCCESS);
            ASSERT_FALSE(one.bytes.empty());
            EXPECT_EQ(one.conType, desc.containerType == TWON_ARRAY ? TW_UINT16(TWON_ARRAY)
                                                                    : TW_UINT16(TWON_ONEVALUE));
            EXPECT_EQ(one.ItemType(), desc.itemType);
        }
        TwContainer query;
        ASSERT_EQ(Get(MSG_QUERYSUPPORT, id, query), TWRC_SUCCESS);
        EXPECT_EQ(query.conType, TWON_ONEVALUE);
        EXPECT_EQ(query.ItemType(), TWTY_INT32);
        // The answer is a sum of the TWQC bits: get 1, set 2, get default 4, get current 8, reset
        // 16. All five make 0x1F; a read-only capability lacks set and reset, which leaves 1 + 4 +
        // 8 = 0x0D.
        EXPECT_EQ(query.Item(), desc.readOnly ? 0x0Du : 0x1Fu) << "get, set, defaults, reset";
        // A reset answers the capability as a get does; a read-only one is not reset.
        TwContainer reset;
        if (desc.readOnly) {
            EXPECT_EQ(Get(MSG_RESET, id, reset), TWRC_FAILURE);
            EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
        } else {
            ASSERT_EQ(Get(MSG_RESET, id, reset), TWRC_SUCCESS);
            EXPECT_EQ(reset.conType, desc.containerType);
        }

        // The capability takes back what it answered, read-only or not.
        EXPECT_EQ(Set(id, all), TWRC_SUCCESS);
        EXPECT_EQ(CCapMgr::GetAppSettingFlag(id), 1);

        // Only the container type changes, to one the row must not accept. An enumeration cannot
        // be tested with a single value, since that is a valid way to choose its current item, as
        // the ICAP_UNITS sets below do; it gets an array instead.
        TwContainer refused = all;
        refused.conType = desc.containerType == TWON_ARRAY   ? TW_UINT16(TWON_ONEVALUE)
                          : desc.containerType == TWON_RANGE ? TW_UINT16(TWON_ENUMERATION)
                                                             : TW_UINT16(TWON_ARRAY);
        EXPECT_EQ(Set(id, refused), TWRC_FAILURE);
        EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
    }
}

TEST_F(CapabilityTripletTest, SupportedAndExtendedCapabilityLists) {
    TwContainer supported;
    ASSERT_EQ(Get(MSG_GET, CAP_SUPPORTEDCAPS, supported), TWRC_SUCCESS);
    EXPECT_EQ(supported.conType, TWON_ARRAY);
    EXPECT_EQ(supported.ItemType(), TWTY_UINT16);
    // The list the source was given, less the five it has no capability for, and with the
    // light path and the two lists of what it answers, which it has and the list leaves out:
    // every one answers.
    std::vector<uint32_t> expected;
    // Reads the first 67 entries, so the list must hold at least that many. The order is kept,
    // because the comparison below is item by item.
    for (uint32_t i = 0; i < 67; ++i)
        if (sSuppotedCapsList[i] != CAP_AUTOFEED && sSuppotedCapsList[i] != CAP_CLEARPAGE &&
            sSuppotedCapsList[i] != CAP_FEEDPAGE && sSuppotedCapsList[i] != CAP_REWINDPAGE &&
            sSuppotedCapsList[i] != CAP_DUPLEXENABLED)
            expected.push_back(sSuppotedCapsList[i]);
    // These three must come last and in this order, or the comparison fails although the same ids
    // are present.
    expected.push_back(ICAP_LIGHTPATH);
    expected.push_back(CAP_SUPPORTEDDATS);
    expected.push_back(CAP_ENABLEDSUIONLY);
    EXPECT_EQ(supported.Items(2), expected);
    for (uint32_t id : expected)
        EXPECT_NE(CCapMgr::GetCapability(id, false), nullptr) << std::hex << id;

    TwContainer extended;
    ASSERT_EQ(Get(MSG_GET, CAP_EXTENDEDCAPS, extended), TWRC_SUCCESS);
    EXPECT_EQ(extended.NumItems(), 0u);
    // An empty array is its header alone: 2 bytes of item type and 4 bytes of item count.
    EXPECT_EQ(extended.bytes.size(), 6u);

    // Container and item type are those the get answered, so the refusal is not about the form of
    // the request.
    EXPECT_EQ(Set(CAP_SUPPORTEDCAPS, TwContainer::Array(TWTY_UINT16, 2, {CAP_AUTOFEED})),
              TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPBADOPERATION);
    ASSERT_EQ(Get(MSG_GET, CAP_SUPPORTEDCAPS, supported), TWRC_SUCCESS);
    EXPECT_EQ(supported.NumItems(), expected.size()) << "the list stays the source's own";

    TwContainer none;
    EXPECT_EQ(Get(MSG_GET, CAP_AUTOFEED, none), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_CAPUNSUPPORTED);

    // CurrentIndex and DefaultIndex are positions in the item list, not values. A position past
    // the end makes at() throw, which fails the test.
    TwContainer sizes;
    ASSERT_EQ(Get(MSG_GET, ICAP_SUPPORTEDSIZES, sizes), TWRC_SUCCESS);
    // The whole glass at opening: no standard size, current and default alike.
    EXPECT_EQ(sizes.Items(2).at(sizes.CurrentIndex()), uint32_t(TWSS_NONE));
    EXPECT_EQ(sizes.Items(2).at(sizes.DefaultIndex()), uint32_t(TWSS_NONE));
}

// A reset makes the default the current value again and forgets that the host set it; a reset
// of everything does so for every capability a host may change.
TEST_F(CapabilityTripletTest, ResetMakesTheDefaultCurrentAndResetAllDoesSoEverywhere) {
    // Pixels is not the default, so the reset has something to undo; inches must come back.
    ASSERT_EQ(Set(ICAP_UNITS, TwContainer::OneValue(TWTY_UINT16, TWUN_PIXELS)), TWRC_SUCCESS);
    TwContainer reset;
    ASSERT_EQ(Get(MSG_RESET, ICAP_UNITS, reset), TWRC_SUCCESS);
    EXPECT_EQ(reset.conType, TWON_ENUMERATION);
    EXPECT_EQ(reset.CurrentIndex(), reset.DefaultIndex());
    TwContainer current;
    ASSERT_EQ(Get(MSG_GETCURRENT, ICAP_UNITS, current), TWRC_SUCCESS);
    EXPECT_EQ(current.Item(), uint32_t(TWUN_INCHES));
    EXPECT_EQ(CCapMgr::GetAppSettingFlag(ICAP_UNITS), 0);

    // Each set moves a capability away from the value expected after the reset: inches, 0 and 1.
    ASSERT_EQ(Set(ICAP_UNITS, TwContainer::OneValue(TWTY_UINT16, TWUN_PIXELS)), TWRC_SUCCESS);
    ASSERT_EQ(Set(ICAP_BRIGHTNESS, TwContainer::OneValue(TWTY_FIX32, 0x00000064)), TWRC_SUCCESS);
    ASSERT_EQ(Set(CAP_INDICATORS, TwContainer::OneValue(TWTY_BOOL, 0)), TWRC_SUCCESS);
    // Left zeroed, since a reset of everything names no capability.
    TW_CAPABILITY all{};
    ASSERT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all), TWRC_SUCCESS);
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_UNITS, TWTY_UINT16), uint32_t(TWUN_INCHES));
    EXPECT_EQ(CCapMgr::GetCapValue(ICAP_BRIGHTNESS, -1), 0u);
    EXPECT_EQ(CCapMgr::GetCapValue(CAP_INDICATORS, -1), 1u);
    // Only in state 4, as every change.
    tpm::SetState(eTwainState_Enabled);
    EXPECT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_RESETALL, &all), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

TEST_F(CapabilityTripletTest, ResetAndSetNeedStateFourExceptForOneHost) {
    tpm::SetState(eTwainState_Enabled);
    TwContainer out;
    EXPECT_EQ(Get(MSG_RESET, ICAP_UNITS, out), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Set(ICAP_PIXELFLAVOR, TwContainer::OneValue(TWTY_UINT16, 1)), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
    EXPECT_EQ(Get(MSG_GET, ICAP_UNITS, out), TWRC_SUCCESS) << "gets need no state";

    store_.reset();
    OpenAs("Microsoft Corporation", "Imaging", "Scanner Wizard");
    store_ = std::make_unique<CCapMgr>();
    store_->MakeCapability(sCapDesc, sNumOfCapDesc);
    tpm::SetState(eTwainState_Enabled);
    // The exemption covers single capabilities: the pixel flavor refused above now passes in the
    // same state, while the bit depth is still refused.
    EXPECT_EQ(Set(ICAP_PIXELFLAVOR, TwContainer::OneValue(TWTY_UINT16, 1)), TWRC_SUCCESS);
    EXPECT_EQ(Set(ICAP_BITDEPTH, TwContainer::OneValue(TWTY_UINT16, 8)), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR);
}

TEST_F(CapabilityTripletTest, BadRequestsAreRefusedWithTheirCondition) {
    EXPECT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_GET, nullptr), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);

    // Capability and container type are filled in and the container handle stays null, so the
    // missing container is what gets refused.
    TW_CAPABILITY missing{};
    missing.Cap = ICAP_UNITS;
    missing.ConType = TWON_ONEVALUE;
    EXPECT_EQ(Send(DG_CONTROL, DAT_CAPABILITY, MSG_SET, &missing), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_LOWMEMORY);

    EXPECT_EQ(Set(0x8001, TwContainer::OneValue(TWTY_UINT32, 4)), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BADVALUE);

    // The state is still opened here, so the sequence error comes from the missing store.
    store_.reset();
    TwContainer out;
    EXPECT_EQ(Get(MSG_GET, ICAP_UNITS, out), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_SEQERROR) << "no store: the source is not open";
}

TEST_F(CapabilityTripletTest, AForeignExceptionBecomesAFailureOfTheSource) {
    const uint32_t value = 0;
    const SMakeCapParam row = {0x9000,
                               TWON_ONEVALUE,
                               TWTY_UINT16,
                               &value,
                               0,
                               [](EMsg, TW_CAPABILITY*, CCapability*) -> bool {
                                   // Thrown while the get is being served. It must not reach the
                                   // caller of the triplet, who sees a plain failure with
                                   // TWCC_BUMMER.
                                   throw std::runtime_error("handler failed");
                               }};
    store_ = std::make_unique<CCapMgr>();
    store_->MakeCapability(&row, 1);
    TwContainer out;
    EXPECT_EQ(Get(MSG_GET, 0x9000, out), TWRC_FAILURE);
    EXPECT_EQ(Condition(), TWCC_BUMMER);
}
