/*
 * Turns runs and posted writes into request payloads and back, and matches a run's reply to the
 * run that asked for it. A client encodes with EncodeRun and later hands the reply to
 * TakeRunReply; the other side calls Decode, plays run() and then builds the reply with Answer.
 * Both directions must read and write the fields in the same order, since nothing on the wire
 * names them. The decoded run points into its own object's buffers, so it lives only as long as
 * that object.
 */
#include "usb/DaemonRun.h"

#include <cstring>

namespace fv::usb::daemon {
namespace {

// Leaves the length out: a confirmation's is fixed at one byte, and the callers append it for the
// other requests.
void PackSetup(Packer& out, const CommandBlock& b) {
    out.U8(b.requestType).U8(b.request).U16(b.value).U16(b.index);
}

CommandBlock UnpackSetup(Unpacker& in) {
    CommandBlock b{};
    b.requestType = in.U8();
    b.request = in.U8();
    b.value = in.U16();
    b.index = in.U16();
    return b;
}

} // namespace

std::vector<uint8_t> EncodeRun(const CommandRun& run) {
    Packer out;
    // A control read wins over a bulk length, so both closing bits are not set together. A
    // confirmed run ending in a bulk read gives 0x01 | 0x04 = 0x05.
    const uint8_t parts = uint8_t((run.confirm ? kRunConfirm : 0) | (run.read ? kRunControl : 0) |
                                  (!run.read && run.bulkLength > 0 ? kRunBulk : 0));
    out.U8(uint8_t(run.count)).U8(parts);
    if (run.confirm) {
        PackSetup(out, *run.confirm);
        out.U8(run.confirmMask);
    }
    for (uint32_t i = 0; i < run.count; ++i) {
        const CommandBlock& w = run.writes[i];
        PackSetup(out, w);
        out.U16(w.length).Bytes(static_cast<const uint8_t*>(w.data), w.length);
    }
    if (parts & kRunControl) {
        PackSetup(out, *run.read);
        out.U16(run.read->length);
    } else if (parts & kRunBulk) {
        out.U32(run.bulkLength);
    }
    // The vector is a member of a local, which a plain return would copy.
    return std::move(out.bytes);
}

bool DecodedRun::Decode(Unpacker& in) {
    const uint8_t count = in.U8();
    const uint8_t parts = in.U8();
    // A short payload unpacks as zeros, so ok() is asked before the values are believed. Parts
    // 0x06 would name two closing reads and is refused.
    if (!in.ok() || count == 0 || count > kMaxCommands ||
        (parts & ~(kRunConfirm | kRunControl | kRunBulk)) ||
        (parts & (kRunControl | kRunBulk)) == (kRunControl | kRunBulk))
        return false;
    run_ = CommandRun{};
    if (parts & kRunConfirm) {
        confirm_ = UnpackSetup(in);
        confirm_.length = 1;
        confirm_.data = &confirmation_;
        run_.confirm = &confirm_;
        run_.confirmMask = in.U8();
    }
    // The writes' data is gathered first and pointed at once it no longer moves.
    writes_.assign(count, CommandBlock{});
    written_.clear();
    // Writes of 3, 0 and 2 bytes get offsets 0, 3 and 3. Pointers taken here would dangle when a
    // later insert reallocates written_.
    std::vector<size_t> offsets(count);
    for (uint32_t i = 0; i < count; ++i) {
        writes_[i] = UnpackSetup(in);
        writes_[i].length = in.U16();
        offsets[i] = written_.size();
        // Taken before Skip moves past the data; the bytes are read only once Skip has found them
        // all present.
        const uint8_t* data = in.Here();
        if (!in.Skip(writes_[i].length))
            return false;
        written_.insert(written_.end(), data, data + writes_[i].length);
    }
    for (uint32_t i = 0; i < count; ++i)
        writes_[i].data = writes_[i].length > 0 ? written_.data() + offsets[i] : nullptr;
    run_.writes = writes_.data();
    run_.count = count;
    if (parts & kRunControl) {
        read_ = UnpackSetup(in);
        read_.length = in.U16();
        readData_.assign(read_.length, 0);
        read_.data = readData_.empty() ? nullptr : readData_.data();
        run_.read = &read_;
    } else if (parts & kRunBulk) {
        const uint32_t length = in.U32();
        // The answer has to fit a frame, with its status and counts.
        if (!in.ok() || length == 0 || length > kMaxFrame - 16)
            return false;
        readData_.assign(length, 0);
        run_.bulk = readData_.data();
        run_.bulkLength = length;
    }
    // Remaining() is also 0 after a failed read, so ok() must be asked as well.
    return in.ok() && in.Remaining() == 0 && ValidRun(run_);
}

std::vector<uint8_t> DecodedRun::Answer(int status) const {
    std::vector<uint8_t> answer{uint8_t(run_.confirmed), run_.confirm ? confirmation_ : uint8_t(0)};
    // A run that stopped early sends just the two leading bytes, which is what TakeRunReply
    // expects of it.
    if (status == kTransportOK && run_.confirmed == run_.count)
        answer.insert(answer.end(), readData_.begin(), readData_.end());
    return answer;
}

std::vector<uint8_t> EncodePosted(const PostedWrite& write) {
    Packer out;
    out.U8(write.rounds);
    if (write.rounds > 0) {
        PackSetup(out, write.confirm);
        out.U8(write.confirmMask);
    }
    PackSetup(out, write.write);
    out.U16(write.write.length)
        .Bytes(static_cast<const uint8_t*>(write.write.data), write.write.length);
    return std::move(out.bytes);
}

bool DecodedPost::Decode(Unpacker& in) {
    write_ = PostedWrite{};
    write_.rounds = in.U8();
    if (write_.rounds > 0) {
        write_.confirm = UnpackSetup(in);
        // The wire carries no length for the confirmation, which is one byte.
        write_.confirm.length = 1;
        write_.confirmMask = in.U8();
    }
    write_.write = UnpackSetup(in);
    write_.write.length = in.U16();
    // The link only reads the data of a write.
    write_.write.data = write_.write.length > 0 ? const_cast<uint8_t*>(in.Here()) : nullptr;
    return in.Skip(write_.write.length) && in.Remaining() == 0 && ValidPosted(write_);
}

int TakeRunReply(const Reply& reply, CommandRun& run) {
    run.confirmed = 0;
    // Refused before anything went, or the daemon is gone: the first write failed.
    if (reply.status != kTransportOK && reply.payload.empty())
        return reply.status;
    Unpacker in(reply.payload);
    const uint8_t confirmed = in.U8();
    const uint8_t confirmation = in.U8();
    if (!in.ok() || confirmed > run.count)
        return kTransportIOError;
    const bool whole = confirmed == run.count;
    size_t expected = 0; // the closing read's bytes (at most, for a bulk read)
    // With 2 of 3 writes confirmed this stays 0, so a reply that still brings data is refused.
    if (reply.status == kTransportOK && whole)
        expected = run.read ? run.read->length : run.bulkLength;
    const size_t came = in.Remaining();
    // A run stops early without a failure only at a write not confirmed; the data comes whole
    // (a bulk read may end short).
    if ((reply.status == kTransportOK && !whole && !run.confirm) ||
        (run.read ? came != expected : came > expected) || (!run.confirm && confirmation != 0))
        return kTransportIOError;
    // The caller's buffers are touched only from here on, after every check has passed.
    if (run.confirm)
        *static_cast<uint8_t*>(run.confirm->data) = confirmation;
    uint8_t* into = run.read ? static_cast<uint8_t*>(run.read->data) : run.bulk;
    if (came > 0)
        std::memcpy(into, in.Here(), came);
    run.confirmed = confirmed;
    return reply.status;
}

} // namespace fv::usb::daemon
