// -A, --all-options: the source's capabilities, each with its current value and what it may
// take, in the spirit of scanimage -A.
#pragma once

#include "TwainSession.h"

#include <cstdio>

namespace fv::scan {

// Lists every capability the source names in CAP_SUPPORTEDCAPS (or, without that, the usual
// image capabilities) on `out`: its name, the values it takes and its current value.
void ListCapabilities(TwainSession& session, std::FILE* out);

} // namespace fv::scan
