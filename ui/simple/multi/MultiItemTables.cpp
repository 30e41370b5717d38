/*
 * Translates between an entry of the source pop-up and its light path, colour mode and film type,
 * in both directions. An entry's place within its light path's group selects the value, so entries
 * sharing a light path must stay adjacent.
 */
#include "ui/simple/multi/MultiItemTables.h"

// Entries 1 to 3 are the flatbed, 4 and 5 film.
const unsigned long sMultiImageSource[] = {0, 0, 0, 1, 1};
const short sMultiImageSourceCount = 5;
const EColorMode sMultiColorModeTable[] = {kColor8Mode, kGray8Mode, kBlackWhiteMode};
const short sMultiColorModeTableCount = 3;
const unsigned long sMultiFilmTypeTable[] = {0, 1};
const short sMultiFilmTypeTableCount = 2;

// The counts are literals and must change together with the arrays.
const TItem<unsigned long> sMultiImageSourceItems(sMultiImageSource, 5);
const TItem<EColorMode> sMultiColorModeItems(sMultiColorModeTable, 3);
const TItem<unsigned long> sMultiFilmTypeItems(sMultiFilmTypeTable, 2);

bool MultiSourceSettings(short item, unsigned long& lightPath, EColorMode& mode,
                         unsigned long& filmType) {
    if (!sMultiImageSourceItems.IsValidIndex(item))
        return false;
    lightPath = sMultiImageSourceItems.GetValue(item);
    const short first = sMultiImageSourceItems.GetIndex(lightPath);
    // Entry 5 has light path 1, whose first entry is 4, so its position is 2 and the film type 1.
    const short position = short(item - first + 1);
    if (lightPath == 0) {
        if (!sMultiColorModeItems.IsValidIndex(position))
            return false;
        mode = sMultiColorModeItems.GetValue(position);
    } else {
        if (!sMultiFilmTypeItems.IsValidIndex(position))
            return false;
        filmType = sMultiFilmTypeItems.GetValue(position);
        // Film has no colour choice of its own.
        mode = kColor8Mode;
    }
    return true;
}

short MultiSourceItem(unsigned long lightPath, EColorMode mode, unsigned long filmType) {
    const short first = sMultiImageSourceItems.GetIndex(lightPath);
    if (first < 0)
        return -1;
    const short position = lightPath == 0 ? sMultiColorModeItems.GetIndex(mode)
                                          : sMultiFilmTypeItems.GetIndex(filmType);
    if (position < 0)
        return -1;
    return short(first + position - 1);
}
