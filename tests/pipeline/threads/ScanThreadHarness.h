// What the scan thread's tests and benchmark share: a controller whose folder for temporary
// files is a folder of their own, the model device as far as the driver serves it, a scan run
// on the thread while the caller drains the line buffer as the memory transfer does, and a
// folder's contents.
#pragma once

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/runtime/CThread.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanner.h"
#include "pipeline/device/DriverBridge.h"
#include "pipeline/device/StGammaTable.h"
#include "pipeline/threads/CScanThread.h"
#include "toolbox/Files.h"

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fv::test {

// A controller that places temporary files in the given folder.
class TempFolderIop : public CIop {
public:
    explicit TempFolderIop(const std::string& folder) : mFolder(folder) {}
    short GetFolderMdata(short* vRefNum, long* dirID) override {
        int32_t id = 0;
        if (OSErr err = fv::files::DirIDForPath(mFolder, id))
            return err;
        if (vRefNum)
            *vRefNum = 0;
        if (dirID)
            *dirID = id;
        return 0;
    }

private:
    std::string mFolder;
};

// The model device's final-scan preparation without the calibration-status step, which the
// driver does not answer yet: lamp, second gammas, parameters, start.
class UncalibratedFV101 : public CFV101 {
public:
    short PrepareScan(bool preview) override {
        try {
            CScanner::PrepareScan(preview);
            tagTPUParameter mode{};
            MustPass(exec_GetTPUMode(&mode));
            MakeTPUParam(mode);
            WarmUpLamp(mode, false);
            StGammaTable table;
            table.Fill(nullptr);
            if (mScanInfo.scanClass == 0) {
                MustPass(exec_SetSecondGamma(table.Bytes(), 0, kGammaBytes));
            } else {
                for (uint8_t channel = 1; channel <= 3; ++channel)
                    MustPass(exec_SetSecondGamma(table.Bytes(), channel, kGammaBytes));
            }
            SCANPARAMETER parameters{};
            MakeScanParam(parameters);
            MustPass(exec_SetScanParameter(&parameters));
            tagDataStatus data{};
            MustPass(exec_GetDataStatus(&data));
            MustPass(exec_StartScan());
            uint32_t bytesPerLine = 0, lines = 0;
            ReadDataStatus(data, bytesPerLine, lines);
            if (short err = ResetImageInfo(bytesPerLine, lines))
                Throw_(err);
        } catch (const LException& e) {
            FinishScan();
            SetScanError(short(e.GetErrorCode()));
        }
        return GetScanError();
    }
};

inline std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    return names;
}

struct DrainResult {
    short error = 0;
    uint32_t rowBytes = 0;
    std::vector<uint8_t> rows;
    uint64_t rowCount = 0;
    uint64_t RowCount() const { return rowCount; }
};

// Starts the final scan and takes every row the thread delivers until it stops, yielding to
// it as the memory transfer does. `afterRows` sees the rows taken so far after each take;
// without `keepRows` the rows are counted only.
inline DrainResult ScanAndDrain(CScanner& device,
                                const std::function<void(uint64_t rows)>& afterRows = {},
                                bool keepRows = true) {
    DrainResult result;
    CScanThread* thread = device.GetScanThread();
    device.Scan();
    std::vector<uint8_t> strip;
    for (;;) {
        const bool stopped = thread->GetState() == kStoppedThreadState;
        CImageBuffer* buffer = device.GetImageBuffer();
        if (buffer && buffer->GetCurrentPos() != 0) {
            result.rowBytes = buffer->GetRowBytes();
            unsigned long n = buffer->GetCurrentPos();
            strip.resize(size_t(n) * result.rowBytes);
            device.GetImageData(n, strip.data());
            if (keepRows)
                result.rows.insert(result.rows.end(), strip.begin(),
                                   strip.begin() + ptrdiff_t(n) * result.rowBytes);
            result.rowCount += n;
            if (afterRows)
                afterRows(result.RowCount());
        } else if (stopped) {
            break;
        } else {
            CThread::Yield(thread);
        }
    }
    if (CImageBuffer* buffer = device.GetImageBuffer())
        result.rowBytes = buffer->GetRowBytes();
    result.error = device.GetScanError();
    return result;
}

} // namespace fv::test
