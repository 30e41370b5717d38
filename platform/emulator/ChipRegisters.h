// The emulated GL841's register map: the registers (0x00 to 0x9F) the emulator gives a meaning,
// their bits, and the USB interface's registers. The chip, its settings, the mechanics, the
// lamp and the watchdog all take their numbers from here.
#pragma once

#include <cstdint>

namespace fv::emulator {

// Register 0x01: the enables.
constexpr uint8_t kRegScanControl = 0x01;
constexpr uint8_t kScanEnable = 0x01;
constexpr uint8_t kAreaShading = 0x02;
constexpr uint8_t kShadingEnable = 0x20;
constexpr uint8_t kWatchdogEnable = 0x40;

// Register 0x02: the motor.
constexpr uint8_t kRegMotorControl = 0x02;
constexpr uint8_t kBackward = 0x04;
constexpr uint8_t kFastSlope = 0x08;
constexpr uint8_t kMotorPower = 0x10;
constexpr uint8_t kAutoGoHome = 0x20;

// Register 0x03: the lamp; its output drives the transparency lamp when kLampTransparency is set.
constexpr uint8_t kRegLamp = 0x03;
constexpr uint8_t kLampPower = 0x10;
constexpr uint8_t kLampTransparency = 0x20;
constexpr uint8_t kAverageOn = 0x40; // each output pixel averages the sensor cells it spans

// Register 0x04: the depth.
constexpr uint8_t kRegDepth = 0x04;
constexpr uint8_t kLineArt = 0x80;
constexpr uint8_t kSixteenBit = 0x40;

// Register 0x05: the mode (gamma, the lamp timer's range, the sensor mode in bits 6 and 7).
constexpr uint8_t kRegMode = 0x05;
constexpr uint8_t kGammaEnable = 0x08;

constexpr uint8_t kRegGammaMode = 0x08;
constexpr uint8_t kFallingGamma = 0x40;
constexpr uint8_t kRegReverse = 0x09;
constexpr uint8_t kReverse = 0x08;
constexpr uint8_t kRegClearCount = 0x0D;
constexpr uint8_t kRegGo = 0x0F;
constexpr uint8_t kRegSpeed = 0x18;
constexpr uint8_t kRegPeriodCode = 0x1C;
// Register 0x1E: the watchdog time in its high nibble, the dummy lines in its low one.
constexpr uint8_t kRegWatchTime = 0x1E;
constexpr uint8_t kRegDummyLines = 0x1E;
constexpr uint8_t kRegBufferThreshold = 0x20;
constexpr uint8_t kRegLineCount = 0x25;
constexpr uint8_t kRegGammaWritePort = 0x28;
constexpr uint8_t kRegBufferAddressHigh = 0x2A;
constexpr uint8_t kRegBufferAddressLow = 0x2B;
constexpr uint8_t kRegDpiset = 0x2C;
constexpr uint8_t kRegThreshold = 0x2E;
constexpr uint8_t kRegStart = 0x30;
constexpr uint8_t kRegEnd = 0x32;
constexpr uint8_t kRegPixelOffset = 0x34;
constexpr uint8_t kRegLinePeriod = 0x38;
constexpr uint8_t kRegAfeDataHigh = 0x3A;
constexpr uint8_t kRegAfeDataLow = 0x3B;
constexpr uint8_t kRegBufferWritePort = 0x3C;
constexpr uint8_t kRegFeed = 0x3D;

// Status bits of the running motor: 0x41 bit 0 and 0x40 bit 1.
constexpr uint8_t kRegMotorStatus = 0x40;
constexpr uint8_t kMotorStatusBusy = 0x02;
constexpr uint8_t kRegStatus = 0x41;
constexpr uint8_t kStatusMotorBusy = 0x01;
constexpr uint8_t kStatusLampLit = 0x04;
constexpr uint8_t kStatusHome = 0x08;
constexpr uint8_t kStatusBufferEmpty = 0x40;
// The chip is powered and holds its configuration.
constexpr uint8_t kStatusPowered = 0x80;

constexpr uint8_t kRegDataCountHigh = 0x43;
constexpr uint8_t kRegDataCountLow = 0x44;
constexpr uint8_t kRegDataReadPort = 0x45;
constexpr uint8_t kRegLinesScanned = 0x4B; // 24 bits, most significant first
constexpr uint8_t kRegGammaReadPort = 0x4E;
constexpr uint8_t kRegAfeAddress = 0x51;
constexpr uint8_t kRegGammaAddressHigh = 0x5B;
constexpr uint8_t kRegGammaAddressLow = 0x5C;
constexpr uint8_t kRegTable1Unit = 0x67;
constexpr uint8_t kRegTable2Unit = 0x68;
constexpr uint8_t kRegScan3Count = 0x69;

// GPIO: the levels of 0x6C, inputs where 0x6E has a clear bit.
constexpr uint8_t kRegGpioData = 0x6C;
// High while no film adapter is attached (bit 5 of 0x6C while 0x6E makes it an input).
constexpr uint8_t kGpioNoAdapter = 0x20;
// The outputs that light the infrared lamp, both high.
constexpr uint8_t kGpioInfraredLamp = 0x90;
// GPIO lines of reg 0x6D are inputs where reg 0x6F has a clear bit (as 0x6E does for 0x6C);
// lines 0 to 3 carry the buttons, the others read back what was written.
constexpr uint8_t kRegGpioInputs = 0x6D;
constexpr uint8_t kRegGpioDirection = 0x6E;
constexpr uint8_t kRegButtonDirection = 0x6F;

// The USB interface's clock register.
constexpr uint8_t kUsbRegClock = 0x10;

} // namespace fv::emulator
