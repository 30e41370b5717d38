#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// The user interface and the host's events join here.
