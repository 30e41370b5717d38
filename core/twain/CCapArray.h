// A capability that is a list of values, answered in an array container. The list is its
// current and its default value: MSG_GETCURRENT and MSG_GETDEFAULT answer it as MSG_GET does.
#pragma once

#include "classlib/LArray.h"
#include "core/twain/CCapability.h"

class CCapArray : public CCapability, public LArray {
public:
    CCapArray(uint32_t id, TW_UINT16 itemType, const uint32_t* values, uint32_t count,
              bool readOnly, CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // Takes an array container: its type and items replace the list. A read-only capability
    // takes only an array equal to its own (else TWRC_FAILURE, TWCC_CAPBADOPERATION);
    // items that are not 1, 2 or 4 bytes are refused (TWRC_FAILURE, TWCC_BADVALUE).
    bool SetItem(TW_CAPABILITY* cap) override;
    void GetCurrentItem(TW_CAPABILITY* cap) override { GetItem(cap); }
    void GetDefaultItem(TW_CAPABILITY* cap) override { GetItem(cap); }
    // The list has no other default: a reset keeps it (a read-only list is refused).
    void ResetItem() override { RefuseIfReadOnly(); }

    uint32_t GetCurrentValue() const override { return 0; }
    void SetCurrentValue(uint32_t) override {}
    uint32_t GetDefaultValue() const override { return 0; }

protected:
    UndoProc KeepValue() override;

private:
    // True when the host's array is this list as it stands.
    bool SameAs(TW_UINT16 type, uint32_t count, const uint8_t* items) const;
};
