// The driver plug-in's C functions called in any order, with any records and buffer sizes, on
// the emulated scanner behind the transport bundle, while the scanner fails: power lost now or
// at a request to come, unplugged and plugged in again, bulk reads and write confirmations
// lost, the carriage locked, buttons pressed, the film adapter attached or taken away. Every
// call must answer with a result and a status; no copy may reach outside the caller's buffers
// (each is allocated at exactly the size given) and nothing may hang.
//
// Each record starts with its kind and takes the bytes it needs after it.
// fuzz-link: fv_driver fvemulator fvusb_location
#include "driver/engine/CalibrationFile.h"
#include "driver/plugin/CAPIController.h"
#include "driver/plugin/DriverAPI.h"
#include "emulator/EmulatorBus.h"
#include "toolbox/Clock.h"
#include "usb/TransportLocation.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <dlfcn.h>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace emu = fv::emulator;

// Buffers a call is handed: at most this many bytes, so that a read stays a few lines long.
constexpr size_t kMostBuffer = 1 << 16;
// Calls of one input: enough for a warm-up, a set-up and a few reads.
constexpr int kMostCalls = 64;

// A private configuration folder and the emulator backend for the process; every input starts
// without calibration files, so that no input depends on the ones before it.
struct Environment {
    Environment() {
        if (!mkdtemp(path.data()))
            abort();
        setenv("XDG_CONFIG_HOME", path.c_str(), 1);
        setenv("FV_USB_BACKEND", "emulator", 1);
        fv::clock::UseSimulatedTime(0, 1000);
        // The driver loads and unloads the transport bundle with its link; kept resident, its
        // coverage counters stay where the fuzzer reads them.
        const std::string library = transport + "/Contents/Linux/QVLR7731_Driver.so";
        if (!dlopen(library.c_str(), RTLD_NOW | RTLD_NODELETE))
            abort();
    }
    ~Environment() { std::filesystem::remove_all(path); }
    std::string path = "/tmp/driverapifuzz-XXXXXX";
    const std::string transport = fv::usb::TransportBundlePath();
};

const Environment& Setting() {
    static const Environment environment;
    return environment;
}

class Input {
public:
    Input(const uint8_t* data, size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    uint16_t Word() { return uint16_t(Byte() | Byte() << 8); }

private:
    const uint8_t* data_;
    size_t size_;
    size_t at_ = 0;
};

// A scan request: mostly small areas at the resolutions the driver knows, sometimes anything.
SCANPARAMETER ScanRecord(Input& in) {
    static constexpr uint16_t kResolutions[] = {75, 150, 300, 600, 1200, 2400};
    const uint8_t how = in.Byte();
    fv::driver::ScanParameterFields f;
    if (how & 0x80) {
        f.xResolution = in.Word();
        f.yResolution = in.Word();
        f.left = in.Word();
        f.top = in.Word();
        f.width = in.Word();
        f.height = in.Word();
    } else {
        f.xResolution = f.yResolution = kResolutions[how % 6];
        f.left = uint16_t(in.Word() % 20000);
        f.top = uint16_t(in.Word() % 28000);
        f.width = uint16_t(in.Byte() * 8);
        f.height = uint16_t(in.Byte() * 8);
    }
    const uint8_t mode = in.Byte();
    f.colorMode = (mode & 1) ? 2 : 4;
    f.bitsPerPixel = (mode & 1) ? ((mode & 2) ? 16 : 8) : ((mode & 2) ? 48 : 24);
    f.keepCarriage = (mode >> 2) & 1;
    f.quietMode = (mode >> 3) & 1;
    f.filmFlag = (mode >> 4) & 1;
    SCANPARAMETER record;
    fv::driver::WriteScanParameter(f, record);
    return record;
}

void Fault(Input& in, emu::EmulatedScanner& scanner) {
    switch (in.Byte() % 10) {
    case 0:
        scanner.InjectPowerLoss();
        break;
    case 1:
        scanner.SchedulePowerLoss(emu::FaultMoment::AtRequest(1 + in.Byte()));
        break;
    case 2:
        scanner.ScheduleUnplug(emu::FaultMoment::AtRequest(1 + in.Byte()));
        break;
    case 3:
        scanner.SetPlugged(!scanner.Plugged());
        break;
    case 4:
        scanner.FailBulkReads(in.Byte() % 4);
        break;
    case 5:
        scanner.FailWriteConfirmations(in.Byte() % 4);
        break;
    case 6:
        scanner.SetCarriageLocked(in.Byte() & 1);
        break;
    case 7:
        scanner.PressButtons(in.Byte() & 0x0F, 1000 * uint64_t(in.Byte()));
        break;
    case 8:
        scanner.SetFilmAdapterAttached(in.Byte() & 1);
        break;
    default:
        fv::clock::Advance(10000 * uint64_t(in.Word()));
        break;
    }
}

// A fresh driver state: no link, the flatbed engine, the process-wide values at their start.
void ResetDriver() {
    TerminateDriver();
    gAPI.m_pEngine = std::make_unique<CBookScan>();
    gAPI.m_Kind = CAPIController::kFlatbed;
    CBookScan::b_IsFindScanner = 0;
    CBookScan::m_ViewLeft = 666;
    CBookScan::m_ViewTop = 1383;
    for (char letter : fv::driver::kCalibrationLetters)
        fv::driver::RemoveCalibrationFile(letter);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    Setting();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const Environment& setting = Setting();
    std::shared_ptr<emu::EmulatedScanner> scanner = emu::EmulatorBus::Instance().Plug();
    ResetDriver();
    Input in(data, size);
    for (int call = 0; call < kMostCalls && !in.Empty(); ++call) {
        switch (in.Byte() % 20) {
        case 0:
            FindScannerEx(setting.transport.c_str());
            break;
        case 1:
            InitializeScanner();
            break;
        case 2:
            TerminateDriver();
            break;
        case 3: {
            tagTPUParameter mode{};
            mode.bytes[3] = in.Byte() & 1;
            mode.bytes[5] = in.Byte() & 1;
            mode.bytes[8] = in.Byte() % 6;
            SetTPUMode(&mode);
            break;
        }
        case 4: {
            SCANPARAMETER record = ScanRecord(in);
            SetScanParameter(&record);
            break;
        }
        case 5:
            DoCalibration(0, in.Byte() % 4, in.Word());
            break;
        case 6:
            StartScan();
            break;
        case 7: {
            // Exactly the size the call is told, so that a byte beyond it is seen.
            std::vector<uint8_t> buffer(1 + in.Word() % kMostBuffer);
            uint8_t done = 0;
            ReadScan(&done, buffer.data(), uint32_t(buffer.size()));
            break;
        }
        case 8:
            StopScan();
            break;
        case 9: {
            tagDataStatus status;
            GetDataStatus(&status);
            SCANNERABILITYEX ability;
            GetScannerAbilityEx(&ability);
            tagTPUParameter mode;
            GetTPUMode(&mode);
            uint8_t calibration = 0;
            GetCalibrationStatus(&calibration);
            break;
        }
        case 10: {
            std::vector<uint16_t> table(1 + in.Word());
            const uint8_t channel = in.Byte() % 5;
            SetSecondGamma(table.data(), channel, uint32_t(table.size() * 2));
            break;
        }
        case 11: {
            READBUTTONINDEX index;
            ReadPushButton(&index);
            break;
        }
        case 12:
            TestScanner(in.Byte(), in.Byte(), in.Byte(), in.Byte());
            break;
        case 13: {
            tagDirectionControl direction{};
            direction.bytes[0] = in.Byte() % 2;
            if (in.Byte() & 1)
                StartScanEx(&direction);
            else
                StopScanEx(&direction);
            break;
        }
        case 14: {
            tagsAgParameter record;
            for (uint8_t& b : record.bytes)
                b = in.Byte();
            SetAGData(&record);
            GetAGData(&record);
            break;
        }
        case 15:
        case 16:
            Fault(in, *scanner);
            break;
        default:
            InitializeDriver();
            break;
        }
        uint8_t status = 0;
        GetScannerStatus(&status);
    }
    ResetDriver();
    return 0;
}
