// A stream over a file's data fork: the marker is the fork's position and the length its end
// of file. Open the data fork (OpenDataFork) before streaming; without it the transfers
// answer fnOpnErr.
#pragma once

#include "classlib/LFile.h"
#include "classlib/LStream.h"

class LFileStream : public LFile, public LStream {
public:
    LFileStream() = default;
    explicit LFileStream(const FSSpec& inFileSpec) : LFile(inFileSpec) {}

    // The marker stays within the fork: positions beyond either end are pulled back.
    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override;
    SInt32 GetMarker() const override;
    void SetLength(SInt32 inLength) override;
    SInt32 GetLength() const override;

    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;
};
