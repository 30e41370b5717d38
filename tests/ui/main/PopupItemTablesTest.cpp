/*
 * Pins the contents of the pop-up tables and the lookup of paper sizes by code. Tables translate
 * between one-based menu positions and stored values in both directions, so a moved, added or
 * removed row shows up as a changed index or count. The paper lookup takes the layout as well as
 * the code, since one code can mean two papers.
 */
#include "ui/main/tables/PopupItemTables.h"

#include <gtest/gtest.h>

TEST(PopupItemTables, IndexesAreOneBasedFirstMatches) {
    EXPECT_EQ(sOnOffItems.GetIndex(1), 1);
    EXPECT_EQ(sOnOffItems.GetIndex(0), 2);
    // A value that is not in the table gives -1, not 0, so callers must tell it apart from a
    // position, which starts at 1.
    EXPECT_EQ(sOnOffItems.GetIndex(0xFFFF), -1);
    EXPECT_EQ(sImageSourceItems.GetIndex(1), 2) << "the first film entry";
    EXPECT_EQ(sImageSourceItems.GetIndex(0), 1);
    EXPECT_EQ(sFilmTypeItems.GetValue(3), 2u);
    EXPECT_EQ(sGercCTableItems.GetIndex(kGercCOff), 4);
    EXPECT_EQ(sGercGTableItems.GetIndex(kGercGOff), 4);
    EXPECT_EQ(sBackLightTableItems.GetIndex(kBackLightOff), 4);
    EXPECT_EQ(sBackLightTableItems.GetIndex(kBackLightHigh), 1);
    EXPECT_EQ(sColorModeItems.GetIndex(kColor16Mode), 4);
    EXPECT_EQ(sColorModeItems.GetIndex(kGray16Mode), -1);
    EXPECT_EQ(sUnitsItems.GetIndex(5), 3);
    EXPECT_EQ(sRemoveDustItems.GetIndex(kRemoveDustHigh), 4);
    EXPECT_EQ(sResolutionItemsPlat.GetIndex(1200), 8);
    EXPECT_EQ(sResolutionItemsPlat.GetIndex(2400), -1);
    EXPECT_EQ(sResolutionItems.GetIndex(2400), 6);
    EXPECT_EQ(sResolutionMultiItemsPlat.GetCount(), 5);
    EXPECT_EQ(sSupportedFilmSizeItems.GetIndex(1), 2);

    const Rect32 mount{10252, 9028, 13465, 11201};
    EXPECT_EQ(sFilm35mmMountItems.GetIndex(mount), 2);
    EXPECT_EQ(sFilm35mmSleeveItems.GetCount(), 6);
    EXPECT_EQ(sFilm35mmSleeveItems.GetValue(6).bottom, 24530);
    EXPECT_EQ(sFilmSizeItems.GetValue(2).right, 11201);
}

TEST(PopupItemTables, PaperCodesMeanAPaperOnlyWithTheirLayout) {
    struct Case {
        unsigned long code;
        bool japanese;
        int32_t width, height;
    };
    // Sizes count 1200 to the inch: code 16 is 4 x 6 inches in one layout and 4725 x 6993, about
    // 100 x 148 mm, in the other. Code 0 is the same paper in both.
    const Case cases[] = {
        {16, false, 4800, 7200}, {16, true, 4725, 6993},    {14, false, 7200, 4800},
        {14, true, 6993, 4725},  {0, false, 10208, 14032},  {0, true, 10208, 14032},
        {53, true, 4252, 2600},  {11, false, 14032, 19843}, {5, true, 6000, 4205},
        {22, true, 8410, 6000},  {4, false, 10205, 16800},
    };
    for (const Case& c : cases) {
        SDim32 size{-1, -1};
        ASSERT_TRUE(FindPaperSize(c.code, c.japanese, size)) << c.code;
        EXPECT_EQ(size.width, c.width) << c.code << " " << c.japanese;
        EXPECT_EQ(size.height, c.height) << c.code << " " << c.japanese;
    }
    // A failed lookup must leave the caller's size alone, which the -1 start value shows.
    SDim32 untouched{-1, -1};
    EXPECT_FALSE(FindPaperSize(5, false, untouched)) << "5 is a Japanese code only";
    EXPECT_EQ(untouched.width, -1);
    EXPECT_EQ(sSupportedSizeItems.GetCount(), 12);
    EXPECT_EQ(sSupportedSizeItemsJap.GetCount(), 15);
    EXPECT_EQ(sPaperSizeItems.GetCount(), 12);
    EXPECT_EQ(sPaperSizeJapItems.GetCount(), 15);
}
