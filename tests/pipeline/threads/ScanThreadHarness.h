// What the scan thread's tests and benchmark share: a controller whose folder for temporary
// files is a folder of their own, a scan run on the thread while the caller drains the line
// buffer as the memory transfer does, and a folder's contents.
#pragma once

#include "classlib/LException.h"
#include "core/controller/CIop.h"
#include "core/runtime/CThread.h"
#include "core/support/CCommonRoutine.h"
#include "pipeline/buffers/CImageBuffer.h"
#include "pipeline/device/CFV101.h"
#include "pipeline/device/CScanner.h"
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

// The controller's folder for temporary files: the process's private folder, made inside the
// folder the controller names.
inline std::string PrivateTemp() {
    short vRefNum = 0;
    long dirID = 0;
    std::string path;
    if (kFindTempFolder(&vRefNum, &dirID) != noErr ||
        fv::files::PathForDirID(int32_t(dirID), path) != noErr)
        return {};
    return path;
}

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
