/*
 * Poses as the scanner driver's plug-in. A factory registered during static initialization hands
 * out one static instance, whose interface query yields a table of captureless lambdas; having no
 * context of their own, they share the global gFake. Nearly all operations pass through Answer,
 * which logs the call and takes the next scripted result, while the lambdas around it record
 * arguments or fill in output. Reset returns gFake to a known state without unloading the driver.
 */
#include "FakeDriver.h"

#include "cf/CFPlugIn.h"
#include "driver/plugin/DriverUUIDs.h"
#include "pipeline/device/DriverBridge.h"
#include "toolbox/Timer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

namespace fv::test {
namespace {

FakeDriver gFake;

// Logs the call before running onCall and looks at the script only afterwards, so the callback can
// count the call it is in and still change its answer. With {150, 0} scripted, the first call
// returns 0 with status 150 and the second returns 1; success does not clear the status.
uint32_t Answer(const char* name) {
    gFake.calls.emplace_back(name);
    gFake.ticks[name].push_back(TickCount());
    if (gFake.onCall)
        gFake.onCall(name);
    auto& queue = gFake.script[name];
    if (queue.empty())
        return 1;
    const int answer = queue.front();
    queue.pop_front();
    if (answer == 0)
        return 1;
    if (answer != kFalseWithoutReason)
        gFake.status = uint8_t(answer);
    return 0;
}

// Low byte first whatever the host's order: 20416 is 0x4FC0 and is stored as C0 4F.
void Put16(uint8_t* p, uint16_t v) {
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
void Put32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = uint8_t(v >> (8 * i));
}

PlugInInterfaceTable MakeTable() {
    PlugInInterfaceTable t{};
    t.Retain = [](PlugInHeaderInterface*) -> uint32_t { return 1; };
    t.Release = [](PlugInHeaderInterface** holder) -> uint32_t {
        ++gFake.releases;
        *holder = nullptr;
        return 0;
    };
    t.GetAPIVersion = [](PlugInHeaderInterface*, PlugInAPIVersion*) -> uint32_t { return 1; };
    t.FindScannerEx = [](const char*) { return Answer("FindScannerEx"); };
    t.InitializeDriver = [] { return Answer("InitializeDriver"); };
    t.TerminateDriver = [] { return Answer("TerminateDriver"); };
    t.InitializeScanner = [] { return Answer("InitializeScanner"); };
    t.GetScannerAbilityEx = [](SCANNERABILITYEX* a) {
        *a = gFake.ability;
        return Answer("GetScannerAbilityEx");
    };
    t.GetTPUMode = [](tagTPUParameter* m) {
        std::memset(m->bytes, 0, sizeof m->bytes);
        m->bytes[0] = gFake.adapterConnected;
        return Answer("GetTPUMode");
    };
    t.SetTPUMode = [](tagTPUParameter* m) {
        gFake.lastTPUMode.assign(m->bytes, m->bytes + sizeof m->bytes);
        return Answer("SetTPUMode");
    };
    t.SetScanParameter = [](SCANPARAMETER* p) {
        gFake.lastScanParameter.assign(p->bytes, p->bytes + 36);
        return Answer("SetScanParameter");
    };
    t.DoCalibration = [](uint8_t target, uint8_t kind, uint16_t value) {
        // Thread and arguments are recorded before the callback, so duringCalibration can already
        // inspect them.
        gFake.calibrationThread = std::this_thread::get_id();
        gFake.lastCalibration = {target, kind, value};
        if (gFake.duringCalibration)
            gFake.duringCalibration();
        return Answer("DoCalibration");
    };
    t.StartScan = [] {
        gFake.linesDelivered = 0;
        return Answer("StartScan");
    };
    t.ReadScan = [](uint8_t* done, uint8_t* buffer, uint32_t bytes) {
        // At least 1, so an unset bytesPerLine cannot divide by zero. Only whole lines are
        // written: 100 bytes at 40 a line give 2 lines and leave the last 20 bytes alone. The
        // buffer is filled before the script is asked, so a failing read advances the line count
        // too.
        const uint32_t per = std::max<uint32_t>(gFake.bytesPerLine, 1);
        for (uint32_t line = 0; line < bytes / per; ++line, ++gFake.linesDelivered) {
            for (uint32_t i = 0; i < per; ++i)
                buffer[line * per + i] = gFake.pattern ? gFake.pattern(gFake.linesDelivered, i)
                                                       : uint8_t(gFake.linesDelivered + i);
        }
        if (done)
            *done = gFake.linesDelivered >= gFake.lines;
        return Answer("ReadScan");
    };
    t.StopScan = [] { return Answer("StopScan"); };
    t.GetDataStatus = [](tagDataStatus* s) {
        Put32(s->bytes, gFake.bytesPerLine);
        Put32(s->bytes + 4, gFake.lines);
        Put32(s->bytes + 8, gFake.bytesPerLine * gFake.lines);
        return Answer("GetDataStatus");
    };
    // Goes round Answer, so asking for the status is not logged, uses up no script entry and
    // cannot change the byte being read.
    t.GetScannerStatus = [](uint8_t* s) -> uint32_t {
        *s = gFake.status;
        return 1;
    };
    t.GetCalibrationStatus = [](uint8_t* s) {
        *s = gFake.calibrationNeeded;
        return Answer("GetCalibrationStatus");
    };
    t.SetAGData = [](tagsAgParameter*) { return Answer("SetAGData"); };
    t.GetAGData = [](tagsAgParameter*) { return Answer("GetAGData"); };
    t.TestScanner = [](uint8_t, uint8_t, uint8_t, uint8_t) { return Answer("TestScanner"); };
    t.SetFirstGamma = [](uint8_t*, uint8_t, uint32_t) { return Answer("SetFirstGamma"); };
    t.SetSecondGamma = [](uint16_t* table, uint8_t, uint32_t) {
        gFake.lastGammaEntry1 = table[1];
        return Answer("SetSecondGamma");
    };
    t.SetMaskingTable = [](uint8_t*) { return Answer("SetMaskingTable"); };
    return t;
}

PlugInInterfaceTable gTable = MakeTable();
// The query returns the address of this pointer, because a plug-in interface is reached through a
// pointer to a pointer to its table.
PlugInInterfaceTable* gBlock = &gTable;

struct Instance {
    IUnknownVTbl* vtbl;
};
// The leading null fills the reserved slot of a CFPlugIn IUnknown table. Any interface id gets the
// same block, and the reference counts are constants because the instance is static and never
// freed.
IUnknownVTbl gUnknown = {
    nullptr,
    [](void*, REFIID, LPVOID* out) -> HRESULT {
        *out = &gBlock;
        return S_OK;
    },
    [](void*) -> ULONG { return 1; },
    [](void*) -> ULONG { return 0; },
};
Instance gInstance{&gUnknown};

void* Factory(CFAllocatorRef, CFUUIDRef) {
    ++gFake.instances;
    return &gInstance;
}

// Registered before any test runs, so the driver's bundle never gets to register its own.
const bool gRegistered = [] {
    CFPlugInRegisterFactoryFunction(fv::driver::DriverFactoryUUID(), Factory);
    CFPlugInRegisterPlugInType(fv::driver::DriverFactoryUUID(), fv::driver::DriverPlugInTypeUUID());
    return true;
}();

} // namespace

size_t FakeDriver::Count(const std::string& name) const {
    return size_t(std::count(calls.begin(), calls.end(), name));
}

// Builds the new state aside and moves it in at the end, which drops scripts, logs and callbacks
// alike. The two lifetime counters are carried over, so a test has to compare differences.
void FakeDriver::Reset(const char* connection) {
    FakeDriver fresh;
    fresh.instances = instances;
    fresh.releases = releases;
    uint8_t* a = fresh.ability.bytes;
    std::strcpy(reinterpret_cast<char*>(a + 12), "QX-88015K");
    std::strcpy(reinterpret_cast<char*>(a + 32), "1.05");
    std::strcpy(reinterpret_cast<char*>(a + 40), connection);
    Put16(a + 84, 20416);
    Put16(a + 86, 28064);
    Put16(a + 92, 2400);
    *this = std::move(fresh);
}

FakeDriver& Fake() {
    return gFake;
}

void LoadFakeDriver() {
    unload_library();
    // A failed ASSERT returns from this function only, so the calling test carries on.
    ASSERT_TRUE(gRegistered);
    ASSERT_EQ(load_library(), 0);
}

} // namespace fv::test
