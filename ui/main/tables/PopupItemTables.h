// The value tables behind the pop-up menus of the main window and its pages: the menu texts
// are resources, these tables fix the order of the entries and the value each one stands for.
// They are built at load time and never change.
#pragma once

#include "core/types/EColorMode.h"
#include "core/types/TItem.h"
#include "core/types/TRect.h"
#include "pipeline/device/SScanParam.h"
#include "pipeline/image/CImage.h"

#include <cstdint>

// Software dust-removal strengths (0 off).
enum ERemoveDust : uint32_t {
    kRemoveDustOff = 0,
    kRemoveDustLow = 1,
    kRemoveDustMiddle = 2,
    kRemoveDustHigh = 3
};

// A paper size in 1/1200 inch.
struct SDim32 {
    int32_t width;
    int32_t height;
};

extern const TItem<EColorMode> sColorModeItems;
extern const TItem<unsigned long> sResolutionItemsPlat;
extern const TItem<ERemoveDust> sRemoveDustItems;
// Paper-size codes (values of ICAP_SUPPORTEDSIZES) and, entry by entry, their dimensions: one
// pair for the Japanese layout, one for every other layout. A code means a paper only together
// with its pair (16 is 4 x 6 inches in one, 100 x 148 mm in the other).
extern const TItem<unsigned long> sSupportedSizeItems;
extern const TItem<unsigned long> sSupportedSizeItemsJap;
extern const TItem<SDim32> sPaperSizeItems;
extern const TItem<SDim32> sPaperSizeJapItems;
extern const TItem<unsigned long> sUnitsItems;
// The light path of each image-source entry: the flatbed, then four film entries that
// sFilmTypeItems tells apart (entry n of the film types belongs to source entry n + 1).
extern const TItem<unsigned long> sImageSourceItems;
extern const TItem<unsigned long> sFilmTypeItems;
// Off is the last entry of the three correction tables.
extern const TItem<EGercC> sGercCTableItems;
extern const TItem<EGercG> sGercGTableItems;
extern const TItem<EBackLight> sBackLightTableItems;
extern const TItem<unsigned long> sResolutionItems;
extern const TItem<unsigned long> sSupportedFilmSizeItems;
// Film rectangles in the units of the film scan area's resolution.
extern const TItem<Rect32> sFilmSizeItems;
extern const TItem<Rect32> sFilm35mmSleeveItems;
extern const TItem<Rect32> sFilm35mmMountItems;
// Entry 1 on, entry 2 off.
extern const TItem<unsigned long> sOnOffItems;
extern const TItem<unsigned long> sResolutionMultiItemsPlat;

// The paper of a code in the Japanese or the other layout's pair; false when the code is not
// in that pair's table.
bool FindPaperSize(unsigned long code, bool japanese, SDim32& size);
