/*
 * Compound exchanges built from the link's own Control and BulkRead, for links that do not
 * override them. Transfers go one after another, and the first failing status is returned at once.
 * A confirmation that stays away ends Run with success, while Post repeats its write until the
 * rounds are spent.
 */
#include "usb/UsbLink.h"

#include <algorithm>

namespace fv::usb {

int UsbLink::Run(CommandRun& run) {
    run.confirmed = 0;
    for (uint32_t i = 0; i < run.count; ++i) {
        const CommandBlock& w = run.writes[i];
        int status = Control(w.requestType, w.request, w.value, w.index, w.length,
                             static_cast<uint8_t*>(w.data));
        if (status != kTransportOK)
            return status;
        if (const CommandBlock* c = run.confirm) {
            uint8_t* byte = static_cast<uint8_t*>(c->data);
            status = Control(c->requestType, c->request, c->value, c->index, 1, byte);
            if (status != kTransportOK)
                return status;
            // With count 3 and the second write's byte lacking the mask, confirmed stays 1 and the
            // closing read is skipped; only confirmed against count tells this from a full run.
            if (!(*byte & run.confirmMask))
                return kTransportOK; // written, not confirmed: the run ends here
        }
        ++run.confirmed;
    }
    // A control read wins over a bulk read: with both set, bulkLength is ignored.
    if (const CommandBlock* r = run.read)
        return Control(r->requestType, r->request, r->value, r->index, r->length,
                       static_cast<uint8_t*>(r->data));
    if (run.bulkLength > 0)
        return BulkRead(run.bulk, run.bulkLength);
    return kTransportOK;
}

int UsbLink::Post(const PostedWrite& posted) {
    const CommandBlock& w = posted.write;
    const CommandBlock& c = posted.confirm;
    // Zero rounds still makes one pass, which returns after the unconfirmed write; 3 allows up to
    // three write-and-confirm pairs.
    for (uint32_t round = 0; round < std::max<uint32_t>(posted.rounds, 1); ++round) {
        int status = Control(w.requestType, w.request, w.value, w.index, w.length,
                             static_cast<uint8_t*>(w.data));
        if (status != kTransportOK || posted.rounds == 0)
            return status;
        uint8_t byte = 0;
        status = Control(c.requestType, c.request, c.value, c.index, 1, &byte);
        if (status != kTransportOK)
            return status;
        if (byte & posted.confirmMask)
            return kTransportOK;
    }
    return kTransportNotConfirmed;
}

} // namespace fv::usb
