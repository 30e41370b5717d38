// A class-library file whose data fork is reached through the 64-bit fork calls, for files
// that can pass 2 GB (the scan spool files).
#pragma once

#include "classlib/LFile.h"
#include "toolbox/Files.h"

class CFork : public LFile {
public:
    explicit CFork(const FSSpec& inFileSpec);
    // Closes the data fork and the resource fork; errors of both closes are swallowed.
    ~CFork() override;

    // Makes the file's FSRef and opens its data fork; failures throw their code and leave
    // the reference number -1.
    SInt16 OpenDataFork(SInt16 inPermission) override;
    // Closes the data fork when open (a close error is thrown) and flushes the volume.
    void CloseDataFork() override;
    // The whole data fork in a new handle owned by the caller; a fork of 2^31 bytes or more
    // throws -1 without reading.
    Handle ReadDataFork() override;
    // Writes the data from the start and ends the fork after the bytes written (even when the
    // write failed, whose error is then thrown); answers the bytes written.
    SInt32 WriteDataFork(const void* inData, SInt32 inCount) override;

protected:
    FSRef mFileRef{};
};
