/*
 * Checks the colour tables and offscreen worlds that UImage creates. Tables are compared entry by
 * entry; worlds are filled from and read back into packed RGB bytes through their pixel maps.
 * CreateOffscreen hands its world to the caller, while UpdateOffscreen also takes over the world
 * passed in, so after that call the returned pointer alone may be used.
 */
#include "pipeline/imageops/UImage.h"

#include "classlib/LGWorld.h"
#include "toolbox/Memory.h"
#include "toolbox/QuickDrawGWorlds.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace {

// Lets unique_ptr release a colour table through DisposeHandle, since a handle does not come from
// new.
struct CTabDeleter {
    void operator()(CTabHandle t) const { DisposeHandle(reinterpret_cast<Handle>(t)); }
};
using OwnedCTab = std::unique_ptr<std::remove_pointer_t<CTabHandle>, CTabDeleter>;

// count must cover every pixel of the world: XRGBToRawData is given no size and writes three bytes
// per pixel into raw.
std::vector<unsigned char> Pixels(LGWorld& world, size_t count) {
    std::vector<unsigned char> raw(count * 3);
    UImage::XRGBToRawData(GetGWorldPixMap(world.GetMacGWorld()), raw.data());
    return raw;
}

} // namespace

TEST(UImageColourTable, BilevelAndGrayTablesByFlavor) {
    struct Case {
        int16_t depth, flavor;
        size_t entries;
        uint16_t first, last; // gray levels of the first and last entries
    };
    // Flavor 1 runs from white to black and flavor 0 from black to white.
    const std::vector<Case> cases = {
        {1, 1, 2, 65535, 0},
        {1, 0, 2, 0, 65535},
        {8, 1, 256, 65535, 0},
        {8, 0, 256, 0, 65535},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.depth << "/" << c.flavor);
        OwnedCTab table(UImage::CreateCTabHandle(c.depth, c.flavor));
        ASSERT_TRUE(table);
        const ColorTable& ct = **table;
        // The cast matters: as a signed 16-bit value the flag is negative and would not equal
        // 0x8000.
        EXPECT_EQ(uint16_t(ct.ctFlags), 0x8000);
        // ctSize holds the index of the last entry, one less than the count.
        EXPECT_EQ(size_t(ct.ctSize) + 1, c.entries);
        if (c.depth == 1) {
            EXPECT_EQ(ct.ctSeed, 1);
        }
        EXPECT_EQ(ct.ctTable[0].rgb.red, c.first);
        EXPECT_EQ(ct.ctTable[0].rgb.blue, c.first);
        EXPECT_EQ(ct.ctTable[c.entries - 1].rgb.green, c.last);
        for (size_t e = 0; e < c.entries; ++e)
            EXPECT_EQ(ct.ctTable[e].value, int16_t(e));
    }
    OwnedCTab gray(UImage::CreateCTabHandle(8, 0));
    EXPECT_EQ((**gray).ctTable[3].rgb.red, 3 * 257);
    EXPECT_EQ(UImage::CreateCTabHandle(16, 0), nullptr);
    EXPECT_EQ(UImage::CreateCTabHandle(32, 1), nullptr);
}

TEST(UImageOffscreen, WorldsStartInTheBackColourAndCopyTheirSource) {
    // The order is top, left, bottom, right: two lines of three pixels, so six pixels and 18 raw
    // bytes.
    const Rect bounds{0, 0, 2, 3};
    const RGBColor red{65535, 0, 0};
    std::unique_ptr<LGWorld> world(UImage::CreateOffscreen(bounds, 32, nullptr, &red));
    ASSERT_TRUE(world);
    // Byte 0 is the red of the first pixel and byte 17 the blue of the last.
    EXPECT_EQ(Pixels(*world, 6)[0], 255);
    EXPECT_EQ(Pixels(*world, 6)[17], 0);

    const std::vector<unsigned char> raw = {1,  2,  3,  4,  5,  6,  7,  8,  9,
                                            10, 11, 12, 13, 14, 15, 16, 17, 18};
    UImage::RawDataToXRGB(raw.data(), GetGWorldPixMap(world->GetMacGWorld()));
    EXPECT_EQ(Pixels(*world, 6), raw);

    std::unique_ptr<LGWorld> copy(UImage::CreateOffscreen(world.get()));
    ASSERT_TRUE(copy);
    Rect copyBounds{};
    copy->GetBounds(copyBounds);
    EXPECT_EQ(copyBounds.right, 3);
    EXPECT_EQ(copyBounds.bottom, 2);
    EXPECT_EQ(copy->GetPixelDepth(), 32);
    EXPECT_EQ(Pixels(*copy, 6), raw);
    EXPECT_EQ(UImage::CreateOffscreen(nullptr), nullptr);
}

TEST(UImageOffscreen, UpdateKeepsAWorldOfTheSameBoundsAndReplacesOthers) {
    // Held as a raw pointer because UpdateOffscreen below may dispose of the world; a unique_ptr
    // would delete it a second time.
    LGWorld* world = UImage::CreateOffscreen(Rect{0, 0, 4, 4}, 32, nullptr, nullptr);
    ASSERT_TRUE(world);
    EXPECT_EQ(UImage::UpdateOffscreen(world, Rect{0, 0, 4, 4}, nullptr), world);
    LGWorld* bigger = UImage::UpdateOffscreen(world, Rect{0, 0, 5, 6}, nullptr);
    ASSERT_TRUE(bigger);
    Rect b{};
    bigger->GetBounds(b);
    EXPECT_EQ(b.bottom, 5);
    EXPECT_EQ(b.right, 6);
    EXPECT_EQ(bigger->GetPixelDepth(), 32);

    // When the new world cannot be made the old one is gone all the same: null, not it.
    fv::memory::FailNextAllocationsForTesting(1000);
    LGWorld* none = UImage::UpdateOffscreen(bigger, Rect{0, 0, 7, 7}, nullptr);
    // Allocations must work again before the next world is made. Nothing is deleted here, as
    // bigger went with the failed update.
    fv::memory::FailNextAllocationsForTesting(0);
    EXPECT_EQ(none, nullptr);
    std::unique_ptr<LGWorld> fresh(UImage::UpdateOffscreen(nullptr, Rect{0, 0, 1, 1}, nullptr));
    EXPECT_TRUE(fresh);
}
