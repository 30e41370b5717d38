#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until the memory transfer is built.
TW_UINT16 CIop::ImageMemXfer(TW_IMAGEMEMXFER*) { return TWRC_FAILURE; }
TW_UINT16 CIop::GetPendingGet(TW_UINT16*) { return TWRC_FAILURE; }
TW_UINT16 CIop::GetPendingXfer(TW_UINT16*) { return TWRC_FAILURE; }
TW_UINT16 CIop::GetPendingReset() { return TWRC_FAILURE; }
