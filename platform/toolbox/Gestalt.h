// Gestalt: system facts answered from a table of selectors.
#pragma once

#include "toolbox/MacTypes.h"

// 'sysv': the system version as BCD (0x1049 for 10.4.9); 'cmtc': the colour-management
// version; 'evnt': Apple-event support bits. Unknown selectors answer gestaltUndefSelectorErr.
OSErr Gestalt(OSType selector, SInt32* response);

namespace fv::gestalt {
// Replaces the answer to one selector (tests); a null value removes it.
void SetValueForTesting(OSType selector, const SInt32* value);
} // namespace fv::gestalt
