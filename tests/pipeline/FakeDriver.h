// A driver plug-in that answers from a script, registered with the plug-in service under the
// driver's own factory before anything loads the real one: the bridge then loads it from the
// data source's Plugins folder as usual and gets this table.
#pragma once

#include "driver/plugin/DriverInterface.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace fv::test {

// A scripted answer: a status byte to fail with (0 succeeds), or kFalseWithoutReason.
constexpr int kFalseWithoutReason = -1;

struct FakeDriver {
    // Answers per operation, used up in order; an operation without any left succeeds.
    std::map<std::string, std::deque<int>> script;
    // Every call by name, with the tick count it came at.
    std::vector<std::string> calls;
    std::map<std::string, std::vector<uint32_t>> ticks;
    uint8_t status = 0;
    int instances = 0;
    int releases = 0;

    SCANNERABILITYEX ability{};
    uint8_t adapterConnected = 0;
    uint8_t calibrationNeeded = 0;
    uint32_t bytesPerLine = 0;
    uint32_t lines = 0;
    // What ReadScan writes: byte i of line n is (n + i) & 0xFF, counting lines from the start.
    uint32_t linesDelivered = 0;
    // Replaces that ramp when set.
    std::function<uint8_t(uint32_t line, uint32_t byte)> pattern;
    std::vector<uint8_t> lastScanParameter = std::vector<uint8_t>(36);
    uint16_t lastGammaEntry1 = 0; // entry 1 of the last second gamma table sent
    std::vector<uint8_t> lastTPUMode = std::vector<uint8_t>(14);
    // Runs at every call, with the operation's name, before it answers.
    std::function<void(const std::string&)> onCall;
    // Runs inside DoCalibration (on whichever thread calls it).
    std::function<void()> duringCalibration;
    std::thread::id calibrationThread;
    // The arguments of the last DoCalibration: target, kind and value.
    std::vector<uint16_t> lastCalibration;

    size_t Count(const std::string& name) const;
    // Fresh state with the standard ability record (USB 2.0 unless told).
    void Reset(const char* connection = "USB2.0");
};

FakeDriver& Fake();

// Loads the fake through the bridge, whatever was loaded before.
void LoadFakeDriver();

} // namespace fv::test
