/*
 * Holds a capability item too wide for a word in a byte buffer the object owns, and moves it to
 * and from the host's containers. A get copies the buffer into a new one-value container; a set
 * takes the item of a one-value or the current item of an enumeration. Handler calls surround
 * both, and a true answer beforehand replaces the copying, as when the frames handler stores the
 * area itself.
 */
#include "core/twain/CapExtendedOneValue.h"

#include "core/support/CCommonRoutine.h"
#include "core/twain/CTwException.h"

#include <algorithm>
#include <cstring>
#include <vector>

CapExtendedOneValue::CapExtendedOneValue(uint32_t id, TW_UINT16 itemType, const void* initial,
                                         uint32_t size, bool readOnly, CapHandlerProc handler)
    : CCapOneValue(id, itemType, 0, readOnly, handler), mBuffer(kNewPtr(long(size))), mSize(size) {
    ThrowIfTwNil_(mBuffer);
    if (initial)
        std::memcpy(mBuffer, initial, size);
}

CapExtendedOneValue::~CapExtendedOneValue() {
    kDisposePtr(mBuffer);
}

bool CapExtendedOneValue::GetItem(TW_CAPABILITY* cap) {
    if (!CallHandler(kMsgBeforeGet, cap)) {
        StNewContainer container(uint64_t(offsetof(TW_ONEVALUE, Item)) + mSize);
        container.PutU16(offsetof(TW_ONEVALUE, ItemType), GetItemType());
        // A set can change the item type while the buffer keeps its size, so the smaller of the
        // two bounds the copy.
        std::memcpy(container.At(offsetof(TW_ONEVALUE, Item)), mBuffer,
                    std::min(GetCapSize(GetItemType()), mSize));
        container.HandTo(cap, TWON_ONEVALUE);
    }
    return CallHandler(kMsgAfterGet, cap);
}

bool CapExtendedOneValue::SetItem(TW_CAPABILITY* cap) {
    StKeepForRefusal kept(*this);
    if (!CallHandler(kMsgBeforeSet, cap)) {
        ThrowIfTwNot_(cap->ConType == TWON_ONEVALUE || cap->ConType == TWON_ENUMERATION,
                      TWRC_FAILURE, TWCC_CAPBADOPERATION);
        CCapability::SetItem(cap);
        StHostContainer host(cap);
        const TW_UINT16 hostType = host.ItemType();
        if (cap->ConType == TWON_ONEVALUE) {
            TakeHostItem(host, offsetof(TW_ONEVALUE, Item), hostType);
        } else {
            const uint32_t count = host.U32At(offsetof(TW_ENUMERATION, NumItems));
            const uint32_t index = host.U32At(offsetof(TW_ENUMERATION, CurrentIndex));
            // The index counts from zero, so this also refuses an empty list.
            ThrowIfTwNot_(index < count, TWRC_FAILURE, TWCC_BADVALUE);
            const uint32_t size = GetCapSize(hostType);
            host.Items(offsetof(TW_ENUMERATION, ItemList), count, size);
            // The product is taken in 64 bits so that a large index cannot wrap; index 2 of
            // 16-byte frames starts 32 bytes into the list.
            TakeHostItem(host, offsetof(TW_ENUMERATION, ItemList) + uint64_t(index) * size,
                         hostType);
        }
    }
    return kept.AfterSet(cap);
}

void CapExtendedOneValue::TakeHostItem(const StHostContainer& host, uint64_t offset,
                                       TW_UINT16 hostType) {
    // A read-only item accepts a set that repeats its type and all mSize bytes, including any
    // after a string's terminator.
    if (IsReadOnly()) {
        ThrowIfTwNot_(hostType == GetItemType(), TWRC_FAILURE, TWCC_CAPBADOPERATION);
        ThrowIfTwNot_(std::memcmp(host.Bytes(offset, mSize), mBuffer, mSize) == 0, TWRC_FAILURE,
                      TWCC_CAPBADOPERATION);
    }
    // A type wider than the buffer gives only as many bytes as the buffer holds.
    const uint32_t length = std::min(GetCapSize(hostType), mSize);
    const uint8_t* item = host.Bytes(offset, length);
    SetItemType(hostType);
    // A narrower type replaces only the start: 4 bytes sent to a 16-byte buffer leave bytes 4 to
    // 15 unchanged.
    std::memcpy(mBuffer, item, length);
}

uint32_t CapExtendedOneValue::GetCurrentValue() const {
    CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
}

void CapExtendedOneValue::SetCurrentValue(uint32_t) {
    CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
}

uint32_t CapExtendedOneValue::GetDefaultValue() const {
    CTwException::Throw(TWRC_FAILURE, TWCC_BADVALUE);
}

// The source must have mSize readable bytes, even for a shorter string; neither the read-only flag
// nor the handler is consulted.
void CapExtendedOneValue::SetBuffer(const void* bytes) {
    std::memcpy(mBuffer, bytes, mSize);
}

// The undo owns a copy of the bytes but points to this object, so it must not outlive it.
CCapability::UndoProc CapExtendedOneValue::KeepValue() {
    return [this, bytes = std::vector<char>(mBuffer, mBuffer + mSize)] {
        std::memcpy(mBuffer, bytes.data(), mSize);
    };
}
