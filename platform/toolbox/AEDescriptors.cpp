// Descriptors, lists, records, Apple events' parameters and attributes, and coercion.
#include "toolbox/AEDescData.h"
#include "toolbox/AppleEvents.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>

// The heap storage behind every non-null descriptor. SetDesc allocates it and AEDisposeDesc
// deletes it, so each descriptor made here owns exactly one. Copying the AEDesc struct itself only
// copies the pointer, after which just one of the two structs may be disposed; AEDuplicateDesc
// makes a real copy.
struct OpaqueAEDataStorageType {
    fv::appleevents::AEValue value;
};

namespace fv::appleevents {
namespace {

// Copies the bytes without checking them. Callers that pass outside data run ValidPlainData first;
// a size of zero never touches `data`, which may then be null.
AEValue PlainValue(DescType type, const void* data, Size size) {
    AEValue value;
    value.type = type;
    if (size > 0)
        value.bytes.assign(static_cast<const uint8_t*>(data),
                           static_cast<const uint8_t*>(data) + size);
    return value;
}

// A null pointer is accepted only together with size 0. Container types are refused because raw
// bytes could not fill their item vectors.
bool ValidPlainData(DescType type, const void* data, Size size) {
    return !IsContainerType(type) && size >= 0 && (size == 0 || data);
}

// The writable twin of ValueOf, for the calls that put items. The pointer belongs to the
// descriptor and ends when it is disposed.
AEValue* MutableValueOf(AEDesc* desc) {
    return desc && desc->dataHandle ? &desc->dataHandle->value : nullptr;
}

// Keeps the byte order of the host, as the data callers pass in does. T must be trivially
// copyable, since only its memory is copied.
template <typename T>
std::vector<uint8_t> BytesOf(T v) {
    std::vector<uint8_t> bytes(sizeof v);
    std::memcpy(bytes.data(), &v, sizeof v);
    return bytes;
}

// The vector must hold at least sizeof(T) bytes; nothing is checked here, so ReadNumber compares
// the size before each call. Copying avoids relying on the alignment of the vector's data.
template <typename T>
T Read(const std::vector<uint8_t>& bytes) {
    T v;
    std::memcpy(&v, bytes.data(), sizeof v);
    return v;
}

// A value read as an integer, with whether it was a Boolean.
struct Number {
    // Wide enough for every source type below, including the full unsigned 32-bit range, so range
    // checks can wait until WriteNumber knows the target.
    int64_t value = 0;
    // Matters only when the target is text: a Boolean 1 becomes "true", an integer 1 becomes "1".
    bool boolean = false;
};

// The first half of a coercion: each supported source is brought to one common form, so that no
// pair of types needs code of its own. Returns nothing for an unsupported type, a fixed-size type
// of the wrong length, or text that is not entirely a number.
std::optional<Number> ReadNumber(const AEValue& v) {
    const size_t size = v.bytes.size();
    switch (v.type) {
    case typeBoolean:
        if (size != 1)
            return std::nullopt;
        // Any nonzero byte counts as true and is normalised to 1, the only true value WriteNumber
        // accepts for a Boolean.
        return Number{v.bytes[0] != 0, true};
    // For these two types the type alone carries the value, so any bytes are ignored.
    case typeTrue:
        return Number{1, true};
    case typeFalse:
        return Number{0, true};
    case typeSInt16:
        if (size != 2)
            return std::nullopt;
        return Number{Read<int16_t>(v.bytes), false};
    case typeSInt32:
        if (size != 4)
            return std::nullopt;
        return Number{Read<int32_t>(v.bytes), false};
    case typeUInt32:
        if (size != 4)
            return std::nullopt;
        return Number{Read<uint32_t>(v.bytes), false};
    case typeChar: {
        std::string text(v.bytes.begin(), v.bytes.end());
        // The match is exact and case-sensitive: "true" gives 1, while "True" goes on to the
        // number parser and fails there.
        if (text == "true" || text == "false")
            return Number{text == "true", true};
        const char* first = text.data();
        const char* last = text.data() + text.size();
        // std::from_chars takes a leading minus but no plus, so the plus is skipped here: "+12" is
        // parsed as "12" and gives 12.
        if (first != last && *first == '+')
            ++first;
        int64_t value = 0;
        auto [end, ec] = std::from_chars(first, last, value);
        // The whole text must be consumed: "12 " and "3.5" stop before the end and fail. Empty
        // text, a lone "+" and numbers beyond 64 bits fail too.
        if (ec != std::errc() || end != last || first == last)
            return std::nullopt;
        return Number{value, false};
    }
    default:
        return std::nullopt;
    }
}

// The second half of a coercion. A value that does not fit the target is refused rather than
// truncated: 40000 fails as typeSInt16 but succeeds as typeSInt32. Types not listed, typeTrue and
// typeFalse among them, can be read as sources but not written as targets.
std::optional<AEValue> WriteNumber(Number n, DescType toType) {
    AEValue out;
    out.type = toType;
    switch (toType) {
    case typeBoolean:
        // Only 0 and 1 convert, so an integer such as 2 is an error and not true.
        if (n.value != 0 && n.value != 1)
            return std::nullopt;
        out.bytes = {uint8_t(n.value)};
        return out;
    case typeSInt16:
        if (n.value < INT16_MIN || n.value > INT16_MAX)
            return std::nullopt;
        out.bytes = BytesOf(int16_t(n.value));
        return out;
    case typeSInt32:
        if (n.value < INT32_MIN || n.value > INT32_MAX)
            return std::nullopt;
        out.bytes = BytesOf(int32_t(n.value));
        return out;
    case typeUInt32:
        if (n.value < 0 || n.value > int64_t(UINT32_MAX))
            return std::nullopt;
        out.bytes = BytesOf(uint32_t(n.value));
        return out;
    case typeChar: {
        std::string text = n.boolean ? (n.value ? "true" : "false") : std::to_string(n.value);
        out.bytes.assign(text.begin(), text.end());
        return out;
    }
    default:
        return std::nullopt;
    }
}

// Copies a plain value out as the Mac calls do: at most `maximumSize` bytes.
OSErr CopyOut(const AEValue& value, DescType* typeCode, void* dataPtr, Size maximumSize,
              Size* actualSize) {
    // A container has no bytes of its own; without this check it would look like an empty value.
    if (IsContainerType(value.type))
        return errAEWrongDataType;
    if (maximumSize < 0 || (maximumSize > 0 && !dataPtr))
        return paramErr;
    if (typeCode)
        *typeCode = value.type;
    // Reports the full size even when less is copied. With a 10-byte value and a maximumSize of 4,
    // the caller gets 4 bytes, an actualSize of 10 and noErr, so comparing the two sizes is the
    // way to notice truncation.
    if (actualSize)
        *actualSize = Size(value.bytes.size());
    size_t n = std::min(value.bytes.size(), size_t(maximumSize));
    // Skipping the copy when there is nothing to move keeps a null dataPtr legal for a maximumSize
    // of 0, which lets a caller ask for type and size alone.
    if (n)
        std::memcpy(dataPtr, value.bytes.data(), n);
    return noErr;
}

// Lists are containers too, but their items all share the keyword typeWildCard, so looking them up
// by key would be meaningless.
bool IsKeyed(const AEValue* v) {
    return v && (v->type == typeAERecord || v->type == typeAppleEvent);
}

// Serves records and Apple events alike: for an event it writes `items`, the parameters, and
// leaves the attributes alone. A null descriptor yields errAENotAEDesc.
OSErr PutKeyValue(AEDesc* record, AEKeyword key, AEValue value) {
    AEValue* v = MutableValueOf(record);
    if (!v)
        return errAENotAEDesc;
    if (!IsKeyed(v))
        return errAEWrongDataType;
    PutKey(v->items, key, std::move(value));
    return noErr;
}

// Looks up first and coerces second, so a missing key gives errAEDescNotFound and a present but
// unconvertible value gives errAECoercionFail. `out` is a copy that outlives the record.
OSErr GetKeyValue(const AEDesc* record, AEKeyword key, DescType desiredType, AEValue& out) {
    const AEValue* v = ValueOf(record);
    if (!v)
        return errAENotAEDesc;
    if (!IsKeyed(v))
        return errAEWrongDataType;
    const AEItem* item = FindKey(v->items, key);
    if (!item)
        return errAEDescNotFound;
    return CoerceValue(item->value, desiredType, out);
}

// Like GetKeyValue but searching `attributes`, a separate set: the same keyword may name a
// parameter and an attribute without conflict.
OSErr GetAttributeValue(const AppleEvent* event, AEKeyword key, DescType desiredType,
                        AEValue& out) {
    const AEValue* v = ValueOf(event);
    if (!v)
        return errAENotAEDesc;
    if (v->type != typeAppleEvent)
        return errAENotAppleEvent;
    const AEItem* item = FindKey(v->attributes, key);
    if (!item)
        return errAEDescNotFound;
    return CoerceValue(item->value, desiredType, out);
}

// Index of the item a list call names: 1-based, 0 or count + 1 appends (when `appending`).
std::optional<size_t> ItemIndex(const AEValue& list, long index, bool appending) {
    const size_t count = list.items.size();
    // With 3 items, 0 and 4 both return position 3, one past the end, which PutItem takes as an
    // append. Index 1 returns 0, and 5 is refused.
    if (appending && (index == 0 || size_t(index) == count + 1))
        return count;
    if (index < 1 || size_t(index) > count)
        return std::nullopt;
    return size_t(index - 1);
}

OSErr PutItem(AEDescList* list, long index, AEValue value) {
    AEValue* v = MutableValueOf(list);
    if (!v)
        return errAENotAEDesc;
    if (v->type != typeAEList)
        return errAEWrongDataType; // a record's items are put by keyword
    std::optional<size_t> at = ItemIndex(*v, index, true);
    if (!at)
        return errAEIllegalIndex;
    // A replacement changes only the value; the item keeps its keyword, which in a list is
    // typeWildCard.
    if (*at == v->items.size())
        v->items.push_back({typeWildCard, std::move(value)});
    else
        v->items[*at].value = std::move(value);
    return noErr;
}

OSErr GetItem(const AEDescList* list, long index, DescType desiredType, AEKeyword* keyword,
              AEValue& out) {
    const AEValue* v = ValueOf(list);
    if (!v)
        return errAENotAEDesc;
    // Unlike PutItem, reading by position also works on records and Apple events. For an event the
    // positions run over the parameters, not the attributes.
    if (!IsContainerType(v->type))
        return errAEWrongDataType;
    std::optional<size_t> at = ItemIndex(*v, index, false);
    if (!at)
        return errAEIllegalIndex;
    const AEItem& item = v->items[*at];
    // Set before the coercion, so the caller learns the keyword even when errAECoercionFail is
    // returned.
    if (keyword)
        *keyword = item.key;
    return CoerceValue(item.value, desiredType, out);
}

std::atomic<int32_t> gLastReturnID{0};

// The counter's value before the increment is used: 0 gives 1, 32766 gives 32767, and 32767 starts
// again at 1. Ids therefore repeat in a long-running process. The atomic increment keeps two
// threads from drawing the same count.
AEReturnID NewReturnID() {
    // Return ids run from 1 to 32767; -1 and 0 never name a real event.
    return AEReturnID(gLastReturnID.fetch_add(1) % 32767 + 1);
}

} // namespace

// The result points into the descriptor, so it must not be used after the descriptor is disposed.
const AEValue* ValueOf(const AEDesc* desc) {
    return desc && desc->dataHandle ? &desc->dataHandle->value : nullptr;
}

// Overwrites the handle without freeing what `desc` held, and does not check `desc` for null.
// Callers check the pointer first and must dispose an old value themselves if it is still owned.
void SetDesc(AEDesc* desc, AEValue value) {
    if (value.type == typeNull) {
        AEInitializeDesc(desc);
        return;
    }
    desc->descriptorType = value.type;
    desc->dataHandle = new OpaqueAEDataStorageType{std::move(value)};
}

// The pointer is into the vector and becomes invalid once items are added or removed.
const AEItem* FindKey(const std::vector<AEItem>& items, AEKeyword key) {
    auto it = std::find_if(items.begin(), items.end(),
                           [key](const AEItem& item) { return item.key == key; });
    return it == items.end() ? nullptr : &*it;
}

// Keeps keywords unique, which the flat form's reader insists on. A replaced item stays in its
// place, so the positions seen by AEGetNthPtr do not shift.
void PutKey(std::vector<AEItem>& items, AEKeyword key, AEValue value) {
    auto it = std::find_if(items.begin(), items.end(),
                           [key](const AEItem& item) { return item.key == key; });
    if (it != items.end())
        it->value = std::move(value);
    else
        items.push_back({key, std::move(value)});
}

OSErr CoerceValue(const AEValue& value, DescType toType, AEValue& out) {
    // The wildcard means "as it is". This branch is also the only way for containers, typeType and
    // other non-numeric types to succeed, apart from the event and parameter pair below.
    if (toType == typeWildCard || toType == value.type) {
        out = value;
        return noErr;
    }
    // An Apple event can travel as plain bytes: this direction flattens it, the next one rebuilds
    // it and refuses bytes that are damaged or hold something other than an event.
    if (value.type == typeAppleEvent && toType == typeAppParameters) {
        out = AEValue{};
        out.type = typeAppParameters;
        out.bytes = FlattenValue(value);
        return noErr;
    }
    if (value.type == typeAppParameters && toType == typeAppleEvent) {
        AEValue event;
        if (UnflattenValue(value.bytes, event) != noErr || event.type != typeAppleEvent)
            return errAECoercionFail;
        out = std::move(event);
        return noErr;
    }
    // Every other conversion goes through a number: the text "7" is read as 7 and written as a
    // two-byte typeSInt16, while "70000" is read but then refused for that target.
    std::optional<Number> n = ReadNumber(value);
    if (!n)
        return errAECoercionFail;
    std::optional<AEValue> converted = WriteNumber(*n, toType);
    if (!converted)
        return errAECoercionFail;
    out = std::move(*converted);
    return noErr;
}

AEValue ProcessAddress(const ProcessSerialNumber& psn) {
    AEValue address;
    address.type = typeProcessSerialNumber;
    address.bytes = BytesOf(psn);
    return address;
}

} // namespace fv::appleevents

using namespace fv::appleevents;

AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc) {
    return proc;
}

// Nothing to free, since the UPP is the procedure pointer itself.
void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

// Only resets the fields; it does not release storage. Calling it on a descriptor that still owns
// a value leaks that value, for which AEDisposeDesc is meant.
void AEInitializeDesc(AEDesc* desc) {
    if (!desc)
        return;
    desc->descriptorType = typeNull;
    desc->dataHandle = nullptr;
}

OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result) {
    if (!result)
        return paramErr;
    // Done before the remaining checks, so after an error the result is a null descriptor that can
    // be disposed without harm. The other calls that return a descriptor follow the same pattern.
    AEInitializeDesc(result);
    if (IsContainerType(typeCode))
        return errAEWrongDataType;
    if (!ValidPlainData(typeCode, dataPtr, dataSize))
        return paramErr;
    SetDesc(result, PlainValue(typeCode, dataPtr, dataSize));
    return noErr;
}

OSErr AEDisposeDesc(AEDesc* theAEDesc) {
    if (!theAEDesc)
        return paramErr;
    // Deleting a null handle is allowed, and the reset afterwards makes a second dispose of the
    // same descriptor harmless.
    delete theAEDesc->dataHandle;
    AEInitializeDesc(theAEDesc);
    return noErr;
}

OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result) {
    if (!theAEDesc || !result)
        return paramErr;
    const AEValue* v = ValueOf(theAEDesc);
    // The copy is taken before the result is reset, so the call also works when both arguments
    // name the same descriptor. A null descriptor duplicates to a null descriptor.
    AEValue copy = v ? *v : AEValue{};
    AEInitializeDesc(result);
    SetDesc(result, std::move(copy));
    return noErr;
}

// Zero is ambiguous: it is returned for empty data, a null descriptor, a null pointer and any
// container.
Size AEGetDescDataSize(const AEDesc* theAEDesc) {
    const AEValue* v = ValueOf(theAEDesc);
    return v && !IsContainerType(v->type) ? Size(v->bytes.size()) : 0;
}

OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize) {
    const AEValue* v = ValueOf(theAEDesc);
    // A null descriptor counts as empty data and succeeds with nothing written; only a null
    // pointer is an error. Truncation is not reported here, so the size must be asked for
    // separately.
    if (!v)
        return theAEDesc ? noErr : paramErr;
    return CopyOut(*v, nullptr, dataPtr, maximumSize, nullptr);
}

OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result) {
    if (!theAEDesc || !result)
        return paramErr;
    AEInitializeDesc(result);
    const AEValue* v = ValueOf(theAEDesc);
    if (!v)
        return errAECoercionFail;
    AEValue out;
    if (OSErr err = CoerceValue(*v, toType, out); err != noErr)
        return err;
    SetDesc(result, std::move(out));
    return noErr;
}

OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord,
                   AEDescList* resultList) {
    // Factoring, a common prefix shared by the items, is not supported, and asking for it is
    // refused instead of ignored.
    if (!resultList || factoringPtr || factoredSize != 0)
        return paramErr;
    AEValue list;
    list.type = isRecord ? typeAERecord : typeAEList;
    AEInitializeDesc(resultList);
    SetDesc(resultList, std::move(list));
    return noErr;
}

OSErr AECountItems(const AEDescList* theAEDescList, long* theCount) {
    if (!theCount)
        return paramErr;
    const AEValue* v = ValueOf(theAEDescList);
    if (!v)
        return errAENotAEDesc;
    if (!IsContainerType(v->type))
        return errAEWrongDataType;
    *theCount = long(v->items.size());
    return noErr;
}

OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr,
               Size dataSize) {
    if (!ValidPlainData(typeCode, dataPtr, dataSize))
        return paramErr;
    return PutItem(theAEDescList, index, PlainValue(typeCode, dataPtr, dataSize));
}

OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc) {
    const AEValue* v = ValueOf(theAEDesc);
    if (!theAEDesc)
        return paramErr;
    // The value is copied into the argument before the list changes, so a list can even be put
    // into itself. A null descriptor is stored as an item of typeNull.
    return PutItem(theAEDescList, index, v ? *v : AEValue{});
}

// The coerced item lives in a local value, so the caller's buffer gets a copy and the list is not
// altered.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType,
                  AEKeyword* theAEKeyword, DescType* typeCode, void* dataPtr, Size maximumSize,
                  Size* actualSize) {
    AEValue item;
    if (OSErr err = GetItem(theAEDescList, index, desiredType, theAEKeyword, item); err != noErr)
        return err;
    return CopyOut(item, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType,
                   AEKeyword* theAEKeyword, AEDesc* result) {
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    AEValue item;
    if (OSErr err = GetItem(theAEDescList, index, desiredType, theAEKeyword, item); err != noErr)
        return err;
    SetDesc(result, std::move(item));
    return noErr;
}

OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode,
                  const void* dataPtr, Size dataSize) {
    if (!ValidPlainData(typeCode, dataPtr, dataSize))
        return paramErr;
    return PutKeyValue(theAERecord, theAEKeyword, PlainValue(typeCode, dataPtr, dataSize));
}

OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
    if (!theAEDesc)
        return paramErr;
    const AEValue* v = ValueOf(theAEDesc);
    return PutKeyValue(theAERecord, theAEKeyword, v ? *v : AEValue{});
}

OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize) {
    AEValue item;
    if (OSErr err = GetKeyValue(theAERecord, theAEKeyword, desiredType, item); err != noErr)
        return err;
    return CopyOut(item, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType,
                   AEDesc* result) {
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    AEValue item;
    if (OSErr err = GetKeyValue(theAERecord, theAEKeyword, desiredType, item); err != noErr)
        return err;
    SetDesc(result, std::move(item));
    return noErr;
}

// Builds the event with its five standard attributes and no parameters; those are added afterwards
// with the AEPutParam calls. The target must be a process serial number of exactly the right size.
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID,
                         const AEAddressDesc* target, AEReturnID returnID,
                         AETransactionID transactionID, AppleEvent* result) {
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    const AEValue* address = ValueOf(target);
    if (!address)
        return paramErr;
    if (address->type != typeProcessSerialNumber ||
        address->bytes.size() != sizeof(ProcessSerialNumber))
        return errAEUnknownAddressType;
    if (returnID == kAutoGenerateReturnID)
        returnID = NewReturnID();
    AEValue event;
    event.type = typeAppleEvent;
    PutKey(event.attributes, keyEventClassAttr, PlainValue(typeType, &theAEEventClass, 4));
    PutKey(event.attributes, keyEventIDAttr, PlainValue(typeType, &theAEEventID, 4));
    PutKey(event.attributes, keyAddressAttr, *address);
    PutKey(event.attributes, keyReturnIDAttr, PlainValue(typeSInt16, &returnID, 2));
    PutKey(event.attributes, keyTransactionIDAttr, PlainValue(typeSInt32, &transactionID, 4));
    SetDesc(result, std::move(event));
    return noErr;
}

OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode,
                    const void* dataPtr, Size dataSize) {
    // A null descriptor passes this check on purpose and gets errAENotAEDesc further down; only a
    // record or another non-event type is answered with errAENotAppleEvent. The other parameter
    // calls do the same.
    const AEValue* v = ValueOf(theAppleEvent);
    if (v && v->type != typeAppleEvent)
        return errAENotAppleEvent;
    return AEPutKeyPtr(theAppleEvent, theAEKeyword, typeCode, dataPtr, dataSize);
}

OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc) {
    const AEValue* v = ValueOf(theAppleEvent);
    if (v && v->type != typeAppleEvent)
        return errAENotAppleEvent;
    return AEPutKeyDesc(theAppleEvent, theAEKeyword, theAEDesc);
}

OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* actualType, void* dataPtr, Size maximumSize, Size* actualSize) {
    const AEValue* v = ValueOf(theAppleEvent);
    if (v && v->type != typeAppleEvent)
        return errAENotAppleEvent;
    return AEGetKeyPtr(theAppleEvent, theAEKeyword, desiredType, actualType, dataPtr, maximumSize,
                       actualSize);
}

OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result) {
    const AEValue* v = ValueOf(theAppleEvent);
    if (v && v->type != typeAppleEvent) {
        // This path returns before AEGetKeyDesc could check `result`, and relies on
        // AEInitializeDesc accepting null.
        AEInitializeDesc(result);
        return errAENotAppleEvent;
    }
    return AEGetKeyDesc(theAppleEvent, theAEKeyword, desiredType, result);
}

OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                        DescType desiredType, DescType* typeCode, void* dataPtr, Size maximumSize,
                        Size* actualSize) {
    AEValue item;
    if (OSErr err = GetAttributeValue(theAppleEvent, theAEKeyword, desiredType, item); err != noErr)
        return err;
    return CopyOut(item, typeCode, dataPtr, maximumSize, actualSize);
}

OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword,
                         DescType desiredType, AEDesc* result) {
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    AEValue item;
    if (OSErr err = GetAttributeValue(theAppleEvent, theAEKeyword, desiredType, item); err != noErr)
        return err;
    SetDesc(result, std::move(item));
    return noErr;
}
