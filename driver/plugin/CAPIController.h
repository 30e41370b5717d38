// The driver's one controller object: forwards every driver call to the scan engine of the
// current light path (flatbed, film, infrared) and swaps the engine when the film adapter mode
// asks for another path, carrying over what must survive the swap.
#pragma once

#include "driver/engine/CBookScan.h"

#include <cstdint>
#include <memory>

class CAPIController {
public:
    // Light paths, each with its engine.
    enum Kind : int32_t { kFlatbed = 0, kFilm = 1, kInfrared = 2 };

    CAPIController();
    virtual ~CAPIController();
    CAPIController(const CAPIController&) = delete;
    CAPIController& operator=(const CAPIController&) = delete;

    CBookScan& Engine() { return *m_pEngine; }

    uint32_t FindScannerEx(const char* path);
    uint32_t InitializeScanner();
    // Selects the engine the mode asks for, then runs that engine's mode switch.
    uint32_t SetTPUMode(tagTPUParameter* mode);
    // Direction 0 starts or stops the scan; any other fails with the bad-direction status.
    uint32_t StartScanEx(tagDirectionControl* direction);
    uint32_t StopScanEx(tagDirectionControl* direction);

    // The calls of a scan, in their order: no set-up or calibration while a scan runs (busy),
    // no start after a refused set-up (bad parameters).
    uint32_t SetScanParameter(SCANPARAMETER* parameter);
    uint32_t DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution);
    uint32_t StartScan();
    uint32_t StopScan();
    // Ends what the engine knew of a scan: after the chip has been released, none goes on.
    uint32_t TerminateDriver();

    // The light path a film adapter mode asks for.
    static Kind KindOf(const tagTPUParameter& mode);

    std::unique_ptr<CBookScan> m_pEngine;
    int32_t m_Kind = kFlatbed;
    uint16_t m_SavedLeft = 681;
    uint16_t m_SavedTop = 1447;
    int32_t m_SavedConnection = 1;
    int32_t m_SavedFound = 0;

private:
    void SwapEngine(Kind kind);
};

extern CAPIController gAPI;
