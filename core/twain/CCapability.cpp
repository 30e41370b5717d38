/*
 * Does the work that capability classes share: packing items into TWAIN containers, reading a
 * host's items back as 32-bit words, and undoing a set that is refused. StNewContainer owns a new
 * container until HandTo passes it on, while StHostContainer checks each read against the locked
 * block. StKeepForRefusal notes the old state before a set changes it, and its AfterSet puts that
 * state back if the handler throws. ResetItem goes through the virtual SetItem with a container of
 * its own, so a reset follows the same path as a host's set.
 */
#include "core/twain/CCapability.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/CTwException.h"
#include "core/twain/UTwHelper.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace {

// The cast through int8_t copies the sign bit upwards: 0xFF becomes 0xFFFFFFFF, while 0x7F stays
// 0x0000007F.
uint32_t SignExtend8(uint8_t b) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(b)));
}

uint32_t SignExtend16(uint16_t h) {
    return static_cast<uint32_t>(static_cast<int32_t>(static_cast<int16_t>(h)));
}

// Fields follow the 16-bit item type without padding, so a word can lie at an odd alignment;
// memcpy reads it without needing any.
uint16_t LoadU16(const uint8_t* src) {
    uint16_t h;
    std::memcpy(&h, src, sizeof h);
    return h;
}

uint32_t LoadU32(const uint8_t* src) {
    uint32_t w;
    std::memcpy(&w, src, sizeof w);
    return w;
}

} // namespace

CCapability::CCapability(uint32_t id, TW_UINT16 containerType, TW_UINT16 itemType, bool readOnly,
                         CapHandlerProc handler)
    : mCapID(id), mContainerType(containerType), mItemType(itemType), mDeclaredType(itemType),
      mReadOnly(readOnly), mHandler(handler) {}

bool CCapability::SetItem(TW_CAPABILITY*) {
    mAppSetting = true;
    return false;
}

void CCapability::ResetItem() {
    RefuseIfReadOnly();
    // The constraint goes back first, because a host's range may have replaced the default that
    // GetDefaultValue returns below.
    RestoreConstraint();
    mItemType = mDeclaredType;
    StNewContainer container(sizeof(TW_ONEVALUE));
    container.PutU16(offsetof(TW_ONEVALUE, ItemType), GetItemType());
    // CopyItem leaves the slot untouched for types that are not 1, 2 or 4 bytes, so it has to
    // start at 0.
    uint32_t slot = 0;
    CopyItem(GetDefaultValue(), slot, GetItemType());
    container.PutU32(offsetof(TW_ONEVALUE, Item), slot);
    TW_CAPABILITY cap{TW_UINT16(mCapID), TWON_ONEVALUE, nullptr};
    container.HandTo(&cap, TWON_ONEVALUE);
    // Frees the container on the way out, even when SetItem throws.
    struct StFree {
        TW_HANDLE handle;
        ~StFree() { fv::twain::DSM_MemFree(handle); }
    } owned{cap.hContainer};
    SetItem(&cap);
    // SetItem raises the flag as it would for a host, so the flag can be cleared only after it.
    mAppSetting = false;
}

TW_INT32 CCapability::GetSupportedOperations() const {
    TW_INT32 operations = TWQC_GET | TWQC_GETCURRENT | TWQC_GETDEFAULT;
    if (!mReadOnly)
        operations |= TWQC_SET | TWQC_RESET;
    return operations;
}

bool CCapability::TakeAsOwnFixed(TW_UINT16 hostType, uint32_t value, uint32_t& word) const {
    if (mDeclaredType != TWTY_FIX32 || hostType == TWTY_FIX32)
        return false;
    double number = 0;
    switch (hostType) {
    case TWTY_INT8:
    case TWTY_INT16:
    case TWTY_INT32:
        number = int32_t(GetItemValue(value, hostType));
        break;
    case TWTY_UINT8:
        // The value arrives sign-extended, so the unsigned cases mask the extension off: a
        // TWTY_UINT8 of 200 comes in as 0xFFFFFFC8 and is 200 again after the mask.
        number = value & 0xFFu;
        break;
    case TWTY_UINT16:
        number = value & 0xFFFFu;
        break;
    case TWTY_UINT32:
        number = value;
        break;
    default:
        CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
    }
    // A fixed-point number holds whole parts of 16 bits only.
    ThrowIfTwNot_(number >= -32768 && number <= 32767, TWRC_FAILURE, TWCC_BADVALUE);
    // A float has 24 significant bits, so each whole number that passed the range test reaches the
    // conversion exactly.
    const TW_FIX32 fixed = UTwHelper::FloatToFix32(float(number));
    std::memcpy(&word, &fixed, sizeof word);
    return true;
}

void CCapability::RefuseIfReadOnly() const {
    ThrowIfTwNot_(!mReadOnly, TWRC_FAILURE, TWCC_CAPBADOPERATION);
}

void CCapability::RefuseUnlessWordType(TW_UINT16 type) {
    const uint32_t size = GetCapSize(type);
    ThrowIfTwNot_(size == 1 || size == 2 || size == 4, TWRC_FAILURE, TWCC_BADVALUE);
}

bool CCapability::CallHandler(EMsg msg, TW_CAPABILITY* cap) {
    return mHandler ? mHandler(msg, cap, this) : false;
}

uint32_t CCapability::GetCapSize(TW_UINT16 type) {
    return fv::twain::ItemSize(type);
}

void CCapability::CopyItem(uint32_t value, uint8_t* dst, TW_UINT16 type) {
    switch (GetCapSize(type)) {
    case 1:
        dst[0] = static_cast<uint8_t>(value);
        break;
    case 2: {
        const uint16_t h = static_cast<uint16_t>(value);
        std::memcpy(dst, &h, sizeof h);
        break;
    }
    case 4:
        std::memcpy(dst, &value, sizeof value);
        break;
    default:
        break;
    }
}

void CCapability::CopyItem(uint32_t value, uint32_t& dst, TW_UINT16 type) {
    switch (GetCapSize(type)) {
    case 1:
        dst = value & 0xFFu;
        break;
    case 2:
        dst = value & 0xFFFFu;
        break;
    case 4:
        dst = value;
        break;
    default:
        break;
    }
}

void CCapability::CopyItem(const uint8_t* src, uint32_t& dst, TW_UINT16 type, bool merge) {
    switch (GetCapSize(type)) {
    case 1:
        // Slot bytes 00 00 05 00 give 0 | 0 | 5 | 0 = 5. A negative byte in any part sets the high
        // bits of the result.
        dst = merge ? SignExtend8(src[0]) | SignExtend8(src[1]) | SignExtend8(src[2]) |
                          SignExtend8(src[3])
                    : SignExtend8(src[0]);
        break;
    case 2:
        dst = merge ? SignExtend16(LoadU16(src)) | SignExtend16(LoadU16(src + 2))
                    : SignExtend16(LoadU16(src));
        break;
    case 4:
        dst = LoadU32(src);
        break;
    default:
        dst = 0;
        break;
    }
}

void CCapability::CopyItem(const uint8_t* src, uint8_t* dst, TW_UINT16 type) {
    std::memcpy(dst, src, GetCapSize(type));
}

uint32_t CCapability::GetItemValue(uint32_t value, TW_UINT16 type) {
    switch (GetCapSize(type)) {
    case 1:
        return SignExtend8(static_cast<uint8_t>(value));
    case 2:
        return SignExtend16(static_cast<uint16_t>(value));
    case 4:
        return value;
    default:
        return 0;
    }
}

void* CCapability::operator new(size_t size) {
    char* block = kNewPtr(static_cast<long>(size));
    if (!block)
        throw std::bad_alloc();
    return block;
}

void CCapability::operator delete(void* block) noexcept {
    kDisposePtr(static_cast<char*>(block));
}

CCapability::StNewContainer::StNewContainer(uint64_t size) {
    // A size beyond 32 bits leaves the handle null instead of being cut to a small allocation, and
    // ends as low memory.
    if (size <= 0xFFFFFFFFu)
        mHandle = fv::twain::DSM_MemAllocate(static_cast<TW_UINT32>(size));
    ThrowIfTwNil_(mHandle);
    mData = static_cast<uint8_t*>(fv::twain::DSM_MemLock(mHandle));
    if (!mData) {
        // The destructor does not run when a constructor throws, so the handle has to be freed
        // here.
        fv::twain::DSM_MemFree(mHandle);
        mHandle = nullptr;
    }
    ThrowIfTwNil_(mData);
}

CCapability::StNewContainer::~StNewContainer() {
    if (!mHandle)
        return;
    fv::twain::DSM_MemUnlock(mHandle);
    fv::twain::DSM_MemFree(mHandle);
}

void CCapability::StNewContainer::PutU16(size_t offset, uint16_t value) const {
    std::memcpy(mData + offset, &value, sizeof value);
}

void CCapability::StNewContainer::PutU32(size_t offset, uint32_t value) const {
    std::memcpy(mData + offset, &value, sizeof value);
}

void CCapability::StNewContainer::HandTo(TW_CAPABILITY* cap, TW_UINT16 containerType) {
    fv::twain::DSM_MemUnlock(mHandle);
    cap->ConType = containerType;
    cap->hContainer = mHandle;
    // With the handle cleared the destructor returns early and does not free what the host now
    // owns.
    mHandle = nullptr;
    mData = nullptr;
}

void CCapability::GiveOneValue(TW_CAPABILITY* cap, TW_UINT16 itemType, uint32_t slot) {
    StNewContainer container(sizeof(TW_ONEVALUE));
    container.PutU16(offsetof(TW_ONEVALUE, ItemType), itemType);
    container.PutU32(offsetof(TW_ONEVALUE, Item), slot);
    container.HandTo(cap, TWON_ONEVALUE);
}

CCapability::StHostContainer::StHostContainer(const TW_CAPABILITY* cap)
    : mLock(cap ? cap->hContainer : nullptr) {
    ThrowIfTwNil_(mLock.Data());
}

const uint8_t* CCapability::StHostContainer::Bytes(uint64_t offset, uint64_t length) const {
    ThrowIfTwNot_(mLock.Covers(offset, length), TWRC_FAILURE, TWCC_BADVALUE);
    return mLock.Data() + offset;
}

TW_UINT16 CCapability::StHostContainer::ItemType() const {
    return LoadU16(Bytes(0, sizeof(TW_UINT16)));
}

uint32_t CCapability::StHostContainer::U32At(uint64_t offset) const {
    return LoadU32(Bytes(offset, sizeof(uint32_t)));
}

const uint8_t* CCapability::StHostContainer::Items(uint64_t offset, uint32_t count,
                                                   uint32_t itemSize) const {
    // The product is taken in 64 bits: 0x40000001 items of 4 bytes need 0x100000004 bytes, which
    // 32 bits would wrap to 4 and let through.
    return Bytes(offset, uint64_t(count) * std::max<uint32_t>(itemSize, 1));
}

// KeepValue runs here, so the object must be made before the set changes the value.
CCapability::StKeepForRefusal::StKeepForRefusal(CCapability& cap)
    : mCap(cap), mItemType(cap.mItemType), mAppSetting(cap.mAppSetting), mUndo(cap.KeepValue()) {}

bool CCapability::StKeepForRefusal::AfterSet(TW_CAPABILITY* cap) {
    try {
        return mCap.CallHandler(kMsgAfterSet, cap);
    } catch (const CTwException&) {
        // The undo is empty for a class that keeps no value; then only the item type and the flag
        // go back.
        if (mUndo)
            mUndo();
        mCap.mItemType = mItemType;
        mCap.mAppSetting = mAppSetting;
        throw;
    }
}
