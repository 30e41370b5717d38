// A stream over a relocatable block that it owns and that grows as bytes are written past
// its end.
#pragma once

#include "classlib/LStream.h"

class LHandleStream : public LStream {
public:
    // An empty block.
    LHandleStream();
    // Takes over the block (null: an empty one); its size is the length.
    explicit LHandleStream(Handle inHandle);
    ~LHandleStream() override;

    Handle GetDataHandle() const { return mDataH; }
    // Gives the block to the caller; the stream starts again with an empty one.
    Handle DetachDataHandle();
    // Takes over another block, disposing of the current one.
    void SetDataHandle(Handle inHandle);

    // Resizes the block; the Memory Manager's error is thrown.
    void SetLength(SInt32 inLength) override;

    ExceptionCode PutBytes(const void* inBuffer, SInt32& ioByteCount) override;
    // Fewer bytes than asked at the end: eofErr.
    ExceptionCode GetBytes(void* outBuffer, SInt32& ioByteCount) override;

private:
    Handle mDataH = nullptr;
};
