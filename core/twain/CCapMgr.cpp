/*
 * Builds capability objects from descriptor rows, owns them, and gives the rest of the program
 * access to them by id. MakeCapability feeds rows to AddCapability, where the container type picks
 * the class. The static functions work on the store that sCurrentCapMgr points to, so one must be
 * constructed before they have any effect. Values travel as 32-bit words, converted where caller
 * and capability disagree about fixed point; wider items travel as bytes.
 */
#include "core/twain/CCapMgr.h"

#include "core/twain/CCapArray.h"
#include "core/twain/CCapEnum.h"
#include "core/twain/CCapOneValue.h"
#include "core/twain/CCapRange.h"
#include "core/twain/CTwException.h"
#include "core/twain/CapExtendedOneValue.h"
#include "core/types/EdgeConversion.h"
#include "core/twain/UTwHelper.h"

#include <cstring>
#include <memory>

// Points to the store constructed last and owns nothing.
CCapMgr* CCapMgr::sCurrentCapMgr = nullptr;

namespace {

// Whether a word must be converted between the capability's type and the caller's: only when
// exactly one of them is fixed point.
bool FixedPointDiffers(const CCapability& cap, int16_t type) {
    // This test comes first because kAsStored is not TWTY_FIX32 and would otherwise count as a
    // request for an integer. Two integer types of different width do not differ here.
    if (type == kAsStored)
        return false;
    return (cap.GetItemType() == TWTY_FIX32) != (type == TWTY_FIX32);
}

CapExtendedOneValue& Extended(CCapability& cap) {
    auto* extended = dynamic_cast<CapExtendedOneValue*>(&cap);
    ThrowIfTwNot_(extended != nullptr, TWRC_FAILURE, TWCC_BADVALUE);
    return *extended;
}

} // namespace

CCapMgr::CCapMgr() {
    sCurrentCapMgr = this;
}

CCapMgr::~CCapMgr() {
    for (ArrayIndexT i = index_First; i <= ArrayIndexT(GetCount()); ++i)
        delete (*this)[i];
    // A store that has been superseded by a newer one must not clear the newer one's pointer.
    if (sCurrentCapMgr == this)
        sCurrentCapMgr = nullptr;
}

void CCapMgr::MakeCapability(const SMakeCapParam* rows, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) {
        try {
            AddCapability(&rows[i]);
        } catch (...) {
            // Whatever went wrong, the caller sees one condition code. Rows after the failing one
            // are not tried; capabilities already added stay in the list until the destructor
            // deletes them.
            CTwException::Throw(TWRC_FAILURE, TWCC_LOWMEMORY);
        }
    }
}

void CCapMgr::AddCapability(const SMakeCapParam* row) {
    const bool readOnly = row->readOnly != 0;
    // Holds the new object until the list has it, so that an exception on the way frees it.
    std::unique_ptr<CCapability> cap;
    switch (row->containerType) {
    case TWON_ONEVALUE: {
        const uint32_t size = CCapability::GetCapSize(row->itemType);
        if (size > sizeof(uint32_t)) {
            cap.reset(new CapExtendedOneValue(row->capID, row->itemType, row->initial, size,
                                              readOnly, row->handler));
        } else {
            // A full 32-bit word is read even for a 1-byte or 2-byte item, so the record behind
            // initial must be that large.
            const uint32_t value = *static_cast<const uint32_t*>(row->initial);
            cap.reset(new CCapOneValue(row->capID, row->itemType, value, readOnly, row->handler));
        }
        break;
    }
    case TWON_ARRAY: {
        const auto* init = static_cast<const SCapArrayInit*>(row->initial);
        cap.reset(new CCapArray(row->capID, row->itemType, init->values, init->count, readOnly,
                                row->handler));
        break;
    }
    case TWON_ENUMERATION: {
        const auto* init = static_cast<const SCapEnumInit*>(row->initial);
        cap.reset(new CCapEnum(row->capID, row->itemType, init->values, init->count,
                               init->defaultIndex, init->currentIndex, readOnly, row->handler));
        break;
    }
    case TWON_RANGE: {
        const auto* init = static_cast<const SCapRangeInit*>(row->initial);
        // The arguments are all plain words, so the compiler would not notice a swap: the maximum
        // goes before the minimum.
        cap.reset(new CCapRange(row->capID, row->itemType, init->maxValue, init->minValue,
                                init->step, init->defaultValue, init->currentValue, readOnly,
                                row->handler));
        break;
    }
    default:
        return;
    }
    // The release must follow AddItem: the other way round, a throw from AddItem would leave the
    // object without an owner.
    AddItem(cap.get());
    cap.release();
}

// The search is linear and the first match wins, so a second row with the same id is never found.
// Having no store ends like having no match; the value functions test for a store beforehand and
// therefore do not throw in that case.
CCapability* CCapMgr::GetCapability(uint32_t id, bool mustExist) {
    if (sCurrentCapMgr) {
        const CCapMgr& store = *sCurrentCapMgr;
        for (ArrayIndexT i = index_First; i <= ArrayIndexT(store.GetCount()); ++i) {
            if (store[i]->GetCapID() == id)
                return store[i];
        }
    }
    ThrowIfTwNot_(!mustExist, TWRC_FAILURE, TWCC_BADCAP);
    return nullptr;
}

uint32_t CCapMgr::GetCapValue(uint32_t id, int16_t type) {
    if (!sCurrentCapMgr)
        return 0;
    const CCapability& cap = *GetCapability(id, true);
    const uint32_t word = cap.GetCurrentValue();
    if (!FixedPointDiffers(cap, type))
        return word;
    // A fixed-point word is no usable integer as it stands: 1.5 is kept as 0x80000001, whole part
    // low and fraction high, and comes out as 1.
    if (cap.GetItemType() == TWTY_FIX32)
        return static_cast<uint32_t>(fv::geometry::TruncToInt32(UTwHelper::WordToFloat(word)));
    return UTwHelper::FloatToWord(static_cast<float>(word));
}

void CCapMgr::SetCapValue(uint32_t id, uint32_t value, int16_t type) {
    if (!sCurrentCapMgr)
        return;
    CCapability& cap = *GetCapability(id, true);
    if (FixedPointDiffers(cap, type)) {
        // The capability's type decides the direction. An integer capability given 2.5 in fixed
        // point (0x80000002) stores 2. Whole numbers pass through float, which is exact up to
        // 16777216.
        value = cap.GetItemType() == TWTY_FIX32
                    ? UTwHelper::FloatToWord(static_cast<float>(value))
                    : fv::geometry::ClampToUInt32(UTwHelper::WordToFloat(value));
    }
    cap.SetCurrentValue(value);
}

uint32_t CCapMgr::GetCapDefaultValue(uint32_t id, int16_t type) {
    if (!sCurrentCapMgr)
        return 0;
    const CCapability& cap = *GetCapability(id, true);
    const uint32_t word = cap.GetDefaultValue();
    if (!FixedPointDiffers(cap, type))
        return word;
    // Unlike GetCapValue, this converts to an unsigned number, so the two can differ for negative
    // fixed-point values.
    if (cap.GetItemType() == TWTY_FIX32)
        return fv::geometry::ClampToUInt32(UTwHelper::WordToFloat(word));
    return UTwHelper::FloatToWord(static_cast<float>(word));
}

void* CCapMgr::GetCapPtr(uint32_t id) {
    if (!sCurrentCapMgr)
        return nullptr;
    return Extended(*GetCapability(id, true)).GetBuffer();
}

void CCapMgr::SetCapPtr(uint32_t id, const void* bytes) {
    if (!sCurrentCapMgr)
        return;
    Extended(*GetCapability(id, true)).SetBuffer(bytes);
}

void CCapMgr::SetAppSettingFlag(uint32_t id, uint8_t flag) {
    if (!sCurrentCapMgr)
        return;
    GetCapability(id, true)->SetApplicationSettingFlag(flag);
}

uint8_t CCapMgr::GetAppSettingFlag(uint32_t id) {
    if (!sCurrentCapMgr)
        return 0;
    return GetCapability(id, true)->GetApplicationSettingFlag();
}
