// The event channel: Unix-domain stream sockets between the applications of this system, one
// listening socket per process in the private folder "quelmora-events" of the user's runtime
// folder, named by the process id. A connection carries one event and, when one is wanted,
// its reply.
#pragma once

#include "toolbox/AEDescData.h"
#include "toolbox/AEWire.h"

#include <cstdint>
#include <optional>
#include <sys/types.h>
#include <vector>

namespace fv::appleevents {

// A file descriptor, closed with its owner.
class UniqueFd {
public:
    UniqueFd() = default;
    explicit UniqueFd(int fd) : fd_(fd) {}
    ~UniqueFd();
    UniqueFd(UniqueFd&& other) noexcept : fd_(other.Release()) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept;
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int Release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }

private:
    int fd_ = -1;
};

// A connecting peer may send events only when it runs as the same user as this process.
bool PeerAllowed(uid_t peerUid);
// The process holding a channel socket must be the target that was looked up, of this user.
bool ReceiverAllowed(uid_t receiverUid, pid_t receiverPid, pid_t targetPid);

// Delivers a message to the channel of process `pid`. With `wantReply`, waits for the reply
// message on the clock source, at most `timeoutMicros` (none: no limit); errAETimeout when it
// does not come, errAECorruptData when it is damaged, connectionInvalid when the channel
// cannot be reached or closes before answering.
OSErr DeliverMessage(pid_t pid, const std::vector<uint8_t>& message, bool wantReply,
                     std::optional<uint64_t> timeoutMicros, AEValue& reply);

// An event that came in on the channel of this process and waits to be handled.
struct ReceivedEvent {
    uint32_t sequence = 0;
    AEValue event;
    UniqueFd replyTo; // the sender's connection, when it waits for a reply
};

// The private parameter of the posted high-level event that names the received event.
constexpr OSType kEventParamReceivedEvent = 'fvAE';

// Opens this process's channel: its socket listens and a thread of its own posts every event
// that comes in to the main event queue. Idempotent.
OSErr OpenChannel();
void CloseChannel();

std::optional<ReceivedEvent> TakeReceivedEvent(uint32_t sequence);
// The oldest received event of the class and id.
std::optional<ReceivedEvent> TakeReceivedEvent(AEEventClass eventClass, AEEventID eventID);
// Sends the reply on the event's connection and closes it; a sender that stopped waiting is
// no error of the receiver's.
void SendReply(ReceivedEvent& received, const AEValue& reply);

} // namespace fv::appleevents
