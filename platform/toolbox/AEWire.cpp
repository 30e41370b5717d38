/*
 * Turns descriptor values into a flat byte form and back, and wraps that form in framed messages.
 * Each flat descriptor is a type, a payload size and the payload, with containers nesting further
 * descriptors inside theirs; these header numbers are big-endian, while plain data is copied as
 * stored. FlattenInto and FlatReader mirror each other, so a change to one layout must be made in
 * both. On the receiving side, MessageReader gathers bytes through Feed until a message is
 * complete, and only then does Decode rebuild the event.
 */
#include "toolbox/AEWire.h"

#include "toolbox/MacErrors.h"

#include <algorithm>
#include <optional>

namespace fv::appleevents {
namespace {

// Type, size, and the smallest payload: the size of the smallest flat descriptor.
constexpr size_t kDescHeaderSize = 8;
// With the descriptor header this makes 12 bytes, the least a keyed item can take.
constexpr size_t kKeySize = 4;

// Most significant byte first: 0x01020304 is written as 01 02 03 04, whatever the host's order.
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

void Put16(std::vector<uint8_t>& out, uint16_t v) {
    out.push_back(uint8_t(v >> 8));
    out.push_back(uint8_t(v));
}

uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

uint16_t Get16(const uint8_t* p) {
    return uint16_t((p[0] << 8) | p[1]);
}

// Declared ahead because FlattenKeyed and FlattenInto call each other for nested containers.
void FlattenInto(const AEValue& value, std::vector<uint8_t>& out);

void FlattenKeyed(const std::vector<AEItem>& items, std::vector<uint8_t>& out) {
    Put32(out, uint32_t(items.size()));
    for (const AEItem& item : items) {
        Put32(out, item.key);
        FlattenInto(item.value, out);
    }
}

void FlattenInto(const AEValue& value, std::vector<uint8_t>& out) {
    Put32(out, value.type);
    // The payload size is unknown until the nested items are written, so a zero holds its place
    // and is patched at the end.
    const size_t sizeAt = out.size();
    Put32(out, 0);
    switch (value.type) {
    case typeAEList:
        // Item keywords are not written, since in a list they are all typeWildCard; ReadList puts
        // that back.
        Put32(out, uint32_t(value.items.size()));
        for (const AEItem& item : value.items)
            FlattenInto(item.value, out);
        break;
    case typeAERecord:
        FlattenKeyed(value.items, out);
        break;
    case typeAppleEvent:
        // Attributes come first, then parameters, each with its own count. ReadDesc depends on
        // this order.
        FlattenKeyed(value.attributes, out);
        FlattenKeyed(value.items, out);
        break;
    default:
        out.insert(out.end(), value.bytes.begin(), value.bytes.end());
        break;
    }
    // Leaves out the size field itself. For a two-byte value written to an empty buffer, sizeAt is
    // 4 and the buffer ends at 10, so the size is 10 - 4 - 4 = 2.
    const uint32_t size = uint32_t(out.size() - sizeAt - 4);
    for (int i = 0; i < 4; ++i)
        out[sizeAt + size_t(i)] = uint8_t(size >> (24 - 8 * i));
}

// Reads flat descriptors from a span, never past its end.
class FlatReader {
public:
    explicit FlatReader(std::span<const uint8_t> bytes) : bytes_(bytes) {}

    // Cannot wrap, because `at_` moves forward only after a check against this value.
    size_t remaining() const { return bytes_.size() - at_; }

    std::optional<uint32_t> Read32() {
        if (remaining() < 4)
            return std::nullopt;
        uint32_t v = Get32(bytes_.data() + at_);
        at_ += 4;
        return v;
    }

    // One descriptor, which must end where its size says.
    bool ReadDesc(AEValue& out, int depth) {
        std::optional<uint32_t> type = Read32();
        std::optional<uint32_t> size = Read32();
        if (!type || !size || *size > remaining())
            return false;
        // The nested reader sees just this payload, so an inner size or count cannot reach into
        // the descriptor that follows.
        FlatReader inner(bytes_.subspan(at_, *size));
        at_ += *size;
        out.type = *type;
        if (!IsContainerType(*type)) {
            out.bytes.assign(inner.bytes_.begin(), inner.bytes_.end());
            // A null descriptor has no data to carry.
            return *type != typeNull || out.bytes.empty();
        }
        // Checked before descending, which bounds the recursion. The outermost value has depth 0,
        // and plain values are still accepted at the limit.
        if (depth >= kMaxNesting)
            return false;
        bool ok = false;
        if (*type == typeAEList)
            ok = inner.ReadList(out.items, depth + 1);
        else if (*type == typeAERecord)
            ok = inner.ReadKeyed(out.items, depth + 1);
        else
            ok =
                inner.ReadKeyed(out.attributes, depth + 1) && inner.ReadKeyed(out.items, depth + 1);
        // Bytes left over after the last item mean that size and content disagree, so the
        // descriptor is refused.
        return ok && inner.remaining() == 0;
    }

private:
    bool ReadList(std::vector<AEItem>& items, int depth) {
        std::optional<uint32_t> count = Read32();
        // Every item needs at least 8 bytes: with 40 bytes remaining, a count of 6 fails at once,
        // before any item is read.
        if (!count || *count > remaining() / kDescHeaderSize)
            return false;
        for (uint32_t i = 0; i < *count; ++i) {
            AEItem item{typeWildCard, {}};
            if (!ReadDesc(item.value, depth))
                return false;
            items.push_back(std::move(item));
        }
        return true;
    }

    // Keyed items, each keyword at most once.
    bool ReadKeyed(std::vector<AEItem>& items, int depth) {
        std::optional<uint32_t> count = Read32();
        if (!count || *count > remaining() / (kKeySize + kDescHeaderSize))
            return false;
        for (uint32_t i = 0; i < *count; ++i) {
            AEItem item;
            std::optional<uint32_t> key = Read32();
            // The lookup covers the items read so far, so a repeated keyword is refused rather
            // than letting one value silently replace another.
            if (!key || FindKey(items, *key) || !ReadDesc(item.value, depth))
                return false;
            item.key = *key;
            items.push_back(std::move(item));
        }
        return true;
    }

    std::span<const uint8_t> bytes_;
    size_t at_ = 0;
};

// A range check, which holds only while Event is the lowest kind, Reply the highest, and no values
// between them are unused.
bool KnownKind(uint16_t kind) {
    return kind >= uint16_t(MessageKind::Event) && kind <= uint16_t(MessageKind::Reply);
}

} // namespace

std::vector<uint8_t> FlattenValue(const AEValue& value) {
    std::vector<uint8_t> out;
    FlattenInto(value, out);
    return out;
}

OSErr UnflattenValue(std::span<const uint8_t> bytes, AEValue& out) {
    FlatReader reader(bytes);
    AEValue value;
    // Bytes after the one descriptor are an error as well. Building in a local value leaves `out`
    // unchanged on failure.
    if (!reader.ReadDesc(value, 0) || reader.remaining() != 0)
        return errAECorruptData;
    out = std::move(value);
    return noErr;
}

std::vector<uint8_t> FlattenDesc(const AEDesc& desc) {
    const AEValue* v = ValueOf(&desc);
    // A null descriptor still has a flat form: typeNull with size 0, 8 bytes in all.
    return FlattenValue(v ? *v : AEValue{});
}

OSErr UnflattenDesc(std::span<const uint8_t> bytes, AEDesc* result) {
    if (!result)
        return paramErr;
    AEInitializeDesc(result);
    AEValue value;
    if (OSErr err = UnflattenValue(bytes, value); err != noErr)
        return err;
    SetDesc(result, std::move(value));
    return noErr;
}

// The header takes 12 bytes, and its fields must stay at offsets 0, 4, 6 and 8, where Feed and
// Decode read them.
std::vector<uint8_t> EncodeMessage(MessageKind kind, const AEValue& event) {
    std::vector<uint8_t> body = FlattenValue(event);
    std::vector<uint8_t> out;
    out.reserve(kMessageHeaderSize + body.size());
    Put32(out, kMessageMagic);
    Put16(out, kMessageVersion);
    Put16(out, uint16_t(kind));
    Put32(out, uint32_t(body.size()));
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// Accepts a message cut into pieces of any length, filling the header first and then the body.
// Once the state is Complete or Damaged, further bytes are ignored.
MessageReader::State MessageReader::Feed(std::span<const uint8_t> bytes) {
    while (state_ == State::Incomplete && !bytes.empty()) {
        // Never takes more than the current part lacks. If 5 bytes arrive and then 30, the second
        // call first takes 7 to finish the 12-byte header, then goes round again for the body.
        const size_t wanted = buffer_.size() < kMessageHeaderSize
                                  ? kMessageHeaderSize - buffer_.size()
                                  : kMessageHeaderSize + bodySize_ - buffer_.size();
        const size_t n = std::min(wanted, bytes.size());
        buffer_.insert(buffer_.end(), bytes.begin(), bytes.begin() + long(n));
        bytes = bytes.subspan(n);
        // Reached once per message, as soon as the header is whole, so an oversized body is
        // refused before any of it is stored. The minimum size also means a header alone can never
        // count as complete.
        if (buffer_.size() == kMessageHeaderSize) {
            const uint8_t* h = buffer_.data();
            bodySize_ = Get32(h + 8);
            if (Get32(h) != kMessageMagic || Get16(h + 4) != kMessageVersion ||
                !KnownKind(Get16(h + 6)) || bodySize_ > kMaxMessageBody ||
                bodySize_ < kDescHeaderSize) {
                state_ = State::Damaged;
                buffer_.clear();
                return state_;
            }
        }
        if (buffer_.size() >= kMessageHeaderSize &&
            buffer_.size() == kMessageHeaderSize + bodySize_)
            state_ = State::Complete;
    }
    return state_;
}

OSErr MessageReader::Decode(MessageKind& kind, AEValue& event) const {
    if (state_ != State::Complete)
        return errAECorruptData;
    AEValue value;
    const std::span<const uint8_t> body(buffer_.data() + kMessageHeaderSize, bodySize_);
    // Replies must be Apple events too, so both kinds pass through the same check. The outputs are
    // set only after it succeeds.
    if (UnflattenValue(body, value) != noErr || value.type != typeAppleEvent)
        return errAECorruptData;
    // The cast is sound because Feed has already refused unknown kinds.
    kind = MessageKind(Get16(buffer_.data() + 6));
    event = std::move(value);
    return noErr;
}

} // namespace fv::appleevents
