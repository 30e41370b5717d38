// A capability that is a list of values, answered in an array container. It has no current or
// default item: MSG_GETCURRENT and MSG_GETDEFAULT leave the host's record as it is.
#pragma once

#include "classlib/LArray.h"
#include "core/CCapability.h"

class CCapArray : public CCapability, public LArray {
public:
    CCapArray(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
              bool readOnly, CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // Takes an array container: its type and items replace the list.
    bool SetItem(TW_CAPABILITY* cap) override;
    void GetCurrentItem(TW_CAPABILITY*) override {}
    void GetDefaultItem(TW_CAPABILITY*) override {}

    uint32_t GetCurrentValue() const override { return 0; }
    void SetCurrentValue(uint32_t) override {}
    uint32_t GetDefaultValue() const override { return 0; }
};
