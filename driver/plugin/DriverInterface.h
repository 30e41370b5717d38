// The driver interface as its clients see it: a block whose first word points at a table of
// 35 function slots. Slots 0 to 2 manage the block; slots 3 to 34 are the driver's C functions
// in a fixed order. Every driver function answers non-zero for success; the reason of a failure
// is read with GetScannerStatus (slot 19).
#pragma once

#include "driver/plugin/DriverAPIRecords.h"

#include <cstdint>

// Declared ahead of its definition because the table's own first slots take a
// PlugInHeaderInterface, which is a pointer to this still incomplete type.
struct PlugInInterfaceTable;

// A client holds a PlugInHeaderInterface*: the block, seen as a pointer to the table.
using PlugInHeaderInterface = PlugInInterfaceTable*;

// The interface version, written as 1, 0, 1, 0.
struct PlugInAPIVersion {
    // Four 32-bit words, 16 bytes in all, which the client allocates and GetAPIVersion fills as a
    // whole.
    uint32_t value[4];
};

// Clients call through positions in this table, not by name, so reordering, inserting or removing
// a slot breaks programs already built against it. With 8-byte pointers, slot 16 (ReadScan) lies
// at byte 128. A client calls it as (*block)->ReadScan(...).
struct PlugInInterfaceTable {
    // Slots 0 to 2 return 0 on every path, so their result tells a client nothing about success or
    // the remaining count.
    uint32_t (*Retain)(PlugInHeaderInterface* block);                                   // 0
    // Takes the address of the client's block pointer, not the pointer itself, so that it can set
    // that pointer to null.
    uint32_t (*Release)(PlugInHeaderInterface** holder);                                // 1
    uint32_t (*GetAPIVersion)(PlugInHeaderInterface* block, PlugInAPIVersion* version); // 2
    // From here on no slot receives the block, so a driver call cannot tell which block it came
    // through: clients holding different blocks reach the same functions and the same driver
    // state.
    uint32_t (*FindScannerEx)(const char* transportPath);                               // 3
    uint32_t (*InitializeDriver)();                                                     // 4
    uint32_t (*TerminateDriver)();                                                      // 5
    uint32_t (*InitializeScanner)();                                                    // 6
    uint32_t (*GetADFMode)(tagADFParameter* mode);                                      // 7
    uint32_t (*GetScannerAbilityEx)(SCANNERABILITYEX* ability);                         // 8
    uint32_t (*GetTPUMode)(tagTPUParameter* mode);                                      // 9
    uint32_t (*SetTPUMode)(tagTPUParameter* mode);                                      // 10
    uint32_t (*ResetScannerParameter)(SCANPARAMETER* parameter);                        // 11
    uint32_t (*SetScanParameter)(SCANPARAMETER* parameter);                             // 12
    uint32_t (*GetScanParameter)(SCANPARAMETER* parameter);                             // 13
    uint32_t (*DoCalibration)(uint8_t unused, uint8_t mode, uint16_t resolution);       // 14
    uint32_t (*StartScan)();                                                            // 15
    uint32_t (*ReadScan)(uint8_t* result, uint8_t* buffer, uint32_t length);            // 16
    uint32_t (*StopScan)();                                                             // 17
    uint32_t (*GetDataStatus)(tagDataStatus* status);                                   // 18
    uint32_t (*GetScannerStatus)(uint8_t* status);                                      // 19
    uint32_t (*GetCalibrationStatus)(uint8_t* state);                                   // 20
    uint32_t (*GetShadingData)(uint16_t* buffer, uint8_t a, uint8_t b, uint16_t start,
                               uint16_t count, uint8_t channel); // 21
    uint32_t (*SetShadingData)(uint16_t* buffer, uint8_t a, uint8_t b, uint16_t start,
                               uint16_t count, uint8_t channel);                 // 22
    uint32_t (*SetAGData)(tagsAgParameter* data);                                // 23
    uint32_t (*GetAGData)(tagsAgParameter* data);                                // 24
    uint32_t (*TestScanner)(uint8_t kind, uint8_t a, uint8_t b, uint8_t c);      // 25
    uint32_t (*SelfCheck)();                                                     // 26
    uint32_t (*InitialButton)(BUTTONINFO* info);                                 // 27
    uint32_t (*ReadPushButton)(READBUTTONINDEX* index);                          // 28
    // The first table is passed as 8-bit entries and the second as 16-bit ones.
    uint32_t (*SetFirstGamma)(uint8_t* table, uint8_t channel, uint32_t size);   // 29
    uint32_t (*SetSecondGamma)(uint16_t* table, uint8_t channel, uint32_t size); // 30
    uint32_t (*SetMaskingTable)(uint8_t* table);                                 // 31
    uint32_t (*GetCarriagePosition)(tagDirectionControl* position);              // 32
    uint32_t (*StartScanEx)(tagDirectionControl* direction);                     // 33
    uint32_t (*StopScanEx)(tagDirectionControl* direction);                      // 34
};

// Must change together with the slot list.
constexpr int kInterfaceSlotCount = 35;
// Stops the build when the table is not exactly 35 function pointers without padding, 280 bytes
// with 8-byte pointers. It checks the size only: two swapped slots still pass.
static_assert(sizeof(PlugInInterfaceTable) == kInterfaceSlotCount * sizeof(void (*)()));
