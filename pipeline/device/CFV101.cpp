/*
 * Runs one scanner model's own scan sequence on top of CDevScanner. StartScan reaches PrepareScan
 * through the base class; PrepareScan sets the TPU mode, waits out the warm-up, sends gammas and
 * scan parameters, calibrates where called for and starts the device. The sizes the device reports
 * then replace those computed from the request. A failed step throws, and the handler in
 * PrepareScan turns it into the scan error, which is also how a cancel from elsewhere reaches the
 * lamp wait.
 */
#include "pipeline/device/CFV101.h"

#include "classlib/LException.h"
#include "core/messages/CAbortDialog.h"
#include "core/messages/ShowMessage.h"
#include "core/support/CCommonRoutine.h"
#include "film/CDeraOneAttachment.h"
#include "pipeline/device/StGammaTable.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/Memory.h"
#include "toolbox/Timer.h"

#include <cstring>
#include <optional>

// The attachment goes on after the base initialisation because CScanner::Initialize replaces the
// scan thread, and one added earlier would be left on the old thread. Exceptions are shown and
// returned as codes; one that is not an LException counts as out of memory.
short CFV101::Initialize() {
    const short status = CDevScanner::Initialize();
    if (status != 0)
        return status;
    try {
        if (mScanThread)
            mScanThread->AddAttachment(new CDeraOneAttachment(this), nullptr, true);
        return 0;
    } catch (const LException& e) {
        ShowMessage(short(e.GetErrorCode()), nullptr, 0, 1);
        return short(e.GetErrorCode());
    } catch (...) {
        ShowMessage(memFullErr, nullptr, 0, 1);
        return memFullErr;
    }
}

// Repeats the mode command until the device stops answering warming up or busy, the limit counted
// from firstTick runs out, or the user cancels. A cancel is thrown; otherwise the last status goes
// back for the caller to judge, which after a timeout may still be warming up.
uint8_t CFV101::WaitForLamp(tagTPUParameter& mode, uint8_t status, UInt32 firstTick) {
    std::optional<CAbortDialog> dialog;
    if (!mScanInfo.infraredPass) {
        short error = 0;
        dialog.emplace(kAbortDialog, &error, 1, kAbortPane, 0);
        if (error != 0)
            Throw_(error);
    }
    // A cancel from the warm-up dialog, or from the scan dialog (a click the dialog's event
    // check hands to it, or a cancel from another thread, sets the scan's error).
    auto cancelled = [&] {
        return (dialog && dialog->IsAbort()) || GetScanError() == userCanceledErr;
    };
    // Wider than the status byte, because userCanceledErr is -128 and would become 128 in a
    // uint8_t.
    short result = status;
    while (result == kWarmingUp || result == kLLDStatusBusy) {
        // The pause between polls, in slices, so that a cancel ends it at once.
        bool stop = false;
        for (UInt32 waited = 0; waited < kWarmUpPollTicks && !stop; waited += kCancelSliceTicks) {
            Delay(kCancelSliceTicks, nullptr);
            stop = GetScanError() == userCanceledErr;
        }
        if (!stop)
            result = exec_SetTPUMode(&mode);
        // Unsigned subtraction keeps the elapsed time right when the tick counter wraps around.
        if (TickCount() - firstTick >= kWarmUpLimitTicks)
            break;
        if (stop || cancelled()) {
            result = userCanceledErr;
            break;
        }
    }
    if (result == userCanceledErr)
        Throw_(userCanceledErr);
    return uint8_t(result);
}

short CFV101::PrepareScan(bool preview) {
    try {
        CScanner::PrepareScan(preview);
        tagTPUParameter mode{};
        MustPass(exec_GetTPUMode(&mode));
        ReportStep(0);
        // Tests the device's own answer before MakeTPUParam is given the same structure.
        if (mScanInfo.film && mode.bytes[0] == 0)
            Throw_(kNoFilmAdapter);
        MakeTPUParam(mode);
        uint8_t status = exec_SetTPUMode(&mode);
        const UInt32 first = TickCount();
        if (status == kWarmingUp) {
            ReportPhase(kScanPhaseWarmingUp);
            status = WaitForLamp(mode, status, first);
        }
        MustPass(status);
        ReportStep(1);

        const bool filmFinal = mScanInfo.film == 1 && !preview;
        if (filmFinal && !mScanInfo.infraredPass) {
            tagsAgParameter ag{};
            for (uint32_t i = 0; i < kAGDataWords; ++i)
                std::memcpy(ag.bytes + 4 * i, &mDownloadAGData[i], 4);
            MustPass(exec_SetAGData(&ag));
            ReportStep(2);
        }

        {
            StGammaTable table;
            // One table object serves all channels, so a curve must be sent before the next fill.
            // Class 0 sends just curve 1, on channel 0; other classes send curves 0, 1 and 2 on
            // channels 1, 2 and 3.
            auto send = [&](int index, uint8_t channel) {
                table.Fill(mScanInfo.infraredPass ? nullptr : mDownload2ndGamma[index]);
                MustPass(exec_SetSecondGamma(table.Bytes(), channel, kGammaBytes));
            };
            if (mScanInfo.scanClass == 0) {
                send(1, 0);
            } else {
                send(0, 1);
                send(1, 2);
                send(2, 3);
            }
            ReportStep(5);
        }

        SCANPARAMETER parameters{};
        MakeScanParam(parameters);
        MustPass(exec_SetScanParameter(&parameters));
        ReportStep(6);

        if (!filmFinal || mScanInfo.infraredPass) {
            uint8_t needed = 0;
            MustPass(exec_GetCalibrationStatus(&needed));
            ReportStep(7);
            // The infrared pass ignores the calibrate-every-scan setting but still calibrates when
            // the device asks for it.
            if ((mCalibrateEveryScan == 1 && !mScanInfo.infraredPass) || needed) {
                unsigned short target = 0, kind = 0, value = 0;
                // The last argument joins two parameter bytes, low byte first: 0x2C and 0x01 give
                // 0x012C, which is 300.
                GetDoCalibPram(kCalibResolutionClass, &target, &kind, &value,
                               uint16_t(parameters.bytes[0] | parameters.bytes[1] << 8));
                // On a worker thread, as the basic scan calibrates: the thread that asked
                // keeps serving events meanwhile, so that the scan dialog's cancel reaches
                // the driver's waits during the calibration and not only after it.
                SExeCalibParam record{nullptr, nullptr, target, kind, value};
                ReportPhase(kScanPhaseCalibrating);
                const short calibrated = DoCalibrationForScanFlow(record);
                if (calibrated != 0)
                    Throw_(calibrated);
                ReportStep(8);
            }
        }

        tagDataStatus data{};
        MustPass(exec_GetDataStatus(&data));
        ReportStep(9);
        MustPass(exec_StartScan());
        ReportPhase(kScanPhaseScanning);
        ReportStep(10);
        uint32_t bytesPerLine = 0, lines = 0;
        // Uses the status fetched before the start, so that the row size and line count come from
        // the device.
        ReadDataStatus(data, bytesPerLine, lines);
        const short reset = ResetImageInfo(bytesPerLine, lines);
        if (reset != 0)
            Throw_(reset);
    } catch (const LException& e) {
        FinishScan();
        // A cancel that ended a wait of the driver's comes back as the driver's own status:
        // the user asked for it, so it stays a cancel and is not shown.
        const short code =
            GetScanError() == userCanceledErr ? short(userCanceledErr) : short(e.GetErrorCode());
        ShowMessage(code, nullptr, 0, 1);
        SetScanError(code);
    }
    // The base PrepareScan cleared the error, so this is zero unless a step failed or another
    // thread set an error meanwhile.
    return GetScanError();
}

short CFV101::StartScan() {
    const short status = CScanner::StartScan();
    if (!mScanInfo.infraredPass)
        ResetStartTrest();
    return status;
}

void CFV101::MakeScanParam(SCANPARAMETER& parameters) {
    CDevScanner::MakeScanParam(parameters);
    // Must follow the base call, which fills the same structure.
    parameters.bytes[33] = 0;
}

short CFV101::ReadScan(long lines, unsigned char* dst) {
    // Zero means no line has been asked for yet, so later reads keep the first time stamp.
    if (mStartTicks == 0)
        mStartTicks = TickCount();
    return CDevScanner::ReadScan(lines, dst);
}
