#include "driver/usb/USBIF.h"

#include "cf/CFString.h"
#include "driver/usb/TransportGuard.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dlfcn.h>
#include <string>

CFURLRef gBundleURL = nullptr;
CFBundleRef gBundleRef = nullptr;
OpenUSBScannerDriverProc mPfnOpenUSBScannerDriver = nullptr;
CloseUSBScannerDriverProc mPfnCloseUSBScannerDriver = nullptr;
SendCommandProc mPfnSendCommand = nullptr;
SendReadProc mPfnSendRead = nullptr;
SendWriteProc mPfnSendWrite = nullptr;
SScannerContext* gScannerHandle = nullptr;
uint8_t USB_Version = 0;

namespace {

// What USBIF_RequestCount reads.
uint32_t sRequestCount = 0;

// The transport's optional entry that sends control requests together (null without it).
SendCommandsProc sSendCommands = nullptr;
// Its optional entry that sends a run of writes and their read together (null without it).
SendRunProc sSendRun = nullptr;
// Its optional entry that sends a write without waiting for its outcome (null without it).
SendPostedProc sSendPosted = nullptr;

// Why the last search for the scanner failed: it was there, held by another program.
bool sScannerInUse = false;

// The descriptor the transport is asked to open.
const SScannerUSBDesc kScannerDescriptor =
    fv::usb::MakeScannerUSBDesc(kScannerVendorId, kScannerProductId);

// The transport's code stays mapped from its first load until the plug-in itself is unloaded:
// every search for the scanner closes the link and unloads the bundle, and the next search
// or the open that follows it would otherwise map, relocate and start the transport and its
// libraries again (a scan searches, closes and opens once before it starts).
class KeptTransport {
public:
    ~KeptTransport() { Drop(); }
    // Holds the object that defines `symbol`, letting go of another one held before.
    void Keep(const void* symbol) {
        Dl_info info{};
        if (!dladdr(symbol, &info) || !info.dli_fbase || info.dli_fbase == mBase)
            return;
        Drop();
        mHandle = info.dli_fname ? dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD) : nullptr;
        mBase = mHandle ? info.dli_fbase : nullptr;
    }

private:
    void Drop() {
        if (mHandle)
            dlclose(mHandle);
        mHandle = nullptr;
        mBase = nullptr;
    }
    void* mHandle = nullptr;
    const void* mBase = nullptr;
};

KeptTransport sKeptTransport;

template <class Proc>
bool Resolve(const char* name, Proc& out) {
    out = reinterpret_cast<Proc>(
        CFBundleGetFunctionPointerForName(gBundleRef, fv::cf::MakeConstantString(name)));
    return out != nullptr;
}

void ForgetFunctions() {
    mPfnOpenUSBScannerDriver = nullptr;
    mPfnCloseUSBScannerDriver = nullptr;
    mPfnSendCommand = nullptr;
    mPfnSendRead = nullptr;
    mPfnSendWrite = nullptr;
    sSendCommands = nullptr;
    sSendRun = nullptr;
    sSendPosted = nullptr;
}

} // namespace

bool load_driver(const char* path) {
    std::string bundle = fv::driver::TrustedTransportBundle(path);
    if (bundle.empty())
        return false;
    gBundleURL = CFURLCreateFromFileSystemRepresentation(
        kCFAllocatorDefault, reinterpret_cast<const UInt8*>(bundle.c_str()), CFIndex(bundle.size()),
        true);
    if (!gBundleURL)
        return false;
    gBundleRef = CFBundleCreate(kCFAllocatorDefault, gBundleURL);
    if (!gBundleRef || !CFBundleLoadExecutable(gBundleRef))
        return false;
    if (!(Resolve(fv::usb::kOpenUSBScannerDriverName, mPfnOpenUSBScannerDriver) &&
          Resolve(fv::usb::kCloseUSBScannerDriverName, mPfnCloseUSBScannerDriver) &&
          Resolve(fv::usb::kSendCommandName, mPfnSendCommand) &&
          Resolve(fv::usb::kSendReadName, mPfnSendRead) &&
          Resolve(fv::usb::kSendWriteName, mPfnSendWrite)))
        return false;
    sKeptTransport.Keep(reinterpret_cast<const void*>(mPfnOpenUSBScannerDriver));
    Resolve(fv::usb::kSendCommandsName, sSendCommands); // optional
    Resolve(fv::usb::kSendRunName, sSendRun);           // optional
    Resolve(fv::usb::kSendPostedName, sSendPosted);     // optional
    return true;
}

void unload_driver() {
    // The resolved functions die with the executable.
    ForgetFunctions();
    if (gBundleRef) {
        CFBundleUnloadExecutable(gBundleRef);
        CFRelease(gBundleRef);
        gBundleRef = nullptr;
    }
    if (gBundleURL) {
        CFRelease(gBundleURL);
        gBundleURL = nullptr;
    }
}

bool USBIF_FindScanner(const char* path) {
    USBIF_CloseScanner();
    sScannerInUse = false;
    if (load_driver(path)) {
        SScannerUSBDesc descriptor = kScannerDescriptor;
        errno = 0;
        gScannerHandle = OpenUSBScannerDriver(&descriptor);
        if (gScannerHandle)
            return true;
        sScannerInUse = errno == EBUSY;
    }
    USBIF_CloseScanner();
    return false;
}

uint32_t USBIF_RequestCount() {
    return sRequestCount;
}

bool USBIF_ScannerInUse() {
    return sScannerInUse;
}

void USBIF_CloseScanner() {
    if (gScannerHandle)
        CloseUSBScannerDriver(gScannerHandle);
    gScannerHandle = nullptr;
    unload_driver();
}

SScannerContext* OpenUSBScannerDriver(SScannerUSBDesc* descriptor) {
    ++sRequestCount;
    return mPfnOpenUSBScannerDriver ? mPfnOpenUSBScannerDriver(descriptor) : nullptr;
}

int CloseUSBScannerDriver(SScannerContext* context) {
    ++sRequestCount;
    return mPfnCloseUSBScannerDriver ? mPfnCloseUSBScannerDriver(context) : kUsbNoLink;
}

int SendCommand(SScannerContext* context, CommandBlock* block) {
    ++sRequestCount;
    return mPfnSendCommand ? mPfnSendCommand(context, block) : kUsbNoLink;
}

int SendRead(SScannerContext* context, uint8_t* buffer, uint32_t* length) {
    ++sRequestCount;
    return mPfnSendRead ? mPfnSendRead(context, buffer, length) : kUsbNoLink;
}

int SendWrite(SScannerContext* context, uint8_t* buffer, uint32_t length) {
    ++sRequestCount;
    return mPfnSendWrite ? mPfnSendWrite(context, buffer, length) : kUsbNoLink;
}

int _UsbStatus(uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    if (length > 0 && data)
        std::memset(data, 0, length);
    if (!gScannerHandle)
        return kUsbNoLink;
    CommandBlock block{kRequestTypeIn, 0, value, index, length, data};
    int result = SendCommand(gScannerHandle, &block);
    if (result != 0 && length > 0 && data)
        std::memset(data, 0, length);
    return result;
}

namespace {

// The rounds of a confirmed control write from round `first` on.
int ConfirmedRounds(CommandBlock block, int first) {
    for (int round = first; round < kUsbControlRounds; ++round) {
        uint8_t status = 0;
        int read = 0;
        if (sSendCommands) {
            // The write and its confirmation in one exchange with the transport.
            CommandBlock pair[2] = {block, {kRequestTypeIn, 0, kUsbCmdInterface, 0x20, 1, &status}};
            uint32_t done = 0;
            sRequestCount += 2;
            read = sSendCommands(gScannerHandle, pair, 2, &done);
            if (done == 0)
                return read != 0 ? read : kUsbNoLink;
            if (read != 0)
                status = 0;
        } else {
            int result = SendCommand(gScannerHandle, &block);
            if (result != 0)
                return result;
            read = _UsbStatus(kUsbCmdInterface, 0x20, 1, &status);
        }
        if (status & kInterfaceWriteDone)
            return 0;
        if (read != 0)
            return read;
    }
    return kUsbNotConfirmed;
}

// The writes and the closing read (`read`, or `length` bytes of bulk data into `buffer`) of
// _UsbControlsThenStatus and _UsbControlsThenRead.
UsbRunEnd ControlsThenRead(const UsbWrite* writes, uint32_t count, CommandBlock* read,
                           uint8_t* buffer, uint32_t length) {
    UsbRunEnd end;
    if (!gScannerHandle) {
        end.result = kUsbNoLink;
        return end;
    }
    const bool confirmed = USB_Version != 1;
    const bool reads = read || length > 0;
    while (sSendRun && count > 0) {
        const uint32_t n = std::min(count, fv::usb::kMaxCommands);
        const bool last = n == count;
        CommandBlock blocks[fv::usb::kMaxCommands];
        for (uint32_t i = 0; i < n; ++i)
            blocks[i] = {kRequestTypeOut, 0, writes[i].value, writes[i].index, writes[i].length,
                         writes[i].data};
        uint8_t confirmation = 0;
        CommandBlock confirm{kRequestTypeIn, 0, kUsbCmdInterface, 0x20, 1, &confirmation};
        CommandRun run{blocks,
                       n,
                       confirmed ? &confirm : nullptr,
                       kInterfaceWriteDone,
                       last ? read : nullptr,
                       last && !read ? buffer : nullptr,
                       last && !read ? length : 0,
                       0};
        const int result = sSendRun(gScannerHandle, &run);
        const uint32_t went = std::min(run.confirmed, n);
        // Each write with its confirmation, the one that stopped the run too, then the read.
        sRequestCount += (confirmed ? 2 : 1) * (went + (went < n ? 1 : 0)) +
                         (went == n && last && reads ? 1 : 0);
        if (went == n) {
            if (last) {
                end.wrote = true;
                end.result = result;
                return end;
            }
            writes += n;
            count -= n;
            continue;
        }
        if (result != 0 || !confirmed) {
            end.result = result != 0 ? result : kUsbNotConfirmed;
            return end;
        }
        // Written but not confirmed: its further rounds as _UsbControl makes them, then the
        // writes after it.
        end.result = ConfirmedRounds(blocks[went], 1);
        if (end.result != 0)
            return end;
        writes += went + 1;
        count -= went + 1;
    }
    for (uint32_t i = 0; i < count; ++i) {
        end.result = _UsbControl(writes[i].value, writes[i].index, writes[i].length, writes[i].data);
        if (end.result != 0)
            return end;
    }
    end.wrote = true;
    if (read) {
        end.result = SendCommand(gScannerHandle, read);
    } else if (length > 0) {
        uint32_t n = length;
        end.result = SendRead(gScannerHandle, buffer, &n);
    }
    return end;
}

} // namespace

int _UsbControl(uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    if (!gScannerHandle)
        return kUsbNoLink;
    CommandBlock block{kRequestTypeOut, 0, value, index, length, data};
    const bool confirmed = USB_Version != 1;
    if (sSendPosted) {
        // Nothing waits for a write: the transport plays the same rounds, and a failure comes
        // back from it at once or with the next request that reads (the scanner sees nothing
        // after a failed write either way).
        const PostedWrite posted{block,
                                 {kRequestTypeIn, 0, kUsbCmdInterface, 0x20, 1, nullptr},
                                 kInterfaceWriteDone,
                                 uint8_t(confirmed ? kUsbControlRounds : 0)};
        sRequestCount += confirmed ? 2 : 1;
        const int result = sSendPosted(gScannerHandle, &posted);
        return result == fv::usb::kTransportNotConfirmed ? kUsbNotConfirmed : result;
    }
    if (!confirmed)
        return SendCommand(gScannerHandle, &block);
    return ConfirmedRounds(block, 0);
}

UsbRunEnd _UsbControlsThenStatus(const UsbWrite* writes, uint32_t count, uint16_t value,
                                 uint16_t index, uint16_t length, uint8_t* data) {
    CommandBlock read{kRequestTypeIn, 0, value, index, length, data};
    const UsbRunEnd end = ControlsThenRead(writes, count, &read, nullptr, 0);
    if (end.wrote && end.result != 0 && length > 0 && data)
        std::memset(data, 0, length);
    return end;
}

UsbRunEnd _UsbControlsThenRead(const UsbWrite* writes, uint32_t count, uint8_t* buffer,
                               uint32_t length) {
    return ControlsThenRead(writes, count, nullptr, buffer, length);
}

void WaitTicksFrom(UInt32 start, uint64_t ticks) {
    // The first moment the tick count reads start + ticks.
    const uint64_t end = (uint64_t(start) + ticks) * 1000000 / 60 + 1;
    while (uint64_t(UInt32(TickCount() - start)) < ticks) {
        const uint64_t now = fv::clock::NowMicros();
        fv::clock::WaitMicros(end > now ? end - now : 1000);
    }
}

void delay_mini_second(uint32_t ms) {
    const UInt32 start = TickCount();
    // Elapsed ticks x 16.66 >= ms, in hundredths to stay in integers.
    WaitTicksFrom(start, (uint64_t(ms) * 100 + 1665) / 1666);
}

void SwapWordBufferBigToHost(uint16_t* words, uint32_t byteCount) {
    (void)words;
    (void)byteCount;
}

void BlockZero(void* pointer, int32_t count) {
    if (pointer && count > 0)
        std::memset(pointer, 0, size_t(count));
}
