/*
 * Checks how one-value, extended, array, enumeration and range capabilities answer a host's TWAIN
 * containers and how they take them in. Most tests build a TwContainer, send it through the
 * fixture's Set, then read the state back through Get or the capability's own getters. Get and Set
 * wrap containers in a TW_CAPABILITY with the memory functions of link_, so a manager link must
 * exist while they run. Refusals are tested by result and condition code, often followed by a
 * check of what stayed unchanged. The last test does without the fixture, because it needs host
 * memory from the C allocator.
 */
#include "core/twain/CCapArray.h"
#include "core/twain/CCapEnum.h"
#include "core/twain/CCapOneValue.h"
#include "core/twain/CCapRange.h"
#include "core/twain/CapExtendedOneValue.h"

#include "TwExpect.h"
#include "support/TwainTestHost.h"
#include "twain/DSMEntryPoints.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <vector>

using fv::test::PutContainer;
using fv::test::ScopedManagerLink;
using fv::test::TakeContainer;
using fv::test::TwContainer;

namespace {

// Lets a braced byte list stand inside EXPECT_EQ: the call's parentheses keep the preprocessor
// from splitting the list at its commas.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> bytes) {
    return bytes;
}

// Skips the two bytes of ItemType and returns the four-byte item slot of a TW_ONEVALUE. The
// container must hold at least six bytes, or the iterators run past its end.
std::vector<uint8_t> SlotBytes(const TwContainer& c) {
    return {c.bytes.begin() + 2, c.bytes.begin() + 6};
}

// Takes the slot as raw bytes rather than a number, so that a test decides which half holds the
// value: {0, 0, 4, 0} puts a 16-bit 4 in the second half.
TwContainer OneValueOfBytes(TW_UINT16 type, std::initializer_list<uint8_t> slot) {
    const std::vector<uint8_t> bytes(slot);
    return TwContainer::OneValueBytes(type, bytes.data(), bytes.size());
}

// Runs capability operations with host containers of known size.
class CapabilityTest : public ::testing::Test {
protected:
    // Runs the operation through a member pointer. An operation that leaves no handle gives an
    // empty container, so the caller's check of conType or bytes fails instead of a null handle
    // being read.
    TwContainer Get(CCapability& c, void (CCapability::*op)(TW_CAPABILITY*)) {
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(c.GetCapID());
        (c.*op)(&cap);
        return cap.hContainer ? TakeContainer(cap, link_.Memory()) : TwContainer{};
    }
    // Passes the handle on without a null check, so it suits only a GetItem that is expected to
    // answer. A test whose handler skips the work must call GetItem itself.
    TwContainer Get(CCapability& c) {
        TW_CAPABILITY cap{};
        c.GetItem(&cap);
        return TakeContainer(cap, link_.Memory());
    }
    TwContainer GetCurrent(CCapability& c) { return Get(c, &CCapability::GetCurrentItem); }
    TwContainer GetDefault(CCapability& c) { return Get(c, &CCapability::GetDefaultItem); }

    // MSG_SET with the container; the container is freed whatever happens.
    void Set(CCapability& c, const TwContainer& in) {
        TW_CAPABILITY cap{};
        cap.Cap = TW_UINT16(c.GetCapID());
        PutContainer(cap, link_.Memory(), in);
        const DSM_MEMFREE memFree = link_.Memory().DSM_MemFree;
        // Takes the handle before SetItem runs, so that an exception thrown there still releases
        // it on unwinding. The handle stays the test's own: a SetItem that freed it would cause a
        // double free.
        std::unique_ptr<void, DSM_MEMFREE> owner(cap.hContainer, memFree);
        c.SetItem(&cap);
    }

    // gtest builds a new fixture for each test, so the link is made and taken down around each
    // one. CapabilityHostMemory relies on this when it asserts that no entry points are set.
    ScopedManagerLink link_;
};

} // namespace

// Covers the size table and the three CopyItem overloads: number to four-byte slot, slot bytes to
// number, and number to bare item storage. The containers in the later tests depend on these
// conversions.
TEST(CCapabilityItems, SizesAndCopies) {
    struct SizeCase {
        TW_UINT16 type;
        uint32_t size;
    };
    // A size of 0 is the answer for a type without a usable size, here TWTY_HANDLE and the unknown
    // 0x20. Code that multiplies by the size has to allow for it.
    const SizeCase sizes[] = {
        {TWTY_INT8, 1},   {TWTY_UINT16, 2},     {TWTY_BOOL, 2},          {TWTY_FIX32, 4},
        {TWTY_FRAME, 16}, {TWTY_STR32, 34},     {TWTY_STR255, 256},      {kTwTyFileSpec, 70},
        {kTwTyDouble, 8}, {kTwTyFourLongs, 16}, {kTwTyProfileInfo, 640}, {TWTY_HANDLE, 0},
        {0x20, 0}};
    for (const SizeCase& c : sizes)
        EXPECT_EQ(CCapability::GetCapSize(c.type), c.size) << c.type;

    struct FillCase {
        uint32_t value;
        TW_UINT16 type;
        uint32_t slot;
    };
    // The item in the slot's first bytes, the bytes it does not use zero.
    const FillCase fills[] = {{0x7F, TWTY_UINT8, 0x7F},
                              {0x1234, TWTY_UINT16, 0x1234},
                              {0xFFFFFFFE, TWTY_INT16, 0xFFFE},
                              {0x89ABCDEF, TWTY_FIX32, 0x89ABCDEF},
                              {5, TWTY_FRAME, 0xDEADBEEF}};
    for (const FillCase& c : fills) {
        // The fill pattern shows which bytes were written. 0x7F as UINT8 must leave 0x0000007F, so
        // the other three bytes are cleared, whereas a frame does not fit and leaves the slot as
        // it was.
        uint32_t slot = 0xDEADBEEF;
        CCapability::CopyItem(c.value, slot, c.type);
        EXPECT_EQ(slot, c.slot) << c.value;
    }

    // With merge set, a narrow item is found wherever the host put it in the slot: {0, 0, 0, 5}
    // read as UINT8 gives 5. Without it only the first item counts, and the same bytes give 0.
    struct ReadCase {
        std::vector<uint8_t> slot;
        TW_UINT16 type;
        bool merge;
        uint32_t value;
    };
    // Narrow items are sign-extended even for unsigned types, so 0x80 as UINT8 becomes 0xFFFFFF80.
    // A string type has no numeric value and sets the result to 0 rather than leaving the old one.
    const ReadCase reads[] = {
        {Bytes({3, 0, 0, 0}), TWTY_UINT16, true, 3},
        {Bytes({0, 0, 3, 0}), TWTY_UINT16, true, 3},
        {Bytes({0xFF, 0xFF, 0, 0}), TWTY_INT16, true, 0xFFFFFFFF},
        {Bytes({0, 0, 0, 5}), TWTY_UINT8, true, 5},
        {Bytes({0, 0, 0, 5}), TWTY_UINT8, false, 0},
        {Bytes({0x80, 0, 0, 0}), TWTY_UINT8, false, 0xFFFFFF80},
        {Bytes({1, 2, 3, 4}), TWTY_INT32, true, 0x04030201},
        {Bytes({1, 2, 3, 4}), TWTY_STR32, false, 0},
    };
    for (const ReadCase& c : reads) {
        uint32_t value = 0xDEADBEEF;
        CCapability::CopyItem(c.slot.data(), value, c.type, c.merge);
        EXPECT_EQ(value, c.value) << c.type << " merge " << c.merge;
    }

    // This overload writes just the item's own size, as needed for items packed in a list. 0x0102
    // as UINT16 stores 2 and 1 and leaves the next two bytes at 9, where a slot would have them
    // zeroed.
    uint8_t stored[4] = {9, 9, 9, 9};
    CCapability::CopyItem(0x0102, stored, TWTY_UINT16);
    EXPECT_EQ(Bytes({stored[0], stored[1], stored[2], stored[3]}), Bytes({2, 1, 9, 9}));
    // The value is cut to the type's width and then sign-extended: 0x1FF becomes 0xFF and so
    // 0xFFFFFFFF, while 0x17FFF becomes 0x7FFF, whose top bit is clear.
    EXPECT_EQ(CCapability::GetItemValue(0x1FF, TWTY_UINT8), 0xFFFFFFFFu);
    EXPECT_EQ(CCapability::GetItemValue(0x17FFF, TWTY_UINT16), 0x7FFFu);
    EXPECT_EQ(CCapability::GetItemValue(7, TWTY_FRAME), 0u);
}

TEST_F(CapabilityTest, OneValueFillsItsSlotAndTakesAValueFromEitherHalf) {
    CCapOneValue cap(0x8001, TWTY_UINT16, 1, false, nullptr);
    for (const TwContainer& c : {Get(cap), GetCurrent(cap), GetDefault(cap)}) {
        EXPECT_EQ(c.conType, TWON_ONEVALUE);
        EXPECT_EQ(c.ItemType(), TWTY_UINT16);
        EXPECT_EQ(SlotBytes(c), Bytes({1, 0, 0, 0}));
    }
    Set(cap, OneValueOfBytes(TWTY_UINT16, {3, 0, 0, 0}));
    EXPECT_EQ(cap.GetCurrentValue(), 3u);
    Set(cap, OneValueOfBytes(TWTY_UINT16, {0, 0, 4, 0}));
    EXPECT_EQ(cap.GetCurrentValue(), 4u);
    EXPECT_EQ(cap.GetApplicationSettingFlag(), 1);

    // A value of the host's wider type keeps its high bits.
    Set(cap, TwContainer::OneValue(TWTY_UINT32, 70000));
    // 70000 needs more than 16 bits. It survives because the capability takes over the host's type
    // along with the value instead of cutting it to its former UINT16.
    EXPECT_EQ(cap.GetCurrentValue(), 70000u);
    Set(cap, TwContainer::OneValue(TWTY_INT32, uint32_t(-5)));
    EXPECT_EQ(cap.GetItemType(), TWTY_INT32);
    EXPECT_EQ(Get(cap).ItemType(), TWTY_INT32);
    EXPECT_EQ(GetDefault(cap).Item(), uint32_t(-5)) << "a one-value reports its current value";
    // Two defaults exist side by side: GetDefaultItem reports the current value to the host, while
    // GetDefaultValue still returns the 1 given to the constructor.
    EXPECT_EQ(cap.GetDefaultValue(), 1u);
}

TEST_F(CapabilityTest, OneValueTakesTheCurrentItemOfAnEnumeration) {
    CCapOneValue cap(0x8021, TWTY_UINT32, 300, false, nullptr);
    // The last two arguments are the current and the default index. Index 2 picks 0xFFFF, and the
    // capability changes from UINT32 to the enumeration's UINT16.
    Set(cap, TwContainer::Enumeration(TWTY_UINT16, 2, {4, 5, 0xFFFF}, 2, 0));
    EXPECT_EQ(cap.GetCurrentValue(), 0xFFFFFFFFu) << "read at the host's type, sign-extended";
    EXPECT_EQ(cap.GetItemType(), TWTY_UINT16);

    // Starts from a new capability, so that the flag checked below can only come from the failing
    // set. Index 2 is one past the end of a two-item list.
    CCapOneValue other(0x8021, TWTY_UINT32, 300, false, nullptr);
    ExpectTwException(
        [&] {
            Set(other, TwContainer::Enumeration(TWTY_UINT32, 4, {4, 5}, 2, 0));
        },
        TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(other.GetCurrentValue(), 300u);
    EXPECT_EQ(other.GetItemType(), TWTY_UINT32);
    EXPECT_EQ(other.GetApplicationSettingFlag(), 1) << "the flag is set before the value is read";
}

TEST_F(CapabilityTest, ReadOnlyOneValueAcceptsOnlyItsPresentTypeAndValue) {
    struct Case {
        TwContainer set;
        bool accepted;
    };
    // Value and type must both match. 0x00010001 passes because equal halves merge to 1, but a
    // UINT16 1 is refused although the number is the same. For an enumeration the item at its
    // current index decides.
    const Case cases[] = {
        {TwContainer::OneValue(TWTY_BOOL, 0x00010001), true},
        {TwContainer::OneValue(TWTY_BOOL, 1), true},
        {TwContainer::OneValue(TWTY_BOOL, 0), false},
        {TwContainer::OneValue(TWTY_UINT16, 1), false},
        {TwContainer::Enumeration(TWTY_BOOL, 2, {0, 1}, 1, 0), true},
        {TwContainer::Enumeration(TWTY_BOOL, 2, {0, 1}, 0, 0), false},
    };
    for (const Case& c : cases) {
        // Each case gets its own capability, so that an earlier accepted set cannot influence a
        // later one.
        CCapOneValue cap(0x100F, TWTY_BOOL, 1, true, nullptr);
        if (c.accepted) {
            Set(cap, c.set);
        } else {
            ExpectTwException([&] { Set(cap, c.set); }, TWRC_FAILURE, TWCC_CAPBADOPERATION);
        }
        EXPECT_EQ(cap.GetCurrentValue(), 1u);
        EXPECT_EQ(cap.GetItemType(), TWTY_BOOL);
    }
}

TEST_F(CapabilityTest, EachKindRefusesTheContainersItDoesNotTake) {
    // The makers capture these arrays by reference, so they have to outlive the table of cases.
    const uint32_t list[] = {0, 1, 2};
    const uint8_t frame[16] = {};
    using Maker = std::function<std::unique_ptr<CCapability>()>;
    struct Case {
        const char* kind;
        Maker make;
        std::vector<TW_UINT16> refused;
    };
    const Case cases[] = {
        {"one-value",
         [] { return std::make_unique<CCapOneValue>(1, TWTY_UINT16, 0, false, nullptr); },
         {TWON_ARRAY, TWON_RANGE}},
        {"extended",
         [&] {
             return std::make_unique<CapExtendedOneValue>(1, TWTY_FRAME, frame, 16, false, nullptr);
         },
         {TWON_ARRAY, TWON_RANGE}},
        {"array",
         [&] { return std::make_unique<CCapArray>(1, TWTY_UINT16, list, 3, false, nullptr); },
         {TWON_ONEVALUE, TWON_ENUMERATION, TWON_RANGE}},
        {"enumeration",
         [&] { return std::make_unique<CCapEnum>(1, TWTY_UINT16, list, 3, 0, 0, false, nullptr); },
         {TWON_ARRAY}},
        {"range",
         [] { return std::make_unique<CCapRange>(1, TWTY_UINT16, 10, 0, 1, 0, 0, false, nullptr); },
         {TWON_ARRAY, TWON_ENUMERATION}},
    };
    for (const Case& c : cases) {
        for (TW_UINT16 conType : c.refused) {
            auto cap = c.make();
            // Only the label changes, the body stays that of a range. TWCC_CAPBADOPERATION shows
            // that the kind itself was refused, since unusable content gives TWCC_BADVALUE.
            TwContainer in = TwContainer::Range(TWTY_UINT16, 0, 0, 0, 0, 0);
            in.conType = conType;
            ExpectTwException([&] { Set(*cap, in); }, TWRC_FAILURE, TWCC_CAPBADOPERATION);
            // The kind is tested before the application flag is set, so the flag stays 0 here. A
            // container of an accepted kind with a bad index fails later and leaves the flag at 1.
            EXPECT_EQ(cap->GetApplicationSettingFlag(), 0) << c.kind << " " << conType;
        }
    }
}

TEST_F(CapabilityTest, EnumerationListsItsItemsAtTheirTypesSize) {
    const uint32_t fixed[] = {0x004B0000, 0x00960000, 0x012C0000};
    // The constructor takes the default index before the current one: 2 is the default, 1 the
    // current item. TwContainer::Enumeration takes them the other way round, which is easy to mix
    // up.
    CCapEnum resolutions(0x1116, TWTY_FIX32, fixed, 3, 2, 1, false, nullptr);
    TwContainer all = Get(resolutions);
    EXPECT_EQ(all.conType, TWON_ENUMERATION);
    EXPECT_EQ(all.bytes.size(), 14u + 3 * 4);
    EXPECT_EQ(all.Items(4), (std::vector<uint32_t>{0x004B0000, 0x00960000, 0x012C0000}));
    EXPECT_EQ(all.CurrentIndex(), 1u);
    EXPECT_EQ(all.DefaultIndex(), 2u);

    const uint32_t units[] = {0, 1, 7};
    CCapEnum unitsCap(0x0102, TWTY_UINT16, units, 3, 2, 0, false, nullptr);
    all = Get(unitsCap);
    // Items are packed at their type's size behind the 14-byte head, so three UINT16 items make 20
    // bytes where three FIX32 items made 26.
    EXPECT_EQ(all.bytes.size(), 14u + 3 * 2);
    EXPECT_EQ(all.Items(2), (std::vector<uint32_t>{0, 1, 7}));
    EXPECT_EQ(SlotBytes(GetCurrent(unitsCap)), Bytes({0, 0, 0, 0}));
    // The default is stored once at the start of the slot, the current one fills it.
    EXPECT_EQ(SlotBytes(GetDefault(unitsCap)), Bytes({7, 0, 0, 0}));
    // Takes a value from the list, not an index.
    unitsCap.SetCurrentValue(1);
    EXPECT_EQ(SlotBytes(GetCurrent(unitsCap)), Bytes({1, 0, 0, 0}));
    // GetDefaultValue is not the default item sent to the host. Here it keeps 0, the item at
    // current index 0, while GetDefaultItem answers 7, the item at default index 2.
    EXPECT_EQ(unitsCap.GetDefaultValue(), 0u) << "the item current when it was made";
}

TEST_F(CapabilityTest, EnumerationSetPicksAnItemOrReplacesTheList) {
    const uint32_t list[] = {0, 1, 2, 3, 5};
    CCapEnum mode(0x8001, TWTY_UINT32, list, 5, 3, 3, false, nullptr);
    // A one-value is looked up in the list by value: 5 is the last of five items and would be out
    // of range as an index.
    Set(mode, TwContainer::OneValue(TWTY_UINT32, 5));
    EXPECT_EQ(mode.GetCurrentValue(), 5u);
    // Only the range's current value counts, and its equal halves merge to 2. The step of 0, which
    // a range capability refuses, does not matter to a list.
    Set(mode, TwContainer::Range(TWTY_UINT16, 0, 0, 0, 0, 0x00020002));
    EXPECT_EQ(mode.GetCurrentValue(), 2u);
    EXPECT_EQ(mode.GetItemType(), TWTY_UINT32) << "picking an item keeps the type";

    // 4 lies between the smallest and largest item but is not in the list. The host's path and the
    // direct setter must both refuse it.
    ExpectTwException([&] { Set(mode, TwContainer::OneValue(TWTY_UINT32, 4)); }, TWRC_FAILURE,
                      TWCC_BADVALUE);
    ExpectTwException([&] { mode.SetCurrentValue(4); }, TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(mode.GetCurrentValue(), 2u);

    Set(mode, TwContainer::Enumeration(TWTY_UINT16, 2, {8, 9}, 1, 0));
    EXPECT_EQ(mode.GetItemType(), TWTY_UINT16);
    EXPECT_EQ(mode.GetCurrentValue(), 9u);
    EXPECT_EQ(Get(mode).Items(2), (std::vector<uint32_t>{8, 9}));

    // Indices outside the items are refused and change nothing.
    struct Indices {
        uint32_t current, deflt, count;
    };
    // The first two cases put one index beyond a list of two items. In the third, index 0 is
    // itself out of range, because the list is empty.
    for (const Indices& i : {Indices{7, 0, 2}, Indices{0, 9, 2}, Indices{0, 0, 0}}) {
        const TwContainer in = TwContainer::Enumeration(
            TWTY_UINT16, 2, std::vector<uint32_t>(i.count, 8), i.current, i.deflt);
        ExpectTwException([&] { Set(mode, in); }, TWRC_FAILURE, TWCC_BADVALUE);
    }
    EXPECT_EQ(mode.GetCurrentValue(), 9u);
    EXPECT_EQ(Get(mode).Items(2), (std::vector<uint32_t>{8, 9}));
}

TEST_F(CapabilityTest, HostSetsTheCapabilityCannotTakeChangeNothing) {
    const uint32_t list[] = {0, 1, 2};
    const uint32_t minusOne = 0x0000FFFF; // FIX32 -1: whole part -1, no fraction
    using Maker = std::function<std::unique_ptr<CCapability>()>;
    // The current index is 1, so the current value is 1. The accepted set at the end of this test
    // depends on that.
    const Maker readOnlyEnum = [&] {
        return std::make_unique<CCapEnum>(0x8013, TWTY_UINT16, list, 3, 0, 1, true, nullptr);
    };
    // CCapRange takes its maximum before its minimum, here 400 and then 25, while
    // TwContainer::Range takes the minimum first. Default and current value follow the step in
    // both.
    const Maker readOnlyRange = [] {
        return std::make_unique<CCapRange>(0x801C, TWTY_UINT32, 400, 25, 1, 100, 100, true,
                                           nullptr);
    };
    const Maker readOnlyArray = [&] {
        return std::make_unique<CCapArray>(0x1005, TWTY_UINT16, list, 3, true, nullptr);
    };
    // This and the makers below are writable, so a refusal must come from the container's content
    // and not from the read-only rule.
    const Maker resolution = [] {
        return std::make_unique<CCapRange>(0x1118, TWTY_FIX32, 0x25800000, 0x00190000, 0x00010000,
                                           0x004B0000, 0x004B0000, false, nullptr);
    };
    const Maker pixelType = [&] {
        return std::make_unique<CCapEnum>(0x0101, TWTY_UINT16, list, 3, 2, 2, false, nullptr);
    };
    const Maker oneValue = [] {
        return std::make_unique<CCapOneValue>(0x1001, TWTY_INT16, 5, false, nullptr);
    };
    const Maker halftone = [&] {
        return std::make_unique<CCapArray>(0x1104, TWTY_UINT8, list, 3, false, nullptr);
    };
    // Text and frames do not fit a 32-bit value, and CopyItem reads such types as 0. Without a
    // refusal a host's text could turn into a setting of 0 that it never sent.
    const uint8_t text[256] = {'h', 'i'};
    const uint8_t frame[16] = {1};
    struct Case {
        const char* what;
        const Maker& make;
        TwContainer set;
        TW_UINT16 result;
        TW_UINT16 condition;
    };
    const Case cases[] = {
        {"read-only list replaced", readOnlyEnum,
         TwContainer::Enumeration(TWTY_UINT16, 2, {7}, 0, 0), TWRC_FAILURE,
         TWCC_CAPBADOPERATION},
        {"read-only list moved to another item", readOnlyEnum,
         TwContainer::OneValue(TWTY_UINT16, 2), TWRC_FAILURE, TWCC_CAPBADOPERATION},
        {"read-only range given new limits", readOnlyRange,
         TwContainer::Range(TWTY_UINT32, 0, 1000, 1, 100, 100), TWRC_FAILURE,
         TWCC_CAPBADOPERATION},
        {"read-only range given another value", readOnlyRange,
         TwContainer::OneValue(TWTY_UINT32, 200), TWRC_FAILURE, TWCC_CAPBADOPERATION},
        {"read-only array replaced", readOnlyArray, TwContainer::Array(TWTY_UINT16, 2, {1}),
         TWRC_FAILURE, TWCC_CAPBADOPERATION},
        {"range minimum above maximum", resolution,
         TwContainer::Range(TWTY_FIX32, 0x00640000, 0x00320000, 0x00010000, 0x004B0000, 0x004B0000),
         TWRC_FAILURE, TWCC_BADVALUE},
        {"range step 0", resolution,
         TwContainer::Range(TWTY_FIX32, 0x00190000, 0x00640000, 0, 0x004B0000, 0x004B0000),
         TWRC_FAILURE, TWCC_BADVALUE},
        {"text on a resolution", resolution,
         TwContainer::OneValueBytes(TWTY_STR255, text, sizeof text), TWRC_FAILURE, TWCC_BADVALUE},
        {"frame on the pixel type", pixelType,
         TwContainer::OneValueBytes(TWTY_FRAME, frame, sizeof frame), TWRC_FAILURE, TWCC_BADVALUE},
        {"text on a one-value", oneValue, TwContainer::OneValueBytes(TWTY_STR32, text, 34),
         TWRC_FAILURE, TWCC_BADVALUE},
        {"frames in an array", halftone, TwContainer::Array(TWTY_FRAME, 16, {1}), TWRC_FAILURE,
         TWCC_BADVALUE},
    };
    for (const Case& c : cases) {
        std::unique_ptr<CCapability> cap = c.make();
        // The whole container is kept for comparison, so a change of item type, limits, indices or
        // list length shows up as well as a new current value.
        const TwContainer before = Get(*cap);
        ExpectTwException([&] { Set(*cap, c.set); }, c.result, c.condition);
        const TwContainer after = Get(*cap);
        EXPECT_EQ(after.conType, before.conType) << c.what;
        EXPECT_EQ(after.bytes, before.bytes) << c.what;
    }

    // What the rules leave: a read-only list set to its current item, a read-only range to its
    // value, a range whose limits are negative fixed-point numbers in order.
    std::unique_ptr<CCapability> list1 = readOnlyEnum();
    // 1 is the item at the current index and the type matches, so nothing would change and the
    // read-only list accepts it.
    Set(*list1, TwContainer::OneValue(TWTY_UINT16, 1));
    std::unique_ptr<CCapability> range = readOnlyRange();
    Set(*range, TwContainer::OneValue(TWTY_UINT32, 100));
    std::unique_ptr<CCapability> signedRange = resolution();
    Set(*signedRange, TwContainer::Range(TWTY_FIX32, minusOne, 0x00010000, 0x00010000, 0, 0));
    EXPECT_EQ(Get(*signedRange).U32(offsetof(TW_RANGE, MinValue)), minusOne);
}

TEST_F(CapabilityTest, ArrayReplacesItsListAndAnswersItAsItsCurrentAndDefault) {
    const uint32_t halftone[] = {0, 32, 255};
    CCapArray cap(0x1104, TWTY_UINT8, halftone, 3, false, nullptr);
    TwContainer all = Get(cap);
    EXPECT_EQ(all.conType, TWON_ARRAY);
    // An array has a 6-byte head, item type and count, with no indices. Three one-byte items bring
    // it to 9 bytes.
    EXPECT_EQ(all.bytes.size(), 6u + 3);
    EXPECT_EQ(all.Items(1), (std::vector<uint32_t>{0, 32, 255}));

    // Replaces type, length and items together: three UINT8 items become two UINT16 items.
    Set(cap, TwContainer::Array(TWTY_UINT16, 2, {7, 0xFFFF}));
    EXPECT_EQ(cap.GetItemType(), TWTY_UINT16);
    EXPECT_EQ(Get(cap).Items(2), (std::vector<uint32_t>{7, 0xFFFF}));

    // A host reading the current or default value of a list gets the list: never a success
    // without a container.
    for (const TwContainer& c : {GetCurrent(cap), GetDefault(cap)}) {
        EXPECT_EQ(c.conType, TWON_ARRAY);
        EXPECT_EQ(c.Items(2), (std::vector<uint32_t>{7, 0xFFFF}));
    }
}

TEST_F(CapabilityTest, RangeFillsItsFieldsAndTakesAnyValue) {
    CCapRange scale(0x801C, TWTY_UINT16, 400, 25, 1, 100, 100, false, nullptr);
    TwContainer all = Get(scale);
    EXPECT_EQ(all.conType, TWON_RANGE);
    EXPECT_EQ(all.bytes.size(), sizeof(TW_RANGE));
    // Range fields are 32 bits wide whatever the item type. A UINT16 25 must arrive as 0x00000019,
    // with the upper half zero.
    EXPECT_EQ(all.U32(offsetof(TW_RANGE, MinValue)), 0x00000019u);
    EXPECT_EQ(all.U32(offsetof(TW_RANGE, MaxValue)), 0x00000190u);
    EXPECT_EQ(all.U32(offsetof(TW_RANGE, CurrentValue)), 0x00000064u);

    Set(scale, TwContainer::OneValue(TWTY_UINT16, 9999));
    EXPECT_EQ(scale.GetCurrentValue(), 9999u) << "no test against the limits";
    EXPECT_EQ(GetDefault(scale).Item(), 0x00000064u);

    // 0xFFFE as INT16 is -2. The limits have to be compared as signed numbers: unsigned,
    // 0xFFFFFFFE would lie above the maximum of 50. The default 0x00030003 merges to 3.
    Set(scale, TwContainer::Range(TWTY_INT16, 0xFFFE, 50, 2, 0x00030003, 4));
    EXPECT_EQ(scale.GetMinValue(), 0xFFFFFFFEu);
    EXPECT_EQ(scale.GetMaxValue(), 50u);
    EXPECT_EQ(scale.GetDefaultValue(), 3u);
    EXPECT_EQ(scale.GetCurrentValue(), 4u);
    EXPECT_EQ(scale.GetItemType(), TWTY_INT16);
}

TEST_F(CapabilityTest, ExtendedOneValueKeepsItsBytes) {
    const uint8_t zero[16] = {};
    CapExtendedOneValue frame(0x1114, TWTY_FRAME, zero, 16, false, nullptr);
    uint8_t item[16];
    for (int i = 0; i < 16; ++i)
        item[i] = uint8_t(i + 1);
    Set(frame, TwContainer::OneValueBytes(TWTY_FRAME, item, 16));
    EXPECT_EQ(std::memcmp(frame.GetBuffer(), item, 16), 0);
    TwContainer got = Get(frame);
    // Stops the test if the size is wrong, because the comparison below would otherwise read past
    // the end of a short container.
    ASSERT_EQ(got.bytes.size(), 2u + 16);
    EXPECT_EQ(std::memcmp(got.bytes.data() + 2, item, 16), 0);

    // A wider type gives only as many bytes as the buffer holds.
    uint8_t wide[256];
    std::memset(wide, 0x5A, sizeof wide);
    // The capability takes over the 256-byte type, but its buffer stays at the 16 bytes it was
    // made with. Copying by the type's size would overrun the buffer, and so would answering by
    // it.
    Set(frame, TwContainer::OneValueBytes(TWTY_STR255, wide, sizeof wide));
    EXPECT_EQ(frame.GetItemType(), TWTY_STR255);
    EXPECT_EQ(Get(frame).bytes.size(), 2u + 16);

    // A read-only extended value is compared by its bytes: the same eight zeros are accepted, 1 to
    // 8 are refused.
    CapExtendedOneValue fixed(0x8016, kTwTyDouble, zero, 8, true, nullptr);
    Set(fixed, TwContainer::OneValueBytes(kTwTyDouble, zero, 8));
    ExpectTwException([&] { Set(fixed, TwContainer::OneValueBytes(kTwTyDouble, item, 8)); },
                      TWRC_FAILURE, TWCC_CAPBADOPERATION);
    // The contents cannot be expressed as one 32-bit number, so both accessors throw. The setter
    // reports TWCC_BADVALUE even though this capability is read-only.
    ExpectTwException([&] { fixed.GetCurrentValue(); }, TWRC_FAILURE, TWCC_BADVALUE);
    ExpectTwException([&] { fixed.SetCurrentValue(0); }, TWRC_FAILURE, TWCC_BADVALUE);
}

TEST_F(CapabilityTest, HandlerRunsAroundHostOperations) {
    // Static, so that the handler can use them without a capture, which a lambda needs to convert
    // to a plain function pointer. They outlive the test, so they are cleared here and the flags
    // put back below.
    static std::vector<EMsg> calls;
    static bool skip = false;
    static bool refuse = false;
    calls.clear();
    const CapHandlerProc handler = [](EMsg msg, TW_CAPABILITY*, CCapability*) {
        calls.push_back(msg);
        if (refuse && msg == kMsgBeforeSet)
            CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
        // True tells the capability that the handler has done the work itself.
        return skip;
    };
    CCapOneValue cap(0x0001, TWTY_INT16, 0xFFFFFFFF, false, handler);
    Get(cap);
    Set(cap, TwContainer::OneValue(TWTY_INT16, 1));
    EXPECT_EQ(calls, (std::vector<EMsg>{kMsgBeforeGet, kMsgAfterGet, kMsgBeforeSet, kMsgAfterSet}));

    skip = true;
    calls.clear();
    // GetItem is called directly, since the fixture's Get would hand the empty handle to
    // TakeContainer.
    TW_CAPABILITY untouched{};
    cap.GetItem(&untouched);
    const TW_HANDLE none = untouched.hContainer;
    EXPECT_EQ(none, nullptr) << "the handler did the work";
    Set(cap, TwContainer::OneValue(TWTY_INT16, 2));
    EXPECT_EQ(cap.GetCurrentValue(), 1u);
    // Skipping leaves out the work but not the notifications: the after messages still arrive
    // although no container was made and the value stayed 1.
    EXPECT_EQ(calls, (std::vector<EMsg>{kMsgBeforeGet, kMsgAfterGet, kMsgBeforeSet, kMsgAfterSet}));

    skip = false;
    refuse = true;
    calls.clear();
    ExpectTwException([&] { Set(cap, TwContainer::OneValue(TWTY_INT16, 3)); }, TWRC_FAILURE,
                      TWCC_BADVALUE);
    EXPECT_EQ(cap.GetCurrentValue(), 1u);
    // The exception leaves SetItem before the value is stored, so no kMsgAfterSet follows. A
    // handler cannot count on a closing message for each kMsgBeforeSet.
    EXPECT_EQ(calls, (std::vector<EMsg>{kMsgBeforeSet}));
    refuse = false;

    const uint32_t list[] = {1, 2};
    CCapEnum choice(0x8013, TWTY_UINT16, list, 2, 0, 0, false, handler);
    calls.clear();
    GetCurrent(choice);
    GetDefault(choice);
    EXPECT_TRUE(calls.empty()) << "current and default items bypass the handler";
}

TEST_F(CapabilityTest, MissingOrShortHostContainersAreRefusedUnread) {
    CCapOneValue one(0x8021, TWTY_UINT32, 300, false, nullptr);
    // Names a container type but has no handle. This is reported as TWCC_LOWMEMORY, unlike a
    // container that is there but too short.
    TW_CAPABILITY missing{};
    missing.ConType = TWON_ONEVALUE;
    ExpectTwException([&] { one.SetItem(&missing); }, TWRC_FAILURE, TWCC_LOWMEMORY);

    TwContainer shortOne = TwContainer::OneValue(TWTY_UINT32, 7);
    // Cuts the six-byte one-value in the middle of its slot.
    shortOne.bytes.resize(4);
    ExpectTwException([&] { Set(one, shortOne); }, TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(one.GetCurrentValue(), 300u);

    const uint32_t list[] = {1, 2, 3};
    CCapEnum choice(0x8013, TWTY_UINT16, list, 3, 0, 0, false, nullptr);
    TwContainer truncated = TwContainer::Enumeration(TWTY_UINT16, 2, {5, 6, 7, 8, 9}, 0, 0);
    // Five UINT16 items need 24 bytes and 23 are left. The whole set is refused rather than the
    // four complete items being taken.
    truncated.bytes.resize(truncated.bytes.size() - 1);
    ExpectTwException([&] { Set(choice, truncated); }, TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(choice.GetCount(), 3u);
    EXPECT_EQ(choice.GetItemType(), TWTY_UINT16);

    // Items of a type without a size still count against the container.
    CCapArray array(0x1104, TWTY_UINT8, list, 3, false, nullptr);
    TwContainer countless = TwContainer::Array(0x20, 0, {});
    // The count becomes 0xFFFFFFFF. Multiplied by an item size of 0 it needs no bytes at all, so a
    // check of the product alone would let it through.
    std::memset(countless.bytes.data() + offsetof(TW_ARRAY, NumItems), 0xFF, 4);
    ExpectTwException([&] { Set(array, countless); }, TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(array.GetCount(), 3u);
}

TEST(CapabilityHostMemory, ContainersOfTheCAllocatorAreBoundByTheirRealSize) {
    // Without a manager's entry points the host's handles are blocks of the C allocator.
    ASSERT_FALSE(fv::twain::HasEntryPoints());
    const uint32_t list[] = {1, 2, 3};
    CCapEnum choice(0x8013, TWTY_UINT16, list, 3, 0, 0, false, nullptr);
    // Does by hand what the fixture's Set does, but with a malloc block. The block is freed when
    // the lambda ends, also when SetItem throws.
    const auto setFromMalloc = [&](const TwContainer& in) {
        TW_CAPABILITY cap{};
        cap.Cap = 0x8013;
        cap.ConType = in.conType;
        std::unique_ptr<void, void (*)(void*)> block(std::malloc(in.bytes.size()), std::free);
        std::memcpy(block.get(), in.bytes.data(), in.bytes.size());
        cap.hContainer = block.get();
        choice.SetItem(&cap);
    };
    // The enumeration's 14-byte head alone, claiming 1000 items.
    TwContainer claim = TwContainer::Enumeration(TWTY_UINT16, 2, {}, 0, 0);
    const uint32_t thousand = 1000;
    // Copied bytewise, because the count follows the two-byte item type and may not be aligned in
    // the byte vector.
    std::memcpy(claim.bytes.data() + offsetof(TW_ENUMERATION, NumItems), &thousand, 4);
    ASSERT_EQ(claim.bytes.size(), 14u);
    // The claimed items need 14 + 1000 * 2 = 2014 bytes. An allocator may give slightly more than
    // the 14 asked for, so the claim is far larger than such rounding could cover.
    ExpectTwException([&] { setFromMalloc(claim); }, TWRC_FAILURE, TWCC_BADVALUE);
    EXPECT_EQ(choice.GetCount(), 3u);

    // With its items there the same container is taken.
    setFromMalloc(TwContainer::Enumeration(TWTY_UINT16, 2, std::vector<uint32_t>(1000, 4), 0, 0));
    EXPECT_EQ(choice.GetCount(), 1000u);
}
