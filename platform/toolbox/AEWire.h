// The flat form of descriptors and the messages of the event channel.
//
// A flat descriptor is its type (u32), the size of what follows (u32) and then, for a plain
// descriptor, its bytes; for a list, a count (u32) and the items; for a record, a count and
// each item's keyword (u32) followed by the item; for an Apple event, its attributes as a
// record's items, then its parameters the same way. Numbers are big-endian.
//
// A message is the magic 'FVAE' (u32), the format version 1 (u16), the kind (u16), the size of
// the body (u32) and the body: one flat Apple event. Every size and count is checked before it
// is used; a damaged message is refused whole.
#pragma once

#include "toolbox/AEDescData.h"

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace fv::appleevents {

enum class MessageKind : uint16_t {
    Event = 1, // no reply wanted
    EventWantingReply = 2,
    Reply = 3,
};

constexpr uint32_t kMessageMagic = 'FVAE';
constexpr uint16_t kMessageVersion = 1;
constexpr size_t kMessageHeaderSize = 12;
constexpr uint32_t kMaxMessageBody = 1u << 20;
// How deeply lists, records and events may nest in a flat descriptor.
constexpr int kMaxNesting = 16;

std::vector<uint8_t> EncodeMessage(MessageKind kind, const AEValue& event);

// Collects one message from a stream, refusing it as soon as its header is damaged.
class MessageReader {
public:
    enum class State { Incomplete, Complete, Damaged };

    // Takes bytes of the stream; bytes past the end of the message are not taken.
    State Feed(std::span<const uint8_t> bytes);
    State state() const { return state_; }
    // The complete message's kind and its Apple event; errAECorruptData when the body is
    // damaged or is not an Apple event.
    OSErr Decode(MessageKind& kind, AEValue& event) const;

private:
    State state_ = State::Incomplete;
    std::vector<uint8_t> buffer_;
    size_t bodySize_ = 0;
};

} // namespace fv::appleevents
