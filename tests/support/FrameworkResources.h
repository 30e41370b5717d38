// The data source framework's resource file in the build tree's TWAIN folder (FV_TWAIN_DIR), as
// the tests that need the framework's resources open it.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacErrors.h"
#include "toolbox/Resources.h"

#include <cstdlib>
#include <string>

namespace fv::test {

inline std::string FrameworkResourcePath() {
    const char* twain = std::getenv("FV_TWAIN_DIR");
    return std::string(twain ? twain : "") +
           "/Quelmora 7100K.ds/Contents/Frameworks/FVKT101.framework/Contents/Resources/"
           "FVKT101.rsrc";
}

// Opens it read-only into `file`.
inline OSErr OpenFrameworkResources(ResFileRefNum* file) {
    const std::string path = FrameworkResourcePath();
    FSRef ref{};
    if (const OSErr err = FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), &ref, nullptr))
        return err;
    return FSOpenResourceFile(&ref, 0, nullptr, fsRdPerm, file);
}

} // namespace fv::test
