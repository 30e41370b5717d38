// The GL841's register map as the driver plug-in uses it: the chip's registers (0x00 to 0x9F),
// the bits and fields within them, the USB interface's own registers and the analog front
// end's registers. Every part of the register model takes its numbers from here.
#pragma once

#include <cstdint>

namespace fv::driver {

// Register 0x01: the enables.
constexpr uint8_t kRegEnable = 0x01;
constexpr uint8_t kScanEnable = 0x01;
constexpr uint8_t kShadingAreaOnly = 0x02;
constexpr uint8_t kShadingOn = 0x20;
constexpr uint8_t kWatchDogEnable = 0x40;

// Register 0x02: the motor.
constexpr uint8_t kRegMotor = 0x02;
constexpr uint8_t kMotorLongCurve = 0x01;
constexpr uint8_t kMotorBackward = 0x04;
constexpr uint8_t kMotorFastMove = 0x08;
constexpr uint8_t kMotorPower = 0x10;
constexpr uint8_t kMotorAutoGoHome = 0x20;
constexpr uint8_t kMotorStartStop = 0x40;
constexpr uint8_t kMotorStop = 0x80;

// Register 0x03: the lamp.
constexpr uint8_t kRegLamp = 0x03;
constexpr uint8_t kLampPower = 0x10;
constexpr uint8_t kLampTransparency = 0x20;
constexpr uint8_t kAverageOn = 0x40;
constexpr uint8_t kLampTimer = 0x80;

// Register 0x04: the pixel format; the bits a format change keeps.
constexpr uint8_t kRegFormat = 0x04;
constexpr uint8_t kRegFormatKept = 0x33;

// Register 0x05: the mode (gamma, sensor mode in bits 6 and 7).
constexpr uint8_t kRegMode = 0x05;
constexpr uint8_t kGammaOn = 0x08;

// Register 0x06: timing and the motor self test; the bits a timing change keeps.
constexpr uint8_t kRegTiming = 0x06;
constexpr uint8_t kRegMotorTest = 0x06;
constexpr uint8_t kRegTimingKept = 0x1F;

constexpr uint8_t kRegGammaMode = 0x08;
constexpr uint8_t kGammaFalling = 0x40;

constexpr uint8_t kRegScanDirection = 0x09;
constexpr uint8_t kScanReverse = 0x08;

constexpr uint8_t kRegClearCount = 0x0D;
constexpr uint8_t kRegMotorGo = 0x0F;

// Exposure of red, green and blue: two bytes each.
constexpr uint8_t kRegExposureRed = 0x10;
constexpr uint8_t kRegExposureGreen = 0x12;
constexpr uint8_t kRegExposureBlue = 0x14;
constexpr uint8_t kRegExposureMode = 0x17;
constexpr uint8_t kExposureSync = 0x02;
constexpr uint8_t kRegSpeed = 0x18;
constexpr uint8_t kRegShortestExposure = 0x19;

// Register 0x1C: the lamp's period code in its low bits.
constexpr uint8_t kRegPeriod = 0x1C;
constexpr uint8_t kPeriodCodeMask = 0x07;
constexpr uint8_t kRegPixelDelay = 0x1D;
// Register 0x1E: the watchdog time in its high nibble, the dummy lines in its low one.
constexpr uint8_t kRegWatchTime = 0x1E;
constexpr uint8_t kRegDummyLines = 0x1E;
constexpr uint8_t kRegFastSteps = 0x1F;
constexpr uint8_t kRegBufferThreshold = 0x20;
constexpr uint8_t kRegScan1Count = 0x21;
constexpr uint8_t kRegStartLines = 0x22;
constexpr uint8_t kRegScan2Count = 0x24;
constexpr uint8_t kRegScanLength = 0x25;
constexpr uint8_t kRegSRAMWritePort = 0x28;
constexpr uint8_t kRegLampPWM = 0x29;
constexpr uint8_t kRegBufferAddress = 0x2A;
constexpr uint8_t kRegResolution = 0x2C;
constexpr uint8_t kRegWindowStart = 0x30;
constexpr uint8_t kRegWindowEnd = 0x32;
constexpr uint8_t kRegPixelOffset = 0x34;
constexpr uint8_t kRegWordsPerLine = 0x35;
constexpr uint8_t kRegLinePeriod = 0x38;
// The front end's data pair: the high byte; its low byte (0x3B) follows in the same
// two-register write.
constexpr uint8_t kRegAfeDataHigh = 0x3A;
constexpr uint8_t kRegBufferWritePort = 0x3C;
// Registers 0x3D to 0x3F: the feed steps, a 20-bit field.
constexpr uint8_t kRegFeedSteps = 0x3D;
constexpr uint32_t kFeedStepsMask = 0xFFFFF;

constexpr uint8_t kRegMotorStatus = 0x40;
constexpr uint8_t kMotorStatusBusy = 0x02;

// Register 0x41: the chip's status.
constexpr uint8_t kRegStatus = 0x41;
constexpr uint8_t kStatusBusy = 0x01; // the motor runs or the chip is busy with a scan
constexpr uint8_t kStatusLampLit = 0x04;
constexpr uint8_t kStatusHome = 0x08;
constexpr uint8_t kStatusBufferEmpty = 0x40;
constexpr uint8_t kStatusConfigured = 0x80; // the chip is powered and holds its registers

constexpr uint8_t kRegLinesAvailable = 0x43;
constexpr uint8_t kRegDataReadPort = 0x45;
constexpr uint8_t kRegAfeReadHigh = 0x46;
constexpr uint8_t kRegAfeReadLow = 0x47;
constexpr uint8_t kRegLinesScanned = 0x4B;
constexpr uint8_t kRegSRAMReadPort = 0x4E;
constexpr uint8_t kRegAfeReadAddress = 0x50;
constexpr uint8_t kRegAfeWriteAddress = 0x51;
constexpr uint8_t kRegSRAMAddress = 0x5B;
constexpr uint8_t kRegStopLines = 0x5E;
constexpr uint8_t kRegFast2Count = 0x5F;
constexpr uint8_t kRegZ1 = 0x60;
constexpr uint8_t kRegZ2 = 0x63;
// Registers 0x67 and 0x68: the steps code of the motor tables in their top bits.
constexpr uint8_t kRegTable1Steps = 0x67;
constexpr uint8_t kRegTable2Steps = 0x68;
constexpr uint8_t kStepsCodeMask = 0xC0;
constexpr uint8_t kRegScan3Count = 0x69;
constexpr uint8_t kRegFast1Count = 0x6A;

constexpr uint8_t kRegMotorPhase = 0x6B;
constexpr uint8_t kMotorPhaseOn = 0x80;

// Register 0x6C: the GPIO levels.
constexpr uint8_t kRegGpioLevel = 0x6C;
constexpr uint8_t kGpioInfraredLamp = 0x90;
constexpr uint8_t kGpioCCDPowerOff = 0x40;
constexpr uint8_t kGpioFilmAdapter = 0x20;
constexpr uint8_t kGpioInfraredLit = 0x10;
constexpr uint8_t kRegButtons = 0x6D;
constexpr uint8_t kRegGpioOutput = 0x6E;

// Register 0x80: the motor's reference voltage; the fast move's in bits 4 and 5.
constexpr uint8_t kRegMotorVref = 0x80;
constexpr uint8_t kFastVrefMask = 0x30;

// The USB interface's own registers.
constexpr uint8_t kUsbRegInterfaceReady = 0x0F;
constexpr uint8_t kUsbRegClock = 0x10;

// The analog front end's registers: the offsets and gains of colours 0, 1 and 2.
constexpr uint8_t kAfeOffset = 0x20;
constexpr uint8_t kAfeGain = 0x28;

} // namespace fv::driver
