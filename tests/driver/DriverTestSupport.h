// A fresh emulated scanner behind the transport bundle for each test, and helpers to read what
// the scanner received.
#pragma once

#include "emulator/EmulatorBus.h"
#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"
#include "usb/TransportLocation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

namespace fv::test {

class EmulatedScannerTest : public ::testing::Test {
protected:
    void SetUp() override {
        scanner = emulator::EmulatorBus::Instance().Plug();
        scanner->SetTracing(true);
    }
    void TearDown() override { emulator::EmulatorBus::Instance().Plug(); }

    std::vector<emulator::TraceEntry> Trace() { return scanner->TakeTrace(); }

    static size_t Count(const std::vector<emulator::TraceEntry>& trace,
                        emulator::TraceEntry::Kind kind, int value = -1) {
        return size_t(std::count_if(trace.begin(), trace.end(), [&](const auto& e) {
            return e.kind == kind && (value < 0 || e.value == value);
        }));
    }

    uint8_t Register(uint8_t reg) {
        return scanner->WithChip([&](emulator::Chip& c) { return c.ReadRegister(reg); });
    }

    const std::string transport = usb::TransportBundlePath();
    ScopedEnv backend{"FV_USB_BACKEND", "emulator"};
    // Calibration files go to a folder of the test's own, never the user's.
    TempDir config;
    ScopedEnv configEnv{"XDG_CONFIG_HOME", config.path()};
    clock::ScopedSimulatedTime time;
    std::shared_ptr<emulator::EmulatedScanner> scanner;
};

} // namespace fv::test
