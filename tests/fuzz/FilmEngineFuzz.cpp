// The film and infrared engines over arbitrary host records and device answers: the first bytes
// choose the engine and what it does (switch the adapter mode, run a scan from a scan request and
// an exposure record, calibrate, check a local request) and the chip's answers (adapter line,
// motor, lamp, link); the records come next, then what the chip hands back, repeated as needed.
// Every input must end in a result and a status, never a crash, a hang or a read or write
// outside the buffers.
// fuzz-link: fv_driver fvusb_location
#include "driver/FakeChip.h"
#include "driver/engine/CFAUScan.h"
#include "driver/engine/CIRScan.h"
#include "driver/engine/CalibrationFile.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr size_t kHeader = 8;
constexpr size_t kRecords =
    sizeof(SCANPARAMETER) + sizeof(tagsAgParameter) + sizeof(tagTPUParameter);
// A scan reads at most this many times: enough to cross every line-count edge without
// streaming a whole full-width scan.
constexpr int kMostReads = 6;
constexpr int kMostModeCalls = 40;

// A private configuration folder for the process, removed when it ends; every input starts
// without calibration files, so that no input depends on the ones before it.
struct ScratchConfig {
    ScratchConfig() {
        if (!mkdtemp(path.data()))
            abort();
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
    }
    ~ScratchConfig() { std::filesystem::remove_all(path); }
    std::string path = "/tmp/filmfuzz-XXXXXX";
};

void ForgetCalibrations() {
    static const ScratchConfig config;
    for (char letter : fv::driver::kCalibrationLetters)
        fv::driver::RemoveCalibrationFile(letter);
}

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
    ForgetCalibrations();
    if (size < kHeader + kRecords)
        return 0;
    const uint8_t* records = data + kHeader;
    const uint8_t* body = records + kRecords;
    const size_t bodySize = size - kHeader - kRecords;

    SCANPARAMETER request;
    tagsAgParameter exposure;
    tagTPUParameter mode;
    std::memcpy(request.bytes, records, sizeof request.bytes);
    std::memcpy(exposure.bytes, records + sizeof request.bytes, sizeof exposure.bytes);
    std::memcpy(mode.bytes, records + sizeof request.bytes + sizeof exposure.bytes,
                sizeof mode.bytes);

    std::unique_ptr<CFAUScan> engine =
        (data[0] & 1) ? std::make_unique<CIRScan>() : std::make_unique<CFAUScan>();
    auto fake = std::make_unique<fv::test::FakeChip>();
    fv::test::FakeChip* chip = fake.get();
    engine->m_pChip = std::move(fake);
    chip->noAdapter = (data[1] >> 0) & 1;
    chip->motorRunning = (data[1] >> 1) & 1;
    chip->lampLit = (data[1] >> 2) & 1;
    chip->connected = ((data[1] >> 3) & 1) ? 0 : 1;
    chip->position = int16_t(data[2] << 8 | data[3]);
    chip->image = [&](const sUniScanParam& p, uint16_t lines, uint8_t* buffer) {
        const size_t samples = p.bOneChannel ? 1 : 3;
        Answer(body, bodySize, size_t(p.wPixels) * samples * (p.bBitsPerSample / 8) * lines,
               buffer);
    };
    engine->m_ModeJustSet = (data[4] >> 0) & 1;
    engine->m_HoldCarriage = (data[4] >> 1) & 1;
    engine->m_WhiteShading.m_Calibrated = (data[4] >> 2) & 1;
    engine->m_DarkShading.m_DownloadCount = int32_t(data[5] << 8 | data[6]) * 4;
    engine->m_UsbType = (data[4] >> 3) & 1 ? 2 : 1;
    engine->m_TPUParam = mode;

    switch ((data[0] >> 1) % 4) {
    case 0:
        for (int i = 0; i < kMostModeCalls && !engine->SetTPUMode(&mode); ++i)
            fv::clock::Advance(500'000);
        break;
    case 1: {
        engine->SetAGData(&exposure);
        if (!engine->SetScanParameter(&request))
            break;
        engine->StartScan();
        // The buffer is what the client offers: any length.
        std::vector<uint8_t> buffer(size_t(data[7]) * 97 + 1);
        uint8_t done = 0;
        for (int i = 0;
             i < kMostReads && engine->ReadScan(&done, buffer.data(), uint32_t(buffer.size()));
             ++i) {
        }
        engine->StopScan();
        break;
    }
    case 2:
        engine->SetScanParameter(&request);
        engine->DoCalibration(0, data[5], uint16_t(data[6] << 8 | data[7]));
        break;
    default:
        engine->SetLocalParameter(&request);
        break;
    }
    uint8_t status = 0;
    engine->GetScannerStatus(&status);
    return 0;
}
