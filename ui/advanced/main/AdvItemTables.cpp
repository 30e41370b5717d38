#include "ui/advanced/main/AdvItemTables.h"

namespace {

const EColorMode sStdColorModeTable[] = {kBlackWhiteMode, kGray8Mode, kColor8Mode};
const EColorMode sMultiColoFilmColorModeTable[] = {kGray8Mode, kColor8Mode};

} // namespace

const TItem<EColorMode> sStdColorModeItems(sStdColorModeTable, 3);
const TItem<EColorMode> sMultiColoFilmColorModeItems(sMultiColoFilmColorModeTable, 2);

// The base row (custom entry, either purpose), then its Japanese and other-language variants:
// their masks pick the free crop, every screen size and the print sizes of the layout.
const SSimItemDesc sAdvPurposeItemDesc[] = {
    SSimItemDesc(0xA0000008, 0, "", UDataType(), UDataType(), UDataType(), 0),
    SSimItemDesc(0xA1000008, 0, "", UDataType(), UDataType(), UDataType(), 0x4B3FFBEF),
    SSimItemDesc(0xA2000008, 0, "", UDataType(), UDataType(), UDataType(), 0x4B3FFFD3),
};
const long sAdvPurposeItemCount = 3;
