/*
 * Turns C calls for register access and block transfers into vendor requests on the link held in
 * gScannerHandle. Register access takes two steps, selecting a register and then reading or
 * writing the selected one; nothing here remembers the selection, so the order of the calls
 * matters. Block transfers announce the size of a piece, then move it in bulk. A failed request, a
 * missing link included, ends its sequence at once, with the earlier requests already sent.
 */
#include "driver/usb/USBIFCommandSet.h"

#include "driver/usb/USBIF.h"

#include <algorithm>

namespace {

constexpr uint8_t kRegSDRamAddress = 0x21;
constexpr uint8_t kRegBlockData = 0x24;
constexpr uint8_t kBlockSelector = 0x82;

bool Select(uint8_t reg) {
    return _UsbControl(kUsbCmdRegister, 0, 1, &reg) == 0;
}

bool WriteSelected(uint8_t value) {
    return _UsbControl(kUsbCmdWriteRegister, 0, 1, &value) == 0;
}

// The length goes least significant byte first: 65280 (0xFF00) is sent as 00 FF 00 00. `direction`
// is 1 ahead of a SendWrite and 0 ahead of a SendRead.
bool AnnouncePiece(uint8_t direction, uint32_t length) {
    uint8_t block[8] = {direction,
                        0,
                        kBlockSelector,
                        0,
                        uint8_t(length),
                        uint8_t(length >> 8),
                        uint8_t(length >> 16),
                        uint8_t(length >> 24)};
    return _UsbControl(kUsbCmdBulkSetup, 0, sizeof block, block) == 0;
}

} // namespace

extern "C" {

uint32_t USBIF_CloseHandle() {
    return 1;
}

uint32_t UsbWriteCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data) {
    if (length > 0 && !data)
        return 0;
    return _UsbControl(value, index, length, data) == 0;
}

uint32_t UsbReadCommand(uint16_t value, uint16_t length, uint8_t* data) {
    if (length > 0 && !data)
        return 0;
    return _UsbStatus(value, 0, length, data) == 0;
}

uint32_t USBIF_WriteRegisterPortAddr(uint8_t reg) {
    return Select(reg);
}

uint32_t EppAddrWrite(uint8_t reg) {
    return Select(reg);
}

uint32_t USBIF_WriteRegisterPortData(uint8_t value) {
    return WriteSelected(value);
}

uint32_t USBIF_WriteRegisterData(uint8_t reg, uint8_t value) {
    return Select(reg) && WriteSelected(value);
}

uint32_t USBIF_ReadRegisterData(uint8_t reg, uint8_t* value) {
    if (!value)
        return 0;
    // Select and read are handed over as one run. If the select fails, `value` is left alone; if
    // the read fails, it is cleared to 0.
    const UsbWrite select{kUsbCmdRegister, 0, 1, &reg};
    return _UsbControlsThenStatus(&select, 1, kUsbCmdReadRegister, 0, 1, value).result == 0;
}

uint32_t USBIF_WriteUSBRegister(uint8_t reg, uint8_t value) {
    return _UsbControl(kUsbCmdUsbRegister, reg, 1, &value) == 0;
}

int32_t USBIF_GLGpioRead() {
    uint8_t value = 0;
    return _UsbStatus(kUsbCmdGpioRead, 0, 1, &value) == 0 ? value : -1;
}

// Only reports the link type: USB_Version stays as it is, unlike in UsbCmd::GetConnectionType.
uint8_t USBIF_GetConnectionType() {
    uint8_t status = 0;
    if (_UsbStatus(kUsbCmdInterface, 0, 1, &status) != 0)
        return 0;
    return (status & kInterfaceUsb11) ? 1 : 2;
}

// 0x123456 goes out as 0x12, 0x34, 0x56; bits 24 to 31 are dropped.
uint32_t USBIF_SetSDRamStartAddress(uint32_t address) {
    return Select(kRegSDRamAddress) && WriteSelected(uint8_t(address >> 16)) &&
           WriteSelected(uint8_t(address >> 8)) && WriteSelected(uint8_t(address));
}

uint32_t USBIF_WriteMultiByteData(uint8_t reg, const uint8_t* data, uint32_t count) {
    if ((count > 0 && !data) || !Select(reg))
        return 0;
    for (uint32_t i = 0; i < count; ++i) {
        if (!WriteSelected(data[i]))
            return 0;
    }
    return 1;
}

uint32_t USBIF_BlockDataWrite(uint8_t* data, uint32_t length) {
    return Select(kRegBlockData) && UsbBulkOutTransfer(data, length);
}

uint32_t USBIF_BlockDataRead(uint8_t* data, uint32_t length) {
    return Select(kRegBlockData) && UsbBulkInTransfer(data, length);
}

uint32_t UsbBulkOutTransfer(uint8_t* data, uint32_t length) {
    if (length > 0 && !data)
        return 0;
    // 100000 bytes go as 65280 and then 34720; a length of 0 sends nothing and succeeds.
    while (length > 0) {
        uint32_t n = std::min(length, kBlockPiece);
        if (!AnnouncePiece(1, n) || SendWrite(gScannerHandle, data, n) != 0)
            return 0;
        data += n;
        length -= n;
    }
    return 1;
}

uint32_t UsbBulkInTransfer(uint8_t* data, uint32_t length) {
    if (length > 0 && !data)
        return 0;
    while (length > 0) {
        uint32_t n = std::min(length, kBlockPiece);
        // SendRead takes its length through a pointer, so it gets a copy and the loop still
        // advances by `n`.
        uint32_t asked = n;
        if (!AnnouncePiece(0, n) || SendRead(gScannerHandle, data, &asked) != 0)
            return 0;
        data += n;
        length -= n;
    }
    return 1;
}

} // extern "C"
