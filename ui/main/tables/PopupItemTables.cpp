/*
 * Wraps fixed arrays of scan settings in lookup tables that turn a one-based menu entry into a
 * value and a value back into its entry. The arrays stay private here, and the rest of the program
 * sees the TItem objects built over them. Position ties some tables together: a paper code and its
 * dimensions share an entry number, so a change to one array of such a pair needs the same change
 * in the other. FindPaperSize walks those pairs.
 */
#include "ui/main/tables/PopupItemTables.h"

namespace {

// The entry count comes from the array's own type, so adding or dropping a value needs no second
// edit.
template <class T, short N>
constexpr TItem<T> Table(const T (&values)[N]) {
    return TItem<T>(values, N);
}

const EColorMode sColorModeTable[] = {kBlackWhiteMode, kGray8Mode, kColor8Mode, kColor16Mode};
const unsigned long sResolutionTablePlat[] = {75, 100, 150, 200, 300, 400, 600, 1200};
const ERemoveDust sRemoveDustTable[] = {kRemoveDustOff, kRemoveDustLow, kRemoveDustMiddle,
                                        kRemoveDustHigh};
const unsigned long sSupportedSizeTable[] = {53, 16, 14, 24, 25, 1, 3, 0, 4, 2, 6, 11};
// The order differs from the other layout: code 2 stands before 1 here and after 4 there. Entry n
// belongs to entry n of sPaperSizeTableJap, 15 in each.
const unsigned long sSupportedSizeTableJap[] = {53, 7, 5, 16, 14, 13, 22, 24,
                                                25, 2, 1, 3,  0,  6,  11};
const SDim32 sPaperSizeTable[] = {
    {4252, 2600},   {4800, 7200},   {7200, 4800},   {6993, 9922},  {9922, 6993},   {9922, 14032},
    {10208, 13200}, {10208, 14032}, {10205, 16800}, {8600, 12142}, {12142, 17197}, {14032, 19843},
};
const SDim32 sPaperSizeTableJap[] = {
    {4252, 2600},  {4205, 6000},   {6000, 4205},   {4725, 6993},   {6993, 4725},
    {6000, 8410},  {8410, 6000},   {6993, 9922},   {9922, 6993},   {8600, 12142},
    {9922, 14032}, {10208, 13200}, {10208, 14032}, {12142, 17197}, {14032, 19843},
};
const unsigned long sUnitsTable[] = {0, 1, 5};
// The four film entries share the value 1, so that value alone cannot lead back to one of them.
const unsigned long sImageSource[] = {0, 1, 1, 1, 1};
const unsigned long sFilmTypeTable[] = {0, 1, 2, 3};
const EGercC sGercCTable[] = {EGercC(3), EGercC(2), EGercC(1), kGercCOff};
const EGercG sGercGTable[] = {kGercGHigh, kGercGMiddle, kGercGLow, kGercGOff};
const EBackLight sBackLightTable[] = {kBackLightHigh, kBackLightMiddle, kBackLightLow,
                                      kBackLightOff};
const unsigned long sResolutionTable[] = {75, 150, 300, 600, 1200, 2400};
const unsigned long sSupportedFilmSizeTable[] = {0, 1};
const Rect32 sFilmSizeTable[] = {{3175, 8976, 6577, 11252}, {4866, 9028, 8079, 11201}};
// Six frames, each 3402 long (6577 - 3175) and starting 3590 or 3591 after the one before. The
// first is also entry 1 of sFilmSizeTable.
const Rect32 s35mmSleeveSizeTable[] = {
    {3175, 8976, 6577, 11252},   {6765, 8976, 10167, 11252},  {10356, 8976, 13758, 11252},
    {13946, 8976, 17348, 11252}, {17537, 8976, 20939, 11252}, {21128, 8976, 24530, 11252},
};
// Four frames, each 3213 long and starting 5386 after the one before. The first is also entry 2 of
// sFilmSizeTable.
const Rect32 s35mmMountSizeTable[] = {
    {4866, 9028, 8079, 11201},
    {10252, 9028, 13465, 11201},
    {15638, 9028, 18851, 11201},
    {21024, 9028, 24237, 11201},
};
const unsigned long sOnOffTable[] = {1, 0};
const unsigned long sResolutionMultiTablePlat[] = {75, 100, 150, 200, 300};

} // namespace

// constinit makes the compiler refuse a table that would need code at start-up, so static objects
// elsewhere can read these whatever the order of construction.
constinit const TItem<EColorMode> sColorModeItems = Table(sColorModeTable);
constinit const TItem<unsigned long> sResolutionItemsPlat = Table(sResolutionTablePlat);
constinit const TItem<ERemoveDust> sRemoveDustItems = Table(sRemoveDustTable);
constinit const TItem<unsigned long> sSupportedSizeItems = Table(sSupportedSizeTable);
constinit const TItem<unsigned long> sSupportedSizeItemsJap = Table(sSupportedSizeTableJap);
constinit const TItem<SDim32> sPaperSizeItems = Table(sPaperSizeTable);
constinit const TItem<SDim32> sPaperSizeJapItems = Table(sPaperSizeTableJap);
constinit const TItem<unsigned long> sUnitsItems = Table(sUnitsTable);
constinit const TItem<unsigned long> sImageSourceItems = Table(sImageSource);
constinit const TItem<unsigned long> sFilmTypeItems = Table(sFilmTypeTable);
constinit const TItem<EGercC> sGercCTableItems = Table(sGercCTable);
constinit const TItem<EGercG> sGercGTableItems = Table(sGercGTable);
constinit const TItem<EBackLight> sBackLightTableItems = Table(sBackLightTable);
constinit const TItem<unsigned long> sResolutionItems = Table(sResolutionTable);
constinit const TItem<unsigned long> sSupportedFilmSizeItems = Table(sSupportedFilmSizeTable);
constinit const TItem<Rect32> sFilmSizeItems = Table(sFilmSizeTable);
constinit const TItem<Rect32> sFilm35mmSleeveItems = Table(s35mmSleeveSizeTable);
constinit const TItem<Rect32> sFilm35mmMountItems = Table(s35mmMountSizeTable);
constinit const TItem<unsigned long> sOnOffItems = Table(sOnOffTable);
constinit const TItem<unsigned long> sResolutionMultiItemsPlat = Table(sResolutionMultiTablePlat);

// Finds the code's entry in one table and reads the same entry of its partner. Code 16 is entry 2
// of the general pair, 4800 x 7200, but entry 4 of the Japanese pair, 4725 x 6993.
bool FindPaperSize(unsigned long code, bool japanese, SDim32& size) {
    const TItem<unsigned long>& codes = japanese ? sSupportedSizeItemsJap : sSupportedSizeItems;
    const TItem<SDim32>& papers = japanese ? sPaperSizeJapItems : sPaperSizeItems;
    const short index = codes.GetIndex(code);
    // An unknown code gives an index below 1; the second test covers a size table shorter than its
    // code table. Either way `size` keeps what the caller had in it.
    if (index < 1 || !papers.IsValidIndex(index))
        return false;
    size = papers.GetValue(index);
    return true;
}
