// Finding a running application of this system (the button monitor) by type, creator and
// name.
#pragma once

#include "toolbox/Processes.h"

// The first running process, in the system's order, whose type and creator match and, when
// `name` is not null, whose name equals it exactly (case and diacritics count). False with
// the no-process serial number when there is none.
bool FindProcess(unsigned long type, unsigned long creator, const unsigned char* name,
                 ProcessSerialNumber& psn);
