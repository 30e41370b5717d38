/*
 * Guards the driver calls and passes them to one engine object, which is replaced when the light
 * path changes. InitializeScanner copies the connection, view origin and found state of a working
 * engine into the saved fields, and SwapEngine hands them to the next one. A refused set-up and a
 * running scan are marked on the engine itself, and later calls are turned away by those marks.
 */
#include "driver/plugin/CAPIController.h"

#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"

CAPIController gAPI;

CAPIController::CAPIController() : m_pEngine(std::make_unique<CBookScan>()) {}

CAPIController::~CAPIController() = default;

// Byte 5 counts only while byte 3 is 1: with byte 3 at 0 and byte 5 at 1 the answer is still
// kFlatbed.
CAPIController::Kind CAPIController::KindOf(const tagTPUParameter& mode) {
    if (mode.bytes[3] != 1)
        return kFlatbed;
    return mode.bytes[5] == 1 ? kInfrared : kFilm;
}

// The new engine is built before the assignment destroys the old one, and references taken from
// Engine() earlier are dead afterwards. The saved values go in last, over whatever the new engine
// started with.
void CAPIController::SwapEngine(Kind kind) {
    switch (kind) {
    case kFilm:
        m_pEngine = std::make_unique<CFAUScan>();
        break;
    case kInfrared:
        m_pEngine = std::make_unique<CIRScan>();
        break;
    case kFlatbed:
        m_pEngine = std::make_unique<CBookScan>();
        break;
    }
    m_Kind = kind;
    m_pEngine->m_UsbType = m_SavedConnection;
    CBookScan::m_ViewLeft = m_SavedLeft;
    CBookScan::m_ViewTop = m_SavedTop;
    CBookScan::b_IsFindScanner = m_SavedFound;
}

uint32_t CAPIController::FindScannerEx(const char* path) {
    uint32_t found = m_pEngine->FindScannerEx(path);
    if (found)
        m_SavedFound = CBookScan::b_IsFindScanner;
    return found;
}

uint32_t CAPIController::InitializeScanner() {
    uint32_t ready = m_pEngine->InitializeScanner();
    // Saved only on success, so a failed attempt leaves the earlier values for the next swap.
    if (ready) {
        m_SavedConnection = m_pEngine->m_UsbType;
        m_SavedLeft = CBookScan::m_ViewLeft;
        m_SavedTop = CBookScan::m_ViewTop;
        m_SavedFound = CBookScan::b_IsFindScanner;
    }
    return ready;
}

uint32_t CAPIController::SetTPUMode(tagTPUParameter* mode) {
    if (!mode)
        return m_pEngine->Fail(kDriverStatusBadParameter);
    Kind wanted = KindOf(*mode);
    // The swap comes first so that the mode reaches the engine of the new path; for an unchanged
    // path the engine and its state are kept.
    if (wanted != m_Kind)
        SwapEngine(wanted);
    return m_pEngine->SetTPUMode(mode);
}

uint32_t CAPIController::StartScanEx(tagDirectionControl* direction) {
    if (!direction)
        return m_pEngine->Fail(kDriverStatusBadParameter);
    if (fv::driver::DirectionOf(*direction) != 0)
        return m_pEngine->Fail(kDriverStatusBadDirection);
    return StartScan();
}

uint32_t CAPIController::StopScanEx(tagDirectionControl* direction) {
    if (!direction)
        return m_pEngine->Fail(kDriverStatusBadParameter);
    if (fv::driver::DirectionOf(*direction) != 0)
        return m_pEngine->Fail(kDriverStatusBadDirection);
    return StopScan();
}

uint32_t CAPIController::SetScanParameter(SCANPARAMETER* parameter) {
    CBookScan& engine = *m_pEngine;
    if (engine.m_ScanRunning)
        return engine.Fail(kDriverStatusBusy);
    const uint32_t accepted = engine.SetScanParameter(parameter);
    // A busy answer returns above and leaves this mark as it was. Once set, it blocks StartScan on
    // this engine until a set-up is accepted.
    engine.m_SetupRefused = accepted ? 0 : 1;
    return accepted;
}

uint32_t CAPIController::DoCalibration(uint8_t unused, uint8_t mode, uint16_t resolution) {
    if (m_pEngine->m_ScanRunning)
        return m_pEngine->Fail(kDriverStatusBusy);
    return m_pEngine->DoCalibration(unused, mode, resolution);
}

uint32_t CAPIController::StartScan() {
    CBookScan& engine = *m_pEngine;
    if (engine.m_SetupRefused)
        return engine.Fail(kDriverStatusBadParameter);
    const uint32_t started = engine.StartScan();
    engine.m_ScanRunning = started ? 1 : 0;
    return started;
}

uint32_t CAPIController::StopScan() {
    // Cleared before the engine is asked, so even a failed stop lets set-up and calibration
    // through again.
    m_pEngine->m_ScanRunning = 0;
    return m_pEngine->StopScan();
}

uint32_t CAPIController::TerminateDriver() {
    CBookScan& engine = *m_pEngine;
    engine.TerminateDriver();
    engine.m_ScanRunning = 0;
    engine.m_LinesLeft = 0;
    return 1;
}
