/*
 * Reads the current file before UseResFile changes it, so the destructor can switch back.
 */
#include "classlib/StCurResFile.h"

StCurResFile::StCurResFile(ResFileRefNum inResFile) : mSaveResFile(CurResFile()) {
    if (inResFile != kResFileNotOpened)
        UseResFile(inResFile);
}

StCurResFile::~StCurResFile() {
    UseResFile(mSaveResFile);
}
