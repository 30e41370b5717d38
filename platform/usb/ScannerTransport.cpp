/*
 * Offers the scanner operations as plain functions over one UsbLink. Opening reads the ids from
 * the descriptor, picks a backend from the environment and wraps the resulting link in a context,
 * which the caller passes to each later call until it closes it. The send functions check their
 * arguments first and then forward to the link, so a malformed request is refused before anything
 * is sent.
 */
#include "usb/ScannerTransport.h"

#include "usb/DaemonLink.h"
#include "usb/EmulatorLink.h"
#include "usb/LibusbLink.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string_view>

struct SScannerContext {
    // Sole owner of the link: deleting the context destroys the link and lets go of the scanner.
    std::unique_ptr<fv::usb::UsbLink> link;
};

namespace fv::usb {
namespace {

// Reads "vvvv:pppp" (hexadecimal ids); false when the text is anything else.
bool ParseDeviceIds(std::string_view text, uint16_t& vendorId, uint16_t& productId) {
    // Four digits, a colon and four digits make exactly 9 characters, so "12ab:ff" is refused:
    // leading zeros are required.
    if (text.size() != 9 || text[4] != ':')
        return false;
    auto hex = [](std::string_view digits, uint16_t& out) {
        uint32_t value = 0;
        for (char c : digits) {
            int d = c >= '0' && c <= '9'   ? c - '0'
                    : c >= 'a' && c <= 'f' ? c - 'a' + 10
                    : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                           : -1;
            if (d < 0)
                return false;
            // "1a2b" builds up as 0x1, 0x1a, 0x1a2, 0x1a2b. Four digits reach 0xFFFF at most, so
            // the narrowing below loses nothing.
            value = value * 16 + uint32_t(d);
        }
        out = uint16_t(value);
        return true;
    };
    // A bad second half leaves vendorId already overwritten, so the ids are meaningful only when
    // this returns true.
    return hex(text.substr(0, 4), vendorId) && hex(text.substr(5, 4), productId);
}

// The link of the backend the environment names; null with `status` telling why.
std::unique_ptr<UsbLink> OpenLink(uint16_t vendorId, uint16_t productId, int& status) {
    status = kTransportNoDevice;
    const char* backend = std::getenv("FV_USB_BACKEND");
    std::string_view name = backend ? backend : "";
    if (name == "emulator") {
        if (daemon::DaemonWanted())
            return DaemonLink::Open(vendorId, productId, &status);
        return EmulatorLink::Open(vendorId, productId, &status);
    }
    // An unknown backend name fails as kTransportNoDevice and does not fall back to real hardware.
    if (!name.empty() && name != "libusb")
        return nullptr;
    // May replace both ids in place, so the libusb link looks for the overriding ones.
    if (!RealDeviceIds(vendorId, productId))
        return nullptr;
    return LibusbLink::Open(vendorId, productId, &status);
}

} // namespace

bool RealDeviceIds(uint16_t& vendorId, uint16_t& productId) {
    // A variable that is set but empty still counts as set, and fails to parse.
    if (const char* ids = std::getenv("FV_USB_DEVICE"))
        return ParseDeviceIds(ids, vendorId, productId);
    return true;
}

SScannerContext* OpenUSBScannerDriver(const SScannerUSBDesc* descriptor) {
    if (!descriptor) {
        errno = ENODEV;
        return nullptr;
    }
    int status = kTransportNoDevice;
    auto link = OpenLink(DescriptorVendorId(*descriptor), DescriptorProductId(*descriptor), status);
    if (!link) {
        // Every status other than busy, a malformed id setting included, becomes ENODEV.
        errno = status == kTransportBusy ? EBUSY : ENODEV;
        return nullptr;
    }
    return new SScannerContext{std::move(link)};
}

int CloseUSBScannerDriver(SScannerContext* context) {
    if (!context)
        return kTransportBadArgument;
    delete context;
    return kTransportOK;
}

int SendCommand(SScannerContext* context, CommandBlock* block) {
    if (!context || !block || (block->length > 0 && !block->data))
        return kTransportBadArgument;
    return context->link->Control(block->requestType, block->request, block->value, block->index,
                                  block->length, static_cast<uint8_t*>(block->data));
}

int SendCommands(SScannerContext* context, CommandBlock* blocks, uint32_t count, uint32_t* done) {
    // Checked ahead of the rest because the count is zeroed even when the other arguments are
    // refused.
    if (!done)
        return kTransportBadArgument;
    *done = 0;
    if (!context || !blocks || count == 0 || count > kMaxCommands)
        return kTransportBadArgument;
    // All buffers are checked before the first request goes out, so a missing one in the last
    // block cannot leave a batch half sent.
    for (uint32_t i = 0; i < count; ++i) {
        if (blocks[i].length > 0 && !blocks[i].data)
            return kTransportBadArgument;
    }
    return context->link->Controls(blocks, count, done);
}

bool ValidRun(const CommandRun& run) {
    const auto hasData = [](const CommandBlock& b) { return b.length == 0 || b.data; };
    // Bit 7 of the request type marks device to host: set in 0xC0, clear in 0x40.
    const auto in = [](const CommandBlock& b) { return (b.requestType & 0x80) != 0; };
    if (run.count == 0 || run.count > kMaxCommands || !run.writes)
        return false;
    for (uint32_t i = 0; i < run.count; ++i) {
        if (in(run.writes[i]) || !hasData(run.writes[i]))
            return false;
    }
    // A mask of 0 could never match a bit of the answer, so no write would ever be confirmed.
    if (run.confirm && (!in(*run.confirm) || run.confirm->length != 1 || !run.confirm->data ||
                        run.confirmMask == 0))
        return false;
    // The two closing reads exclude each other. With neither, the run simply ends after its
    // writes.
    if (run.read && (!in(*run.read) || !hasData(*run.read) || run.bulkLength > 0))
        return false;
    return run.bulkLength == 0 || run.bulk;
}

int SendRun(SScannerContext* context, CommandRun* run) {
    if (!run)
        return kTransportBadArgument;
    // Reset before validation, so a refused run does not show a count left from an earlier one.
    run->confirmed = 0;
    if (!context || !ValidRun(*run))
        return kTransportBadArgument;
    return context->link->Run(*run);
}

bool ValidPosted(const PostedWrite& posted) {
    const CommandBlock& w = posted.write;
    if ((w.requestType & 0x80) || (w.length > 0 && !w.data) || posted.rounds > kMaxPostedRounds)
        return false;
    const CommandBlock& c = posted.confirm;
    // With 0 rounds the confirmation fields are ignored and may stay unset. Otherwise its data
    // pointer goes unchecked, as the transport supplies that byte's storage.
    return posted.rounds == 0 ||
           ((c.requestType & 0x80) && c.length == 1 && posted.confirmMask != 0);
}

int SendPosted(SScannerContext* context, const PostedWrite* write) {
    if (!context || !write || !ValidPosted(*write))
        return kTransportBadArgument;
    return context->link->Post(*write);
}

int SendRead(SScannerContext* context, uint8_t* buffer, uint32_t* length) {
    // A null buffer is accepted for a length of 0.
    if (!context || !length || (*length > 0 && !buffer))
        return kTransportBadArgument;
    return context->link->BulkRead(buffer, *length);
}

int SendWrite(SScannerContext* context, const uint8_t* buffer, uint32_t length) {
    if (!context || (length > 0 && !buffer))
        return kTransportBadArgument;
    return context->link->BulkWrite(buffer, length);
}

} // namespace fv::usb
