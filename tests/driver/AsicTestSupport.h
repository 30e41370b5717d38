// The register model against a fresh emulated scanner: the link is open on a USB 2.0 connection
// before each test, and the driver's records and the link are released after it.
#pragma once

#include "DriverTestSupport.h"

#include "driver/asic/GenericDriver.h"
#include "driver/asic/ScanCtrl.h"
#include "driver/usb/USBIF.h"
#include "emulator/MemoryLayout.h"

#include <memory>
#include <vector>

namespace fv::test {

class AsicTest : public EmulatedScannerTest {
protected:
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        ASSERT_TRUE(GFindScannerEx(transport.c_str()));
        Trace();
    }
    void TearDown() override {
        GTerminateDriver();
        bestop = 0;
        ScanObj.m_KeepMotor = 0;
        ScanObj.m_ScanActive = 0;
        ScanObj.m_BytesRemaining = 0;
        ScanObj.m_PeriodMultiplier = 1;
        for (uint8_t wide : {0, 1}) {
            ScanObj.m_16Bit = wide;
            ScanObj.FreeDiffBuf();
        }
        ScanObj.m_16Bit = 0;
        USBIF_CloseScanner();
        USB_Version = 0;
        EmulatedScannerTest::TearDown();
    }

    // The {register, value} pairs of the register writes in a trace, one request per entry.
    static std::vector<std::vector<uint8_t>>
    PairWrites(const std::vector<emulator::TraceEntry>& trace) {
        std::vector<std::vector<uint8_t>> writes;
        for (const emulator::TraceEntry& e : trace) {
            if (e.kind == emulator::TraceEntry::Kind::ControlOut && e.value == kUsbCmdRegister &&
                e.length >= 2)
                writes.push_back(e.data);
        }
        return writes;
    }

    template <class F>
    decltype(auto) OnChip(F&& f) {
        return scanner->WithChip(std::forward<F>(f));
    }

    std::vector<uint16_t> TableOf(emulator::MotorTable table) {
        return OnChip([&](emulator::Chip& c) { return emulator::ReadMotorTable(c, table); });
    }
};

} // namespace fv::test
