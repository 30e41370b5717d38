// The driver's binding to the USB transport bundle and its vendor command primitives.
//
// The transport bundle is loaded at run time and its five functions are resolved by name;
// every register access of the driver then passes through _UsbControl (host to device) or
// _UsbStatus (device to host). The link state is process-wide, as there is one scanner link.
#pragma once

#include "cf/CFBundle.h"
#include "cf/CFURL.h"
#include "usb/ScannerTransport.h"

#include <cstdint>

// Vendor control requests (the value field of a command block).
enum : uint16_t {
    kUsbCmdBulkSetup = 0x82,     // out, 8 bytes: the bulk set-up block
    kUsbCmdRegister = 0x83,      // out, 1 byte: select a register; 2 x n bytes: write n pairs
    kUsbCmdReadRegister = 0x84,  // in, 1 byte: the selected register
    kUsbCmdWriteRegister = 0x85, // out, 1 byte: write the selected register
    kUsbCmdChipStatus = 0x86,    // in, 1 byte
    kUsbCmdGpioRead = 0x8A,      // in, 1 byte
    kUsbCmdUsbRegister = 0x8C,   // out, index = USB interface register, 1 byte
    kUsbCmdCancelRead = 0x8D,    // out, 1 byte (1)
    kUsbCmdInterface = 0x8E,     // in, 1 byte: the interface status
};

constexpr uint8_t kRequestTypeOut = 0x40;
constexpr uint8_t kRequestTypeIn = 0xC0;

// Interface status bits.
constexpr uint8_t kInterfaceWriteDone = 0x01;
constexpr uint8_t kInterfaceUsb11 = 0x08;

// Result codes of the primitives beside the transport's own: a control write that the device
// never confirmed, and a request made while no link is open.
constexpr int kUsbNotConfirmed = 1;
constexpr int kUsbNoLink = -1;

// Rounds of a control write on a USB 2.0 link before it counts as unconfirmed.
constexpr int kUsbControlRounds = 10;

// Link state.
extern CFURLRef gBundleURL;
extern CFBundleRef gBundleRef;
extern OpenUSBScannerDriverProc mPfnOpenUSBScannerDriver;
extern CloseUSBScannerDriverProc mPfnCloseUSBScannerDriver;
extern SendCommandProc mPfnSendCommand;
extern SendReadProc mPfnSendRead;
extern SendWriteProc mPfnSendWrite;
extern SScannerContext* gScannerHandle;
// 0 not yet known, 1 USB 1.1, 2 USB 2.0.
extern uint8_t USB_Version;

// The scanner's USB identity, as the transport is asked for it.
constexpr uint16_t kScannerVendorId = 0x1209;
constexpr uint16_t kScannerProductId = 0x7731;

// Loads the transport bundle at `path` and resolves its five functions. Only a bundle in the
// transport's fixed directory is loaded; anything else is refused before it is touched.
// Stops at the first failure, leaving what it made for unload_driver.
bool load_driver(const char* path);
// Unloads and releases the bundle and its URL, if any; a second call releases nothing. The
// transport's code stays mapped until the plug-in is unloaded, so that loading it again is cheap.
void unload_driver();
// Loads the transport and opens the scanner into gScannerHandle. A link already open is
// closed first. On failure nothing stays open or loaded.
bool USBIF_FindScanner(const char* path);
// Whether the last USBIF_FindScanner failed because another program holds the scanner (the
// transport's open answered EBUSY), as opposed to finding none.
bool USBIF_ScannerInUse();
// Closes the open link, if any, and unloads the transport.
void USBIF_CloseScanner();

// Counts every request sent to the scanner and every open and close of the link (it wraps
// around): two equal readings mean that nothing reached the scanner in between.
uint32_t USBIF_RequestCount();

// The transport's functions through the resolved pointers; kUsbNoLink when unresolved.
SScannerContext* OpenUSBScannerDriver(SScannerUSBDesc* descriptor);
int CloseUSBScannerDriver(SScannerContext* context);
int SendCommand(SScannerContext* context, CommandBlock* block);
int SendRead(SScannerContext* context, uint8_t* buffer, uint32_t* length);
int SendWrite(SScannerContext* context, uint8_t* buffer, uint32_t length);

// One device-to-host request. `data` is cleared first, so a failed read leaves zeros; without
// an open link nothing is sent and the result is kUsbNoLink.
int _UsbStatus(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
// One host-to-device request, confirmed through the interface status on a USB 2.0 link (or
// while the link type is unknown): up to ten rounds, then kUsbNotConfirmed. Without an open
// link nothing is sent and the result is kUsbNoLink.
int _UsbControl(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);

// One host-to-device request of a run of them (below).
struct UsbWrite {
    uint16_t value;
    uint16_t index;
    uint16_t length;
    uint8_t* data;
};

// Where a run of writes and its read ended.
struct UsbRunEnd {
    int result = 0;     // 0, or the result of the request that failed
    bool wrote = false; // every write went (a failure is then the read's)
};

// Host-to-device requests, each as _UsbControl sends it, then one read: a device-to-host
// request as _UsbStatus sends it, or a bulk read of `length` bytes (none when 0). The device
// sees the same requests, and the caller the same results, as when the calls are made one by
// one; a transport with SendRun takes them together, as one run up to the first write that the
// device does not confirm at once (the rest of that write's rounds, and what follows them, go
// as before). `data` is left alone when the writes fail, and cleared when the read fails.
UsbRunEnd _UsbControlsThenStatus(const UsbWrite* writes, uint32_t count, uint16_t value,
                                 uint16_t index, uint16_t length, uint8_t* data);
UsbRunEnd _UsbControlsThenRead(const UsbWrite* writes, uint32_t count, uint8_t* buffer,
                               uint32_t length);

// Waits until the tick count (60 per second) has advanced by at least `ms` milliseconds.
void delay_mini_second(uint32_t ms);
// Waits until the tick count is `ticks` past `start` (an earlier TickCount), sleeping to the tick
// that ends the wait rather than waking every millisecond to look.
void WaitTicksFrom(UInt32 start, uint64_t ticks);
// The calibration data keep the host byte order: nothing is swapped.
void SwapWordBufferBigToHost(uint16_t* words, uint32_t byteCount);
// Clears `count` bytes from `pointer`; nothing for a count of 0 or below or a null pointer.
void BlockZero(void* pointer, int32_t count);
