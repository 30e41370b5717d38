// A stream over a caller's buffer of fixed size (not owned). The length can shrink and grow
// back up to the buffer's size; transfers stop at the length and report the shortfall.
#pragma once

#include "classlib/LStream.h"

class LDataStream : public LStream {
public:
    LDataStream(void* inBuffer, SInt32 inLength);

    void* GetBuffer() const { return mBuffer; }
    // Beyond the buffer's size throws paramErr.
    void SetLength(SInt32 inLength) override;

    // Fewer bytes than asked at the end: ioErr (writing) or eofErr (reading).
    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;

private:
    unsigned char* mBuffer;
    SInt32 mCapacity;
};
