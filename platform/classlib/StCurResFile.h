// Remembers the current resource file for a scope and restores it at the scope's end.
#pragma once

#include "toolbox/Resources.h"

class StCurResFile {
public:
    // With a file other than -1, also makes that file current for the scope.
    explicit StCurResFile(ResFileRefNum inResFile = kResFileNotOpened);
    ~StCurResFile();
    StCurResFile(const StCurResFile&) = delete;
    StCurResFile& operator=(const StCurResFile&) = delete;

private:
    ResFileRefNum mSaveResFile;
};
