// The tables of the advanced settings panel beyond those of the main window: the colour-mode
// choices of the flatbed without 16-bit output and of film, and the descriptor rows of the
// panel's own purpose (a base row and one variant per layout language).
#pragma once

#include "core/types/EColorMode.h"
#include "core/types/TItem.h"
#include "ui/simple/items/SSimItemDesc.h"

extern const TItem<EColorMode> sStdColorModeItems;
// The film table with 16-bit modes is the one the film scan dialog lists (1, 2, 3, 5).
extern const TItem<EColorMode> sColoFilmColorModeItems;
extern const TItem<EColorMode> sMultiColoFilmColorModeItems;

extern const SSimItemDesc sAdvPurposeItemDesc[];
extern const long sAdvPurposeItemCount;
