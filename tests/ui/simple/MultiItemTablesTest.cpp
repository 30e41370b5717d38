// The wizard's image-source entries: 1 colour, 2 gray, 3 black and white on the flatbed, 4
// colour negative and 5 colour positive film, read in both directions.
#include "ui/simple/multi/MultiItemTables.h"

#include <gtest/gtest.h>

namespace {

TEST(MultiItemTables, EachEntryHasItsLightPathColourModeAndFilmTypeBothWays) {
    struct Case {
        short item;
        unsigned long lightPath;
        EColorMode mode;
        unsigned long filmType;
    };
    const Case cases[] = {
        {1, 0, kColor8Mode, 0},     {2, 0, kGray8Mode, 0}, {3, 0, kBlackWhiteMode, 0},
        {4, 1, kColor8Mode, 0},     {5, 1, kColor8Mode, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.item);
        // The results start with values that no entry has, kColor16Mode among them, so a setting
        // the call leaves unwritten is noticed.
        unsigned long lightPath = 99, filmType = 99;
        EColorMode mode = kColor16Mode;
        ASSERT_TRUE(MultiSourceSettings(c.item, lightPath, mode, filmType));
        EXPECT_EQ(lightPath, c.lightPath);
        EXPECT_EQ(mode, c.mode);
        // Film type has a meaning only on light path 1, so for the flatbed entries whatever the
        // call leaves there is accepted.
        if (c.lightPath == 1) {
            EXPECT_EQ(filmType, c.filmType);
        }
        // The way back is fed from the table and not from the results above, so the two directions
        // cannot hide each other's mistakes.
        EXPECT_EQ(MultiSourceItem(c.lightPath, c.mode, c.filmType), c.item);
    }
}

TEST(MultiItemTables, EntriesAndSettingsOutsideTheTablesAreRefused) {
    unsigned long lightPath = 0, filmType = 0;
    EColorMode mode = kColor8Mode;
    // 0 and 6 lie just outside the entries 1 to 5.
    EXPECT_FALSE(MultiSourceSettings(0, lightPath, mode, filmType));
    EXPECT_FALSE(MultiSourceSettings(6, lightPath, mode, filmType));
    // These have one value each that no entry uses: the mode, the film type and the light path. -1
    // cannot be mistaken for an entry, as those start at 1.
    EXPECT_EQ(MultiSourceItem(0, kColor16Mode, 0), -1);
    EXPECT_EQ(MultiSourceItem(1, kColor8Mode, 2), -1);
    EXPECT_EQ(MultiSourceItem(2, kColor8Mode, 0), -1);
}

} // namespace
