// The transport bundle's executable: exports the five functions by name, SendCommands, SendRun and
// SendPosted.
#include "usb/ScannerTransport.h"

// C linkage keeps each symbol unmangled, so a lookup by plain name finds it, and default
// visibility exports it even in a build that hides symbols.
#define FV_EXPORT extern "C" __attribute__((visibility("default")))

// The qualified name matters in each of these wrappers: unqualified, the call would find the
// wrapper itself and recurse.
FV_EXPORT SScannerContext* OpenUSBScannerDriver(SScannerUSBDesc* descriptor) {
    return fv::usb::OpenUSBScannerDriver(descriptor);
}

FV_EXPORT int CloseUSBScannerDriver(SScannerContext* context) {
    return fv::usb::CloseUSBScannerDriver(context);
}

FV_EXPORT int SendCommand(SScannerContext* context, CommandBlock* block) {
    return fv::usb::SendCommand(context, block);
}

FV_EXPORT int SendRead(SScannerContext* context, uint8_t* buffer, uint32_t* length) {
    return fv::usb::SendRead(context, buffer, length);
}

FV_EXPORT int SendWrite(SScannerContext* context, uint8_t* buffer, uint32_t length) {
    return fv::usb::SendWrite(context, buffer, length);
}

FV_EXPORT int SendCommands(SScannerContext* context, CommandBlock* blocks, uint32_t count,
                           uint32_t* done) {
    return fv::usb::SendCommands(context, blocks, count, done);
}

// The run is not const because UsbLink::Run writes its confirmed count into it.
FV_EXPORT int SendRun(SScannerContext* context, CommandRun* run) {
    return fv::usb::SendRun(context, run);
}

// Const fits here, as UsbLink::Post reads the confirm byte into a local.
FV_EXPORT int SendPosted(SScannerContext* context, const PostedWrite* write) {
    return fv::usb::SendPosted(context, write);
}
