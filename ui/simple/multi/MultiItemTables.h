// The item tables behind the multi-photo wizard's image-source pop-up: one list of flatbed
// colour modes followed by film types, each entry's light path, and the values of each group.
#pragma once

#include "core/types/EColorMode.h"
#include "core/types/TItem.h"

extern const unsigned long sMultiImageSource[];
extern const short sMultiImageSourceCount;
extern const EColorMode sMultiColorModeTable[];
extern const short sMultiColorModeTableCount;
extern const unsigned long sMultiFilmTypeTable[];
extern const short sMultiFilmTypeTableCount;

extern const TItem<unsigned long> sMultiImageSourceItems;
extern const TItem<EColorMode> sMultiColorModeItems;
extern const TItem<unsigned long> sMultiFilmTypeItems;

// The settings of pop-up entry `item` (1-based): light path 0 flatbed or 1 film, the colour
// mode, and for film the film type. False for an entry outside the list.
bool MultiSourceSettings(short item, unsigned long& lightPath, EColorMode& mode,
                         unsigned long& filmType);
// The pop-up entry of the settings: the light path's first entry plus the position of the
// colour mode (flatbed) or film type (film) in its table, minus 1; -1 when not in the tables.
short MultiSourceItem(unsigned long lightPath, EColorMode mode, unsigned long filmType);
