// The flatbed engine over arbitrary device answers: the first bytes choose what the engine does
// (search the calibration mark, measure the lamp, read scan lines through the 16-bit tables,
// read the buttons) and the geometry of a read; the rest is what the chip hands back, repeated
// as needed. Every answer must end in a result and a status, never a crash or a read or write
// outside the buffers.
// fuzz-link: fv_driver fvusb_location
#include "driver/FakeChip.h"
#include "driver/engine/CBookScan.h"
#include "toolbox/Clock.h"

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace {

constexpr size_t kHeader = 8;

// Fills the chip's answers from the input, cycling through it.
void Answer(const uint8_t* data, size_t size, size_t bytes, uint8_t* buffer) {
    for (size_t i = 0; i < bytes; ++i)
        buffer[i] = size ? data[i % size] : 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool simulated = [] {
        fv::clock::UseSimulatedTime(0, 1000);
        return true;
    }();
    (void)simulated;
    if (size < kHeader)
        return 0;
    const uint8_t* body = data + kHeader;
    const size_t bodySize = size - kHeader;

    CBookScan engine;
    auto fake = std::make_unique<fv::test::FakeChip>();
    fv::test::FakeChip* chip = fake.get();
    engine.m_pChip = std::move(fake);
    chip->image = [&](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
        const size_t samples = p.bOneChannel ? 1 : 3;
        Answer(body, bodySize, size_t(p.wPixels) * samples * (p.bBitsPerSample / 8) * lines,
               buffer);
    };

    switch (data[0] % 4) {
    case 0:
        engine.MarkDetect();
        break;
    case 1:
        engine.m_WarmTries = data[1] % 40;
        engine.m_PrevPeak[0] = data[2];
        engine.WarmUp_6();
        break;
    case 2: {
        sUniScanParam& p = engine.m_ScanParam;
        p.wPixels = uint16_t(data[1] | (data[2] & 0x03) << 8);
        p.wLines = uint16_t(data[3] % 64);
        p.bBitsPerSample = (data[4] & 1) ? 16 : 8;
        p.bOneChannel = (data[4] >> 1) & 1;
        p.bChannel = p.bOneChannel ? 3 : 0;
        p.fGamma = p.bBitsPerSample == 8;
        std::vector<uint16_t> table(kGammaEntries);
        Answer(body, bodySize, table.size() * 2, reinterpret_cast<uint8_t*>(table.data()));
        engine.SetSecondGamma(table.data(), uint8_t(data[5] % 5), uint32_t(table.size() * 2));
        // The buffer is what the client offers: any length, 16-bit aligned.
        std::vector<uint16_t> buffer((size_t(data[6]) << 6 | data[7]) + 1);
        uint8_t done = 0;
        while (engine.ReadScan(&done, reinterpret_cast<uint8_t*>(buffer.data()),
                               uint32_t(buffer.size() * 2))) {
        }
        break;
    }
    default:
        for (size_t i = 0; i + 1 < bodySize && i < 64; i += 2) {
            chip->buttons = uint16_t(body[i] | body[i + 1] << 8);
            READBUTTONINDEX index;
            engine.ReadPushButton(&index);
        }
        break;
    }
    return 0;
}
