// A one-value capability whose item is wider than four bytes (a frame, a string, a double,
// a file specification, a profile record). The item lives in a buffer of its own; the value
// word cannot hold its address on this machine, so the rest of the data source reaches the
// item through GetBuffer and SetBuffer.
#pragma once

#include "core/twain/CCapOneValue.h"

class CapExtendedOneValue : public CCapOneValue {
public:
    // Throws (TWRC_FAILURE, TWCC_LOWMEMORY) when the buffer cannot be allocated.
    CapExtendedOneValue(uint32_t id, TW_UINT16 itemType, const void* initial, uint32_t size,
                        bool readOnly, CapHandlerProc handler);
    ~CapExtendedOneValue() override;

    bool GetItem(TW_CAPABILITY* cap) override;
    bool SetItem(TW_CAPABILITY* cap) override;
    // The item is its own default: a reset keeps it (a read-only item is refused).
    void ResetItem() override { RefuseIfReadOnly(); }

    // The item has no word value: these throw (TWRC_FAILURE, TWCC_BADVALUE).
    uint32_t GetCurrentValue() const override;
    void SetCurrentValue(uint32_t value) override;
    uint32_t GetDefaultValue() const override;

    // The item's bytes; the default is the same buffer.
    void* GetBuffer() const { return mBuffer; }
    uint32_t GetBufferSize() const { return mSize; }
    // Copies GetBufferSize() bytes from `bytes` into the buffer.
    void SetBuffer(const void* bytes);

protected:
    UndoProc KeepValue() override;

private:
    // The bytes a host sent as the item, with the read-only test.
    void TakeHostItem(const StHostContainer& host, uint64_t offset, TW_UINT16 hostType);

    char* mBuffer;
    uint32_t mSize;
};
