// The older C-level command set of the driver, exported by name. Each call is one or two vendor
// requests on the open link; Boolean results are non-zero on success.
#pragma once

#include <cstdint>

extern "C" {

uint32_t USBIF_CloseHandle();
uint32_t UsbWriteCommand(uint16_t value, uint16_t index, uint16_t length, uint8_t* data);
// The read always carries index 0.
uint32_t UsbReadCommand(uint16_t value, uint16_t length, uint8_t* data);
// Selects a register (command 0x83).
uint32_t USBIF_WriteRegisterPortAddr(uint8_t reg);
uint32_t EppAddrWrite(uint8_t reg);
// Writes the selected register (command 0x85).
uint32_t USBIF_WriteRegisterPortData(uint8_t value);
uint32_t USBIF_WriteRegisterData(uint8_t reg, uint8_t value);
uint32_t USBIF_ReadRegisterData(uint8_t reg, uint8_t* value);
uint32_t USBIF_WriteUSBRegister(uint8_t reg, uint8_t value);
// The GPIO input byte, or -1 when it cannot be read.
int32_t USBIF_GLGpioRead();
// 1 on a USB 1.1 link, 2 on USB 2.0, 0 when the interface status cannot be read.
uint8_t USBIF_GetConnectionType();
// Register 0x21, then the address's three low bytes, most significant first.
uint32_t USBIF_SetSDRamStartAddress(uint32_t address);
// Selects `reg`, then writes each byte to it.
uint32_t USBIF_WriteMultiByteData(uint8_t reg, const uint8_t* data, uint32_t count);
// Register 0x24, then a bulk transfer in pieces of at most 65280 bytes.
uint32_t USBIF_BlockDataWrite(uint8_t* data, uint32_t length);
uint32_t USBIF_BlockDataRead(uint8_t* data, uint32_t length);
// The piece loops: each piece is announced with its own set-up block, then transferred.
uint32_t UsbBulkOutTransfer(uint8_t* data, uint32_t length);
uint32_t UsbBulkInTransfer(uint8_t* data, uint32_t length);

} // extern "C"

constexpr uint32_t kBlockPiece = 65280;
