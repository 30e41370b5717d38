// The device reading what the driver answers: the ability record when it opens, the adapter
// mode, the size of the data a scan will deliver, and the lines themselves, all taken from
// the input, with a failure status for one of the driver's calls.
#include "pipeline/device/CFV101.h"

#include "core/messages/ShowMessage.h"
#include "core/runtime/CThread.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <cstring>
#include <vector>

namespace {

struct Answers {
    SCANNERABILITYEX ability{};
    uint8_t adapter = 0;
    uint8_t calibrationNeeded = 0;
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    uint8_t failingCall = 0; // the slot that fails, 0 none
    uint8_t failure = 0;
    const uint8_t* data = nullptr;
    size_t size = 0;
    size_t offset = 0;
};

// The table's functions are lambdas that capture nothing, so this global is how they reach the
// current input.
Answers gAnswers;

// Gives 1 for success and 0 for failure, the reverse of the device's own calls below, where 0 is
// success. With failingCall 15 only StartScan fails.
uint32_t Answer(int slot) {
    if (gAnswers.failingCall != slot)
        return 1;
    return 0;
}

PlugInInterfaceTable MakeTable() {
    PlugInInterfaceTable t{};
    t.Release = [](PlugInHeaderInterface** holder) -> uint32_t {
        *holder = nullptr;
        return 0;
    };
    t.FindScannerEx = [](const char*) { return Answer(3); };
    t.InitializeDriver = [] { return Answer(4); };
    t.TerminateDriver = [] { return Answer(5); };
    t.InitializeScanner = [] { return Answer(6); };
    // The record is filled in before the result is chosen, so a failing call still hands over
    // data.
    t.GetScannerAbilityEx = [](SCANNERABILITYEX* a) {
        *a = gAnswers.ability;
        return Answer(8);
    };
    t.GetTPUMode = [](tagTPUParameter* m) {
        std::memset(m, 0, sizeof *m);
        m->bytes[0] = gAnswers.adapter;
        return Answer(9);
    };
    t.SetTPUMode = [](tagTPUParameter*) { return Answer(10); };
    t.SetScanParameter = [](SCANPARAMETER*) { return Answer(12); };
    t.DoCalibration = [](uint8_t, uint8_t, uint16_t) { return Answer(14); };
    t.StartScan = [] { return Answer(15); };
    // Repeats the input's bytes and carries the offset over to the next read: with 3 bytes of
    // data, a read of 8 gives bytes 0 1 2 0 1 2 0 1 and the next read starts at byte 2. Without
    // data it gives zeros.
    t.ReadScan = [](uint8_t* done, uint8_t* buffer, uint32_t bytes) {
        for (uint32_t i = 0; i < bytes; ++i) {
            buffer[i] = gAnswers.size ? gAnswers.data[gAnswers.offset % gAnswers.size] : 0;
            ++gAnswers.offset;
        }
        *done = 0;
        return Answer(16);
    };
    t.StopScan = [] { return Answer(17); };
    t.GetDataStatus = [](tagDataStatus* s) {
        std::memcpy(s->bytes, &gAnswers.bytesPerLine, 4);
        std::memcpy(s->bytes + 4, &gAnswers.lines, 4);
        return Answer(18);
    };
    // Succeeds whichever slot is set to fail, so the failure code can still be fetched after the
    // failed call.
    t.GetScannerStatus = [](uint8_t* s) -> uint32_t {
        *s = gAnswers.failure;
        return 1;
    };
    t.GetCalibrationStatus = [](uint8_t* s) {
        *s = gAnswers.calibrationNeeded;
        return Answer(20);
    };
    t.SetAGData = [](tagsAgParameter*) { return Answer(23); };
    t.GetAGData = [](tagsAgParameter*) { return Answer(24); };
    t.TestScanner = [](uint8_t, uint8_t, uint8_t, uint8_t) { return Answer(25); };
    t.SetSecondGamma = [](uint16_t*, uint8_t, uint32_t) { return Answer(30); };
    t.SetMaskingTable = [](uint8_t*) { return Answer(31); };
    return t;
}

PlugInInterfaceTable gTable = MakeTable();
PlugInInterfaceTable* gBlock = &gTable;

// Stands in for loading: the bridge finds the table as if the plug-in had handed it over.
void Connect() {
    gLLDAPI = &gBlock;
    gLibraryLoaded = true;
    dispatch_function();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // The 14 bytes after the ability record are two single bytes, two 4-byte values and four
    // single bytes. A shorter input is refused, which keeps p[0] to p[13] inside it.
    constexpr size_t kHead = sizeof(SCANNERABILITYEX) + 14;
    if (size < kHead)
        return 0;
    static const bool setUp = [] {
        fv::clock::UseSimulatedTime(0, 1000);
        fv::messages::SetAlertsDisplayed(false);
        CThread::SetMainThreadID(0);
        return true;
    }();
    (void)setUp;
    // Starts from defaults, so the read offset and the answers of the previous input don't carry
    // over.
    gAnswers = Answers{};
    std::memcpy(gAnswers.ability.bytes, data, sizeof gAnswers.ability.bytes);
    const uint8_t* p = data + sizeof gAnswers.ability.bytes;
    gAnswers.adapter = p[0];
    gAnswers.calibrationNeeded = p[1];
    std::memcpy(&gAnswers.bytesPerLine, p + 2, 4);
    std::memcpy(&gAnswers.lines, p + 6, 4);
    // Slots in the table go up to 31. A remainder that no function uses, such as 0, 7 or 35,
    // leaves every call succeeding; 55 gives 15, StartScan.
    gAnswers.failingCall = p[10] % 40;
    gAnswers.failure = p[11];
    const uint8_t film = p[12] & 1;
    const uint8_t scanClass = p[13] % 3;
    gAnswers.data = data + kHead;
    gAnswers.size = size - kHead;

    Connect();
    {
        // The inner block destroys the device before CleanupThreads runs.
        CFV101 device;
        if (device.Initialize() == 0) {
            EInterfaceMode mode;
            device.GetInterfaceMode(mode);
            SScanParam r{};
            r.xResolution = r.yResolution = 300;
            r.area = TRect<double>(0, 0, 64, 16);
            r.scanClass = r.outputClass = scanClass;
            r.scanBits = r.outputBits = scanClass == 0 ? 1 : scanClass == 1 ? 8 : 24;
            r.dustRemoval = 3;
            r.film = film;
            device.SetScanParam(&r, false, 2400, 2400);
            if (device.StartScan() == 0) {
                SScanInfo info{};
                device.GetScanInfo(&info);
                // Holds exactly the four rows asked for below, at the row size the device reports,
                // so a memory checker sees a write past them.
                std::vector<unsigned char> band(size_t(info.rowBytes) * 4);
                // ReadScan never reports the end, so the loop has its own limit: 8 bands of 4
                // lines, or the first non-zero result.
                for (int i = 0; i < 8 && device.ContinueScan(4, band.data()) == 0; ++i) {
                }
            }
            // Also reached when StartScan fails, just as CloseDriver is when Initialize fails.
            device.FinishScan();
        }
        device.CloseDriver();
    }
    CThread::CleanupThreads();
    return 0;
}
