// Host requests in any order and with any values, as a driver could send them, against one
// emulated scanner on simulated time: register writes (which set up moves and scans from
// whatever the registers and memories hold), reads, bulk set-ups, bulk transfers, cancels and
// the passing of time, and the control a test has (faults now or at a moment to come, the lamp,
// the buttons, unplugging and plugging in again). Each record starts with its kind and takes the
// bytes it needs after it.
// fuzz-link: fvemulator
#include "emulator/EmulatedScanner.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

namespace emu = fv::emulator;

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint32_t Bytes(int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
    std::vector<uint8_t> Take(size_t n) {
        std::vector<uint8_t> out(n);
        for (auto& b : out)
            b = Byte();
        return out;
    }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

emu::ControlRequest Out(uint16_t command, uint16_t index, uint16_t length) {
    return {emu::kRequestTypeOut, 0, command, index, length};
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fv::clock::ScopedSimulatedTime time(100);
    emu::EmulatedScanner scanner;
    Input in(data, size);
    while (!in.Empty()) {
        switch (in.Byte() % 10) {
        case 0: { // register pairs
            std::vector<uint8_t> pairs = in.Take(size_t(in.Byte() % 33) * 2);
            scanner.Control(Out(emu::command::kRegisterSelectOrWrite, 0, uint16_t(pairs.size())),
                            pairs.data());
            break;
        }
        case 1: { // select a register
            uint8_t reg = in.Byte();
            scanner.Control(Out(emu::command::kRegisterSelectOrWrite, 0, 1), &reg);
            break;
        }
        case 2: { // one of the reads
            static constexpr uint16_t kReads[] = {
                emu::command::kRegisterRead, emu::command::kChipStatus, emu::command::kGpioRead,
                emu::command::kInterfaceStatus};
            uint8_t value = 0;
            scanner.Control({emu::kRequestTypeIn, 0, kReads[in.Byte() % 4], 0x20, 1}, &value);
            break;
        }
        case 3: { // bulk set-up
            std::vector<uint8_t> block = in.Take(8);
            scanner.Control(Out(emu::command::kBulkSetup, 0, 8), block.data());
            break;
        }
        case 4: { // bulk read
            std::vector<uint8_t> buffer(in.Bytes(2) % 16384);
            scanner.BulkRead(buffer);
            break;
        }
        case 5: { // bulk write
            std::vector<uint8_t> bytes = in.Take(size_t(in.Byte()) * 4);
            scanner.BulkWrite(bytes);
            break;
        }
        case 6: { // interface register
            uint8_t index = in.Byte();
            uint8_t value = in.Byte();
            scanner.Control(Out(emu::command::kUsbRegisterWrite, index, 1), &value);
            break;
        }
        case 7: { // cancel
            uint8_t one = 1;
            scanner.Control(Out(emu::command::kCancelBulkRead, 0, 1), &one);
            break;
        }
        case 8: // time passes
            fv::clock::Advance(in.Bytes(4));
            break;
        default: { // faults
            const uint8_t which = in.Byte();
            scanner.SetCarriageLocked(which & 1);
            scanner.SetMotorNeverStops(which & 2);
            scanner.SetDataNeverComes(which & 4);
            scanner.SetFilmAdapterAttached(which & 8);
            if (which & 0x10) {
                const uint8_t lamp = in.Byte();
                scanner.SetLamp({emu::LampFault(lamp % 3), 0.6f, uint64_t(lamp >> 2) * 100'000});
            }
            if (which & 0x20) {
                const uint8_t buttons = in.Byte();
                scanner.PressButtons(buttons, uint64_t(in.Bytes(2)) * 1000);
            }
            if (which & 0x40) {
                const uint8_t when = in.Byte();
                const auto moment = (when & 1) ? emu::FaultMoment::AtRequest(when >> 1)
                                               : emu::FaultMoment::AfterMicros(when * 1000u);
                if (when & 0x80)
                    scanner.ScheduleUnplug(moment);
                else
                    scanner.SchedulePowerLoss(moment);
            }
            if (which & 0x80)
                scanner.SetPlugged(true);
            break;
        }
        }
        (void)scanner.CarriagePosition();
    }
    return 0;
}
