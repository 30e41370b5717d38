// A class-library stream over the data fork of a CFork: its marker and length are the fork's
// own position and size, 64-bit, with the 32-bit stream interface forwarding to them.
#pragma once

#include "classlib/LStream.h"
#include "core/support/CFork.h"

class CForkStream : public CFork, public LStream {
public:
    // The caller opens the data fork (OpenDataFork) before using the stream.
    explicit CForkStream(const FSSpec& inFileSpec);
    ~CForkStream() override;

    // The stream origins are the File Manager's position modes; from the end a positive
    // offset counts back. Errors are thrown.
    void SetMarker(SInt32 inOffset, EStreamFrom inFromWhere) override;
    virtual void SetMarker(long long inOffset, EStreamFrom inFromWhere);
    // The low 32 bits of the position.
    SInt32 GetMarker() const override;
    virtual void GetMarker(long long* outMarker) const;
    void SetLength(SInt32 inLength) override;
    virtual void SetLength(long long inLength);
    // The low 32 bits of the size.
    SInt32 GetLength() const override;
    virtual void GetLength(long long* outLength) const;
    // Transfer at the fork's position; the count becomes what was moved and the File
    // Manager's code is returned, never thrown (eofErr at the end of the fork).
    ExceptionCode PutBytes(const void* inData, SInt32& ioCount) override;
    ExceptionCode GetBytes(void* outData, SInt32& ioCount) override;

    // The same for 64-bit values held as long.
    void SetMarker(long inOffset, EStreamFrom inFromWhere) {
        SetMarker(static_cast<long long>(inOffset), inFromWhere);
    }
    void SetLength(long inLength) { SetLength(static_cast<long long>(inLength)); }
    void GetMarker(long* outMarker) const;
    void GetLength(long* outLength) const;
};
