// fvscan against the data source as a user has it installed, on the emulated scanner: the
// source's home, an output and a temporary folder of the test's own, the build tree's TWAIN
// folder and source manager.
#pragma once

#include "core/InstalledSource.h"
#include "support/TestEnvironment.h"

namespace fv::test {

struct InstalledFvscan {
    InstalledSource installed;
    TempDir out;
    TempDir tmp;
    ScopedEnv tmpEnv{"TMPDIR", tmp.path()};
    ScopedEnv twain{"FV_TWAIN_DIR", FV_BUILD_TWAIN_DIR};
    ScopedEnv manager{"FV_TWAIN_DSM", FV_DSM_LIBRARY};
};

} // namespace fv::test
