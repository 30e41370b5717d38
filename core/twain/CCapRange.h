// A capability that takes any value of a range, answered in a range container. Values the host
// sets are not tested against the limits, but a range whose minimum lies above its maximum or
// whose step is 0 is refused (TWRC_FAILURE, TWCC_BADVALUE).
#pragma once

#include "core/twain/CCapability.h"

class CCapRange : public CCapability {
public:
    CCapRange(uint32_t id, TW_UINT16 itemType, uint32_t maxValue, uint32_t minValue, uint32_t step,
              uint32_t defaultValue, uint32_t currentValue, bool readOnly, CapHandlerProc handler);

    bool GetItem(TW_CAPABILITY* cap) override;
    // A range replaces all five values (until a reset); a one-value the current one. A whole
    // number sent to a fixed-point range is that number in fixed point: the type stays. A read-only capability
    // takes only its own values (else TWRC_FAILURE, TWCC_CAPBADOPERATION); items that are
    // not 1, 2 or 4 bytes are refused (TWRC_FAILURE, TWCC_BADVALUE).
    bool SetItem(TW_CAPABILITY* cap) override;
    // One-value containers of the current and the default value; the handler is not called.
    void GetCurrentItem(TW_CAPABILITY* cap) override;
    void GetDefaultItem(TW_CAPABILITY* cap) override;

    uint32_t GetCurrentValue() const override { return mCurrentValue; }
    void SetCurrentValue(uint32_t value) override { mCurrentValue = value; }
    uint32_t GetDefaultValue() const override { return mDefaultValue; }

    uint32_t GetMaxValue() const { return mMaxValue; }
    void SetMaxValue(uint32_t value) { mMaxValue = value; }
    uint32_t GetMinValue() const { return mMinValue; }

protected:
    UndoProc KeepValue() override;
    // The limits, step and default the range was made with.
    void RestoreConstraint() override;

private:
    uint32_t mCurrentValue;
    uint32_t mDefaultValue;
    uint32_t mMaxValue;
    uint32_t mMinValue;
    uint32_t mStep;
    struct {
        uint32_t maxValue, minValue, step, defaultValue;
    } mInitial;
};
