// The data behind an Apple Event Manager descriptor, shared by the descriptor calls, the flat
// form and the event channel.
#pragma once

#include "toolbox/AppleEvents.h"
#include "toolbox/Processes.h"

#include <cstdint>
#include <span>
#include <vector>

namespace fv::appleevents {

struct AEItem;

// A plain descriptor holds bytes; a list holds items (keyword typeWildCard), a record its
// keyed items, an Apple event its parameters in `items` and its attributes in `attributes`.
struct AEValue {
    DescType type = typeNull;
    std::vector<uint8_t> bytes;
    std::vector<AEItem> items;
    std::vector<AEItem> attributes;
};

struct AEItem {
    AEKeyword key = 0;
    AEValue value;
};

// Lists, records and Apple events hold descriptors; every other type holds bytes.
constexpr bool IsContainerType(DescType type) {
    return type == typeAEList || type == typeAERecord || type == typeAppleEvent;
}

// The value of a descriptor (null for a null descriptor).
const AEValue* ValueOf(const AEDesc* desc);
// Makes `desc` own a copy of `value` (a typeNull value gives a null descriptor).
void SetDesc(AEDesc* desc, AEValue value);

// The keyed item, or null.
const AEItem* FindKey(const std::vector<AEItem>& items, AEKeyword key);
// Adds the item, or replaces the one with the same keyword.
void PutKey(std::vector<AEItem>& items, AEKeyword key, AEValue value);

// Coerces a value to `toType`; errAECoercionFail when there is no such coercion.
OSErr CoerceValue(const AEValue& value, DescType toType, AEValue& out);

// The flat form of a value, and the value rebuilt from a flat form that fills `bytes` exactly
// (errAECorruptData when it is damaged, nested too deeply or too large).
std::vector<uint8_t> FlattenValue(const AEValue& value);
OSErr UnflattenValue(std::span<const uint8_t> bytes, AEValue& out);

// A typeProcessSerialNumber value.
AEValue ProcessAddress(const ProcessSerialNumber& psn);

} // namespace fv::appleevents
