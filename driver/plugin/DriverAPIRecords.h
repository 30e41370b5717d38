// The records the driver plug-in exchanges with its clients, and the status byte that says why
// a call failed.
//
// Each record crosses the plug-in boundary as a block of its stated size, in host byte order,
// with its fields at fixed offsets. The block types below are those bytes; the Fields structs
// are their decoded form, read and written field by field at the stated offsets.
#pragma once

#include <array>
#include <cstdint>
#include <string>

// The blocks as they cross the boundary.
struct SCANPARAMETER {
    uint8_t bytes[36];
};
struct SCANNERABILITYEX {
    uint8_t bytes[148];
};
struct tagTPUParameter {
    uint8_t bytes[14];
};
struct tagDataStatus {
    uint8_t bytes[12];
};
struct tagsAgParameter {
    uint8_t bytes[44];
};
struct BUTTONINFO {
    uint8_t bytes[8];
};
struct READBUTTONINDEX {
    uint8_t bytes[6];
};
struct tagDirectionControl {
    uint8_t bytes[3];
};
struct tagADFParameter {
    uint8_t bytes[1];
};

// Why the last failing call failed (read with GetScannerStatus). A successful call leaves it.
enum DriverStatus : uint8_t {
    kDriverStatusNone = 0,             // nothing failed yet, or a lamp warm-up completed
    kDriverStatusNotFound = 1,         // the scanner was not found or could not be opened
    kDriverStatusNoFilmAdapter = 107,  // the film adapter is not connected
    kDriverStatusBusy = 150,           // the carriage is still moving; call again
    kDriverStatusBadDirection = 151,   // a direction other than forward
    kDriverStatusNoMemory = 152,       // calibration could not get its working memory
    kDriverStatusDeviceLost = 155,     // the link to the scanner is lost
    kDriverStatusBadParameter = 161,   // the scan parameters were rejected
    kDriverStatusWarmingUp = 164,      // the lamp is warming up; call again
    kDriverStatusLampFailure = 178,    // the lamp did not reach a steady brightness
    kDriverStatusCarriageLocked = 179, // the carriage lock is closed
    kDriverStatusMotorStalled = 183,   // the carriage did not stop in the time a move can take
    kDriverStatusNoData = 184,         // a scan delivered no data in the time it can take
    kDriverStatusPowerLost = 185,      // the scanner lost its power during the operation
    kDriverStatusReadFailed = 186,     // image data could not be read, even when read again
    kDriverStatusCanceled = 187,       // a cancel ended a wait for the scanner
    kDriverStatusInUse = 188,          // the scanner is there, but another program holds it
};

namespace fv::driver {

// Scan area limits of the flatbed, in 1/2400 inch.
constexpr uint16_t kFlatbedWidth = 20416;
constexpr uint16_t kFlatbedHeight = 28064;
constexpr uint32_t kAreaUnitsPerInch = 2400;

// SCANPARAMETER, built by the data source (bytes not listed are zero).
struct ScanParameterFields {
    uint16_t xResolution = 0; // 0: dots per inch
    uint16_t yResolution = 0; // 2
    uint16_t left = 0;        // 4: 1/2400 inch from the area origin
    uint16_t top = 0;         // 6
    uint16_t width = 0;       // 8
    uint16_t height = 0;      // 10
    uint8_t colorMode = 0;    // 16: 0 line art, 2 gray (one channel), 4 colour
    uint8_t source = 0;       // 17: 0 flatbed, 2 film
    uint8_t bitsPerPixel = 0; // 18: 8, 16, 24 or 48
    uint8_t byte19 = 1;
    uint8_t byte22 = 1;
    uint8_t byte23 = 255;
    uint8_t byte25 = 2;
    uint8_t passThrough = 0;   // 30: a data-source setting, not read by the driver
    uint8_t reloadShading = 0; // 31: reload shading from the calibration file before a scan
    uint8_t filmFlag = 0;      // 32: film scan without the infrared channel
    uint8_t keepCarriage = 0;  // 33: StopScan leaves the carriage where it is
    uint8_t quietMode = 0;     // 34: bit 0 quiet motor tables
};

ScanParameterFields ReadScanParameter(const SCANPARAMETER& record);
void WriteScanParameter(const ScanParameterFields& fields, SCANPARAMETER& record);

// Bytes per sample of the delivered data: 2 for 16- and 48-bit pixels, else 1.
constexpr uint32_t BytesPerSample(uint8_t bitsPerPixel) {
    return bitsPerPixel == 16 || bitsPerPixel == 48 ? 2 : 1;
}

// The resolution pairs (horizontal x vertical) a scan may use.
bool IsSupportedResolutionPair(uint16_t xResolution, uint16_t yResolution);
// The three rules a scan request must pass: a supported resolution pair, an area inside the
// flatbed, and at most 4294967295 bytes for three channels of `pixels` x `lines`.
bool IsAcceptableScanRequest(uint16_t xResolution, uint16_t yResolution, uint16_t left,
                             uint16_t top, uint16_t width, uint16_t height, uint32_t pixels,
                             uint32_t lines, uint32_t bytesPerSample);

// SCANNERABILITYEX, filled by the driver (all bytes not listed are zero).
struct ScannerAbilityFields {
    std::string vendor;     // 0, 12 bytes with the terminating zero
    std::string model;      // 12, 20 bytes
    std::string version;    // 32, 8 bytes
    std::string connection; // 40, 12 bytes: "USB2.0" or "USB1.1"
    std::string port;       // 52, 8 bytes
    std::string sensor;     // 60, 12 bytes
    uint32_t word72 = 0;
    uint32_t word76 = 0;
    uint16_t flatbedWidth = 0;  // 84
    uint16_t flatbedHeight = 0; // 86
    uint16_t word88 = 0;
    uint16_t word90 = 0;
    uint16_t opticalResolution = 0; // 92
    uint16_t word94 = 0;
    uint16_t word96 = 0;
    uint16_t word98 = 0;
    uint16_t word100 = 0;
    uint16_t word102 = 0;
    uint16_t word104 = 0;
    uint8_t byte108 = 0;
    uint8_t byte109 = 0;
    std::array<uint8_t, 7> bytes110 = {}; // 110 to 116
    uint16_t word128 = 0;
    uint16_t word130 = 0;
    uint16_t word132 = 0;
    uint16_t word134 = 0;
    uint16_t word136 = 0;
};

// The scanner's abilities over a USB 2.0 link (`usb20`) or a USB 1.1 link.
ScannerAbilityFields StandardScannerAbility(bool usb20);
ScannerAbilityFields ReadScannerAbility(const SCANNERABILITYEX& record);
// Clears all 148 bytes, then writes the fields (texts cut to fit their zero-terminated slots).
void WriteScannerAbility(const ScannerAbilityFields& fields, SCANNERABILITYEX& record);

// tagTPUParameter: the film adapter mode (bytes not listed are zero).
struct TPUParameterFields {
    uint8_t adapterConnected = 0; // 0
    uint8_t throughAdapter = 0;   // 3: 1 scans with the film lamp
    uint8_t infrared = 0;         // 5: 1 scans the infrared channel (with byte 3 = 1)
    uint8_t filmKind = 0;         // 8: 0, 1, 4 or 5
};

TPUParameterFields ReadTPUParameter(const tagTPUParameter& record);
void WriteTPUParameter(const TPUParameterFields& fields, tagTPUParameter& record);

// tagDataStatus: the size of the data a scan delivers.
struct DataStatusFields {
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    uint32_t totalBytes = 0;
};

// (bits per pixel / 8) x pixels per line, the lines, and their product (held at 4294967295
// when it does not fit 32 bits).
DataStatusFields ComputeDataStatus(uint8_t bitsPerPixel, uint32_t pixels, uint32_t lines);
DataStatusFields ReadDataStatus(const tagDataStatus& record);
void WriteDataStatus(const DataStatusFields& fields, tagDataStatus& record);

// tagsAgParameter: twenty-two 16-bit exposure values of film scanning.
using AgValues = std::array<uint16_t, 22>;
// The values a new engine starts both of its exposure blocks with.
AgValues StartAgValues();
AgValues ReadAgParameter(const tagsAgParameter& record);
void WriteAgParameter(const AgValues& values, tagsAgParameter& record);

// BUTTONINFO as InitialButton fills it: u32 3, u16 4, u16 4.
void WriteButtonInfo(BUTTONINFO& record);

// READBUTTONINDEX: byte 0 is 0x80 for a new press, byte 1 the button's bit (0 for none).
constexpr uint8_t kNewButtonPress = 0x80;
void WriteButtonIndex(uint8_t press, uint8_t buttonBit, READBUTTONINDEX& record);

// tagDirectionControl: byte 0 is the direction, 0 (forward) being the only one served.
constexpr uint8_t DirectionOf(const tagDirectionControl& record) {
    return record.bytes[0];
}

} // namespace fv::driver
