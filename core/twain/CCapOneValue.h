// A capability with one value of at most four bytes, answered in a one-value container. It
// reports its current value for MSG_GETDEFAULT too.
#pragma once

#include "core/twain/CCapability.h"

class CCapOneValue : public CCapability {
public:
    CCapOneValue(uint32_t id, TW_UINT16 itemType, uint32_t value, bool readOnly,
                 CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // Takes a one-value, or the current item of an enumeration. A read-only capability accepts
    // only its present type and value.
    bool SetItem(TW_CAPABILITY* cap) override;
    void GetCurrentItem(TW_CAPABILITY* cap) override { GetItem(cap); }
    void GetDefaultItem(TW_CAPABILITY* cap) override { GetItem(cap); }

    uint32_t GetCurrentValue() const override { return mCurrentValue; }
    void SetCurrentValue(uint32_t value) override { mCurrentValue = value; }
    uint32_t GetDefaultValue() const override { return mDefaultValue; }

protected:
    UndoProc KeepValue() override;

private:
    uint32_t mDefaultValue;
    uint32_t mCurrentValue;
};
