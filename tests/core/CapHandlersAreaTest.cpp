/*
 * Checks how resolution, unit, frame and size-list settings from a host turn into the output area,
 * a rectangle of doubles counted in pixels at the current resolutions. A typical test first sets
 * resolution and units, then sends a frame in a TWAIN container, and compares the outcome and the
 * area read back through OutputArea. Order matters, because edges are converted with the units and
 * resolutions in force when the frame arrives. The last fixture runs the store under different
 * application identities and light paths.
 */
#include "core/twain/CapHandlers.h"
#include "core/twain/ScanArea.h"

#include "CapHandlersTestSupport.h"
#include "TpmTestSupport.h"

#include <cmath>
#include <cstring>
#include <vector>

using namespace fv::test;

namespace {

// Edges are in the order top, left, bottom, right, while TW_FRAME has left, top, right, bottom, so
// expected values swap places between the two. Comparison is exact, which works because the areas
// compared are whole pixels.
struct Area {
    double top, left, bottom, right;
    bool operator==(const Area&) const = default;
};

std::ostream& operator<<(std::ostream& os, const Area& a) {
    return os << "{" << a.top << ", " << a.left << ", " << a.bottom << ", " << a.right << "}";
}

Area OutputArea() {
    TRect<double> r;
    GetOutputArea(r);
    return {r.top, r.left, r.bottom, r.right};
}

TW_FIX32 Fix(int16_t whole) {
    return TW_FIX32{whole, 0};
}

TW_FRAME Frame(int16_t left, int16_t top, int16_t right, int16_t bottom) {
    return {Fix(left), Fix(top), Fix(right), Fix(bottom)};
}

TwContainer FrameValue(const TW_FRAME& frame) {
    return TwContainer::OneValueBytes(TWTY_FRAME, &frame, sizeof frame);
}

// The low half of the word is the signed whole part and the high half the fraction in 65536ths:
// 0x80000001 gives 1 + 32768 / 65536 = 1.5.
float FixValue(uint32_t word) {
    return float(int16_t(word & 0xFFFF)) + float(word >> 16) / 65536.0f;
}

// The frame item of a one-value, in the host's numbers.
std::vector<float> FrameOf(const TwContainer& c) {
    // The item type takes the first two bytes, so the edges stand at offsets 2, 6, 10 and 14:
    // left, top, right, bottom.
    std::vector<float> edges;
    for (size_t i = 0; i < 4; ++i)
        edges.push_back(FixValue(c.U32(2 + 4 * i)));
    return edges;
}

class AreaHandlersTest : public CapStoreTest {
protected:
    void SetResolution(int16_t x, int16_t y) {
        ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Whole(x)), kSucceeds);
        ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, Whole(y)), kSucceeds);
    }
};

TEST_F(AreaHandlersTest, ResolutionsMakeTheOutputAreaTheWholeFlatbed) {
    ASSERT_EQ(SetOne(ICAP_XRESOLUTION, TWTY_FIX32, Whole(300)), kSucceeds);
    // 10208 x 14032 pixels at 1200 dpi, the width now at 300 and the height still at 75.
    EXPECT_EQ(OutputArea(), (Area{0, 0, 877, 2552}));
    ASSERT_EQ(SetOne(ICAP_YRESOLUTION, TWTY_FIX32, Whole(300)), kSucceeds);
    EXPECT_EQ(OutputArea(), (Area{0, 0, 3508, 2552}));
}

TEST_F(AreaHandlersTest, PhysicalSizeInEachUnit) {
    // Unequal resolutions: each axis is measured at its own. The glass is 10208 x 14032 pixels
    // at 1200 dpi: 8.5067 x 11.6933 in, 2552 pixels wide at 300 dpi and 2338.67 high at 200.
    SetResolution(300, 200);
    struct Case {
        uint32_t unit;
        float width, height, heightTolerance; // one pixel of the height at 200 dpi
    };
    const Case cases[] = {{TWUN_INCHES, 2552 / 300.0f, 14032 / 1200.0f, 1 / 200.0f},
                          {TWUN_CENTIMETERS, 2552 * 2.54f / 300, 14032 * 2.54f / 1200,
                           2.54f / 200},
                          {TWUN_PIXELS, 2552, 14032 / 6.0f, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Put(ICAP_UNITS, c.unit);
        EXPECT_NEAR(FixValue(Get(ICAP_PHYSICALWIDTH).Item()), c.width, 2.0 / 65536);
        EXPECT_NEAR(FixValue(Get(ICAP_PHYSICALHEIGHT).Item()), c.height, c.heightTolerance);
    }
    // Asking for the physical size leaves the host's frame alone.
    Put(ICAP_UNITS, TWUN_INCHES);
    // In inches at 300 x 200 dpi, left 1 becomes 300 and top 1 becomes 200. The unit has to be set
    // back first, since the loop ends in pixels.
    ASSERT_EQ(Set(ICAP_FRAMES, FrameValue(Frame(1, 1, 2, 2))), kSucceeds);
    Get(ICAP_PHYSICALWIDTH);
    Get(ICAP_PHYSICALHEIGHT);
    EXPECT_EQ(OutputArea(), (Area{200, 300, 400, 600}));
}

TEST_F(AreaHandlersTest, FramesInTheHostsUnitsBecomeTheOutputArea) {
    // Each edge at its own axis's resolution.
    SetResolution(300, 200);
    struct Case {
        uint32_t unit;
        TW_FRAME frame;
        Area want;
        std::vector<float> answer;
    };
    // Answers are worked out from the truncated pixels, not from what was sent: 1 cm is kept as
    // 118 pixels and comes back as 118 * 2.54 / 300 = 0.9991 cm.
    const Case cases[] = {
        {TWUN_INCHES, Frame(1, 2, 8, 11), {400, 300, 2200, 2400}, {1, 2, 8, 11}},
        // 1 cm is 118.11 pixels at 300 dpi and 78.74 at 200, truncated.
        {TWUN_CENTIMETERS, Frame(1, 2, 5, 10), {157, 118, 787, 590},
         {118 * 2.54f / 300, 157 * 2.54f / 200, 590 * 2.54f / 300, 787 * 2.54f / 200}},
        {TWUN_PIXELS, Frame(10, 20, 110, 220), {20, 10, 220, 110}, {10, 20, 110, 220}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.unit);
        Put(ICAP_UNITS, c.unit);
        EXPECT_EQ(Set(ICAP_FRAMES, FrameValue(c.frame)), kSucceeds);
        EXPECT_EQ(OutputArea(), c.want);
        const std::vector<float> answer = FrameOf(Get(ICAP_FRAMES));
        for (size_t i = 0; i < 4; ++i)
            EXPECT_NEAR(answer[i], c.answer[i], 2.0 / 65536) << "edge " << i;
    }
}

// Edges meant on whole pixels arrive as the nearest fixed-point numbers, some a hair below
// (4.12 and 3.2 inches, 10.4648 cm): each still names its pixel, so a frame of 0.6 inch is 180
// pixels at 300 dpi wherever it starts. Halfway between two pixels still truncates.
TEST_F(AreaHandlersTest, EdgesJustBelowAWholePixelNameThatPixel) {
    SetResolution(300, 300);
    // Rounds to the nearest 65536th: 4.12 becomes 270008 steps, whole 4 and fraction 7864. That is
    // 4.119995 inches or 1235.9985 pixels at 300 dpi, which plain truncation would turn into 1235
    // instead of 1236.
    auto fix = [](double v) {
        const long steps = std::lround(v * 65536);
        return TW_FIX32{int16_t(steps >> 16), uint16_t(steps & 0xFFFF)};
    };
    Put(ICAP_UNITS, TWUN_INCHES);
    ASSERT_EQ(Set(ICAP_FRAMES, FrameValue({fix(4.12), fix(2.6), fix(4.72), fix(3.2)})), kSucceeds);
    EXPECT_EQ(OutputArea(), (Area{780, 1236, 960, 1416}));
    // 0.505 inch is 151.5 pixels and 1.005 is 301.5: these drop to 151 and 301, so the handler
    // cannot simply round to the nearest pixel.
    ASSERT_EQ(Set(ICAP_FRAMES, FrameValue({fix(0.505), fix(1), fix(1.005), fix(2)})), kSucceeds);
    EXPECT_EQ(OutputArea(), (Area{300, 151, 600, 301}));
    Put(ICAP_UNITS, TWUN_CENTIMETERS);
    ASSERT_EQ(Set(ICAP_FRAMES, FrameValue({fix(10.4648), fix(2.54), fix(11.9888), fix(5.08)})),
              kSucceeds);
    EXPECT_EQ(OutputArea(), (Area{300, 1236, 600, 1416}));
}

// The largest scan's limits bite inside the glass only at high resolutions: at 4800 dpi the
// glass is 40832 x 56128 pixels.
TEST_F(AreaHandlersTest, AFrameBeyondTheLimitsIsRefusedAndNotStored) {
    SetResolution(4800, 4800);
    struct Case {
        const char* what;
        uint32_t mode, orientation;
        int16_t scale;
        TW_FRAME frame;
        Outcome outcome;
    };
    // The outcomes fit a largest scan of 21000 x 30000 pixels, or 10000 wide in mode 5, measured
    // after turning and scaling. Turned a quarter, 24000 wide counts as height and passes; turned
    // three quarters, 24000 high counts as width and fails; 12000 at scale 2 counts as 24000.
    const Case cases[] = {
        {"24000 wide", 3, TWOR_ROT0, 1, Frame(0, 0, 24000, 1000), kBadValue},
        {"21000 wide", 3, TWOR_ROT0, 1, Frame(0, 0, 21000, 1000), kSucceeds},
        {"12000 wide in 16 bits", 5, TWOR_ROT0, 1, Frame(0, 0, 12000, 1000), kBadValue},
        {"turned a quarter", 3, TWOR_ROT90, 1, Frame(0, 0, 24000, 1000), kSucceeds},
        {"turned three quarters", 3, TWOR_ROT270, 1, Frame(0, 0, 1000, 24000), kBadValue},
        {"30300 high", 3, TWOR_ROT0, 1, Frame(0, 0, 1000, 30300), kBadValue},
        {"twice 12000 wide", 3, TWOR_ROT0, 2, Frame(0, 0, 12000, 1000), kBadValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(ICAP_UNITS, TWUN_PIXELS);
        Put(kCapColorMode, c.mode);
        Put(ICAP_ORIENTATION, c.orientation);
        Put(ICAP_XSCALING, Whole(c.scale));
        Put(ICAP_YSCALING, Whole(c.scale));
        SetDefaultScanArea();
        const Area before = OutputArea();
        EXPECT_EQ(Set(ICAP_FRAMES, FrameValue(c.frame)), c.outcome);
        if (c.outcome == kSucceeds)
            EXPECT_NE(OutputArea(), before);
        else
            EXPECT_EQ(OutputArea(), before);
    }
    // A frame starting before the glass.
    Put(ICAP_UNITS, TWUN_PIXELS);
    EXPECT_EQ(Set(ICAP_FRAMES, FrameValue(Frame(-10, 0, 100, 100))), kBadValue);
}

// At 300 dpi the glass is 2552 x 3508 pixels (8.5067 x 11.6933 inches).
TEST_F(AreaHandlersTest, AFramePastTheGlassIsCutToItAndOneOutsideIsRefused) {
    SetResolution(300, 300);
    const Outcome cut{TWRC_CHECKSTATUS, TWCC_SUCCESS};
    struct Case {
        const char* what;
        TW_FRAME frame;
        Outcome outcome;
        Area want; // top, left, bottom, right
    };
    // Right edge 12 inches is 3600 pixels, cut to 2552; bottom 16 is 4800, cut to 3508. A frame
    // starting at 9 inches, pixel 2700, or at 12 inches down, pixel 3600, has nothing left on the
    // glass and is refused like the empty one.
    const Case cases[] = {
        {"wider", Frame(1, 1, 12, 5), cut, {300, 300, 1500, 2552}},
        {"higher", Frame(1, 1, 5, 16), cut, {300, 300, 3508, 1500}},
        {"both, far", Frame(0, 0, 1000, 1000), cut, {0, 0, 3508, 2552}},
        {"inside", Frame(1, 2, 8, 11), kSucceeds, {600, 300, 3300, 2400}},
        {"right of the glass", Frame(9, 1, 10, 2), kBadValue, {}},
        {"below the glass", Frame(1, 12, 2, 13), kBadValue, {}},
        {"empty", Frame(2, 2, 2, 3), kBadValue, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Put(ICAP_UNITS, TWUN_INCHES);
        SetDefaultScanArea();
        const Area before = OutputArea();
        EXPECT_EQ(Set(ICAP_FRAMES, FrameValue(c.frame)), c.outcome);
        EXPECT_EQ(OutputArea(), c.outcome == kBadValue ? before : c.want);
    }
}

// The range answered is 25 to 9600 dpi.
TEST_F(AreaHandlersTest, AResolutionOutsideTheRangeIsRefusedAndPutBack) {
    SetResolution(300, 300);
    for (uint32_t cap : {uint32_t(ICAP_XRESOLUTION), uint32_t(ICAP_YRESOLUTION)}) {
        SCOPED_TRACE(cap);
        EXPECT_EQ(SetOne(cap, TWTY_FIX32, Whole(9601)), kBadValue);
        EXPECT_EQ(SetOne(cap, TWTY_FIX32, Whole(24)), kBadValue);
        EXPECT_EQ(SetOne(cap, TWTY_UINT16, 20000), kBadValue);
        // A range holds minimum, maximum, step, default and current value after its two-byte type,
        // so the current value is at 2 + 16 = 18.
        EXPECT_EQ(FixValue(Get(cap).U32(2 + 4 * 4)), 300.0f); // the range's current value
        EXPECT_EQ(SetOne(cap, TWTY_FIX32, Whole(9600)), kSucceeds);
        EXPECT_EQ(SetOne(cap, TWTY_FIX32, Whole(25)), kSucceeds);
    }
}

TEST_F(AreaHandlersTest, FramesComeInAOneValueOrAnEnumeration) {
    SetResolution(300, 300);
    Put(ICAP_UNITS, TWUN_PIXELS);
    const TW_FRAME frames[2] = {Frame(0, 0, 10, 10), Frame(5, 6, 50, 60)};
    TwContainer enumeration;
    enumeration.conType = TWON_ENUMERATION;
    // An enumeration starts with a two-byte type and three four-byte numbers, 14 bytes without
    // padding, followed by the frames.
    enumeration.bytes.resize(14 + sizeof frames);
    const uint16_t type = TWTY_FRAME;
    const uint32_t header[3] = {2, 1, 0}; // items, current, default
    std::memcpy(enumeration.bytes.data(), &type, 2);
    std::memcpy(enumeration.bytes.data() + 2, header, sizeof header);
    std::memcpy(enumeration.bytes.data() + 14, frames, sizeof frames);
    EXPECT_EQ(Set(ICAP_FRAMES, enumeration), kSucceeds);
    EXPECT_EQ(OutputArea(), (Area{6, 5, 60, 50}));

    // Two items have indexes 0 and 1, so current index 2 points past the list.
    const uint32_t beyond[3] = {2, 2, 0};
    std::memcpy(enumeration.bytes.data() + 2, beyond, sizeof beyond);
    EXPECT_EQ(Set(ICAP_FRAMES, enumeration), kBadValue);
    TwContainer array = enumeration;
    array.conType = TWON_ARRAY;
    EXPECT_EQ(Set(ICAP_FRAMES, array), kBadOperation);
    EXPECT_EQ(OutputArea(), (Area{6, 5, 60, 50}));
}

TEST_F(AreaHandlersTest, TheFrameAnsweredIsCutToTheLargestScan) {
    Put(ICAP_UNITS, TWUN_PIXELS);
    struct Case {
        uint32_t mode;
        Area stored;
        std::vector<float> answer;
    };
    // The top left corner stays and the far edges move in: 100 + 21000 = 21100 in mode 3, 100 +
    // 10000 = 10100 in mode 5, and 10 + 30000 = 30010 for the height.
    const Case cases[] = {
        {3, {0, 100, 1000, 25000}, {100, 0, 21100, 1000}},
        {5, {0, 100, 1000, 25000}, {100, 0, 10100, 1000}},
        // Beyond the 16-bit range an edge holds at its end instead of wrapping.
        {3, {10, 0, 70000, 500}, {0, 10, 500, 30010}},
    };
    for (const Case& c : cases) {
        Put(kCapColorMode, c.mode);
        TRect<double> r;
        r.top = c.stored.top;
        r.left = c.stored.left;
        r.bottom = c.stored.bottom;
        r.right = c.stored.right;
        SetOutputArea(r);
        EXPECT_EQ(FrameOf(Get(ICAP_FRAMES)), c.answer);
    }
}

TEST_F(AreaHandlersTest, TheFlatbedRowIsTheSizeListsNoneItem) {
    struct Case {
        std::vector<uint32_t> sizes;
        Area want;
    };
    std::vector<uint32_t> longList;
    for (uint32_t i = 1; i <= 19; ++i)
        longList.push_back(i);
    // The position of TWSS_NONE in the list, or the list's length when it is absent, picks the
    // row: {1, 0} gives row 1, 89 x 127 mm, and {1, 3} gives row 2. At 300 dpi 127 mm is 1500
    // pixels and 89 mm is 1051.18, truncated to 1051.
    const Case cases[] = {
        // No TWSS_NONE: the row after the list, 127 x 89 mm.
        {{1, 3}, {0, 0, 1051, 1500}},
        {{1, 0}, {0, 0, 1500, 1051}},
        // A list longer than the table without TWSS_NONE gives the whole flatbed.
        {longList, {0, 0, 3508, 2552}},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(Set(ICAP_SUPPORTEDSIZES, TwContainer::Enumeration(TWTY_UINT16, 2, c.sizes, 0, 0)),
                  kSucceeds);
        // Setting the resolutions after the list is what makes the area be worked out anew from
        // it.
        SetResolution(300, 300);
        EXPECT_EQ(OutputArea(), c.want);
    }
}

// The toolbox application scans film within its own frame.
class ToolboxAreaTest : public TpmTest {
protected:
    void SetUp() override {
        TpmTest::SetUp();
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
    }
    void TearDown() override {
        store_.reset();
        TpmTest::TearDown();
    }
    std::unique_ptr<CCapMgr> store_;
};

TEST_F(ToolboxAreaTest, TheToolboxScansFilmWithinItsFrame) {
    struct Case {
        const char* manufacturer;
        const char* product;
        uint32_t lightPath;
        Area want;
    };
    // 3152 x 22760 pixels at 2400 dpi.
    const Case cases[] = {{"Orvik", "Quelmora Toolbox", 1, {0, 0, 2845, 394}},
                          {"Orvik", "Quelmora Toolbox", 0, {0, 0, 3508, 2552}},
                          {"Someone", "Another Host", 1, {0, 0, 3508, 2552}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.product);
        // The old store is dropped and a new one made after OpenAs, so that it is built under the
        // case's identity.
        store_.reset();
        OpenAs(c.manufacturer, "Utilities", c.product);
        store_ = std::make_unique<CCapMgr>();
        store_->MakeCapability(sCapDesc, sNumOfCapDesc);
        CCapMgr::SetCapValue(ICAP_LIGHTPATH, c.lightPath, -1);
        CCapMgr::SetCapValue(ICAP_XRESOLUTION, Whole(300), -1);
        CCapMgr::SetCapValue(ICAP_YRESOLUTION, Whole(300), -1);
        // Uses the light path and resolutions just set: at 300 dpi the film frame is 22760 / 8 =
        // 2845 high and 3152 / 8 = 394 wide. It applies only when application and light path both
        // match.
        SetDefaultScanArea();
        EXPECT_EQ(OutputArea(), c.want);
    }
}

} // namespace
