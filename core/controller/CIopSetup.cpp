#include "core/controller/CIop.h"

#include "toolbox/MacErrors.h"

// Placeholders until the defaults and profiles are built.
short CIop::SetupCapabilities() { return unimpErr; }
short CIop::SetDefaultCapabilities() { return unimpErr; }
short CIop::SetCurrentProfile() { return unimpErr; }
