// The TWAIN source manager, loaded the way Linux TWAIN hosts load it.
//
// The library named by $FV_TWAIN_DSM when set (and nothing else then); otherwise the system's
// libtwaindsm when one is installed, else our own manager from ../lib/libfvdsm.so beside this
// program (as the build tree lays them out). The system's manager only searches the
// installed TWAIN folder, so when $FV_TWAIN_DIR points elsewhere our manager, which follows
// it, comes first.
#pragma once

#include "twain/TWAIN.h"

#include <string>
#include <vector>

namespace fv::scan {

class SourceManagerLibrary {
public:
    // Throws ScanError (kNoSourceManager) naming what was tried when none loads.
    SourceManagerLibrary();
    ~SourceManagerLibrary();
    SourceManagerLibrary(const SourceManagerLibrary&) = delete;
    SourceManagerLibrary& operator=(const SourceManagerLibrary&) = delete;

    DSMENTRYPROC Entry() const { return mEntry; }
    const std::string& Path() const { return mPath; }

    // The libraries tried, in order.
    static std::vector<std::string> Candidates();

private:
    void* mHandle = nullptr;
    DSMENTRYPROC mEntry = nullptr;
    std::string mPath;
};

} // namespace fv::scan
