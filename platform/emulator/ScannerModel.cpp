#include "emulator/ScannerModel.h"

#include "emulator/Analog.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace fv::emulator {
namespace {

constexpr uint8_t kClearCount = 0x01;
constexpr uint8_t kStopThreshold = 0xFF;
// In real time a read that has to wait for the carriage waits for this much more of the scan
// as well, up to its last line: the reads after it find their lines ready, so the host wakes
// for a batch of pieces rather than for each (a wake per 64 KB piece, and the pieces' handling
// in small bursts between them, cost the host more CPU than handling the same pieces in one
// run). The lines still arrive no earlier than the carriage delivers them, and the bulk
// transfers the driver asks for are unchanged.
constexpr uint64_t kRealTimeBatchMicros = 100000;

uint64_t Micros(double micros) {
    if (micros <= 0.0)
        return 0;
    if (micros >= double(std::numeric_limits<uint64_t>::max() / 2))
        return std::numeric_limits<uint64_t>::max() / 2;
    return uint64_t(std::ceil(micros));
}

} // namespace

// The chip's data port for image data while a scan has data to give; otherwise the chip's own
// port (its queue and buffer memory) serves the transfer.
class ScannerModel::ImagePort : public BulkPort {
public:
    ImagePort(ScannerModel& model, std::shared_ptr<BulkPort> memory)
        : model_(model), memory_(std::move(memory)) {}

    void Announce(BulkDirection direction, uint32_t length) override {
        fromScan_ = direction == BulkDirection::ToHost && model_.ScanHasData() &&
                    model_.chip_.PendingImageBytes() == 0;
        if (!fromScan_ && memory_)
            memory_->Announce(direction, length);
    }
    bool Write(std::span<const uint8_t> bytes) override {
        return !fromScan_ && memory_ && memory_->Write(bytes);
    }
    bool Read(std::span<uint8_t> bytes) override {
        if (fromScan_)
            return model_.ReadImage(bytes);
        return memory_ && memory_->Read(bytes);
    }

private:
    ScannerModel& model_;
    std::shared_ptr<BulkPort> memory_;
    bool fromScan_ = false;
};

ScannerModel::ScannerModel(Chip& chip) : chip_(chip) {
    chip_.AttachPort(kRegDataReadPort,
                     std::make_shared<ImagePort>(*this, chip_.Port(kRegDataReadPort)));
    chip_.SetObserver(this);
}

ScannerModel::~ScannerModel() {
    chip_.SetObserver(nullptr);
}

void ScannerModel::RegisterWritten(uint8_t reg, uint8_t value) {
    switch (reg) {
    case kRegGo:
        Go();
        break;
    case kRegScanControl:
        // Stopping a scan that has delivered all its lines leaves its run-out and return alone.
        if (!(value & kScanEnable) && ScanRunning())
            StopScan();
        break;
    case kRegBufferThreshold:
        if (value == kStopThreshold && ScanRunning() && DecodeMotorSettings(chip_).lineCount == 0)
            StopScan();
        break;
    case kRegClearCount:
        if ((value & kClearCount) && !ScanRunning())
            counterCleared_ = true;
        break;
    case kRegLamp:
    case kRegMode: {
        // The lamp output powers the selected tube only.
        const uint8_t lamp = chip_.StoredRegister(kRegLamp);
        const uint8_t range = chip_.StoredRegister(kRegMode);
        const uint8_t unpowered = uint8_t(lamp & ~kLampPower);
        const bool transparency = lamp & kLampTransparency;
        const uint64_t now = clock::NowMicros();
        lamp_.RegistersWritten(transparency ? unpowered : lamp, range, now);
        transparencyLamp_.RegistersWritten(transparency ? lamp : unpowered, range, now);
        break;
    }
    case kRegMotorControl:
        // Switching the motor off ends a move (a scan keeps its own motor programme).
        if (!(value & kMotorPower) && !ScanRunning() && !motorNeverStops_) {
            carriage_.Halt();
            chip_.Motor().Stop();
        }
        break;
    default:
        break;
    }
}

uint8_t ScannerModel::ComputedRegister(uint8_t reg, uint8_t value) {
    switch (reg) {
    case kRegStatus:
        value = uint8_t(value & ~(kStatusBufferEmpty | kStatusHome | kStatusLampLit));
        if (PendingBytes() == 0)
            value |= kStatusBufferEmpty;
        if (carriage_.AtHome())
            value |= kStatusHome;
        if (lamp_.Lit(clock::NowMicros()) || transparencyLamp_.Lit(clock::NowMicros()))
            value |= kStatusLampLit;
        return value;
    case kRegLamp:
        // The lamp timer switches the lamp off by clearing its power bit.
        if (!lamp_.Lit(clock::NowMicros()) && !transparencyLamp_.Lit(clock::NowMicros()))
            value = uint8_t(value & ~kLampPower);
        return value;
    case kRegDataCountHigh:
    case kRegDataCountLow: {
        // Waiting data in 16-bit words, rounded up, saturating.
        const uint64_t words = std::min<uint64_t>((PendingBytes() + 1) / 2, 0xFFFF);
        return uint8_t(reg == kRegDataCountHigh ? words >> 8 : words);
    }
    case kRegLinesScanned:
    case kRegLinesScanned + 1:
    case kRegLinesScanned + 2: {
        // Until the first scan since power-up the counter holds what was written to it.
        if (!counterRunning_)
            return value;
        const uint32_t lines = LinesScanned();
        return uint8_t(lines >> (8 * (2 - (reg - kRegLinesScanned))));
    }
    case kRegGpioData: {
        const uint8_t direction = chip_.StoredRegister(kRegGpioDirection);
        const uint8_t inputs = adapterAttached_ ? 0 : kGpioNoAdapter;
        return uint8_t((value & direction) | (inputs & ~direction));
    }
    case kRegGpioInputs: {
        ++buttonReads_;
        const uint8_t direction = chip_.StoredRegister(kRegButtonDirection);
        const uint8_t lines =
            uint8_t((value & ~Buttons::kLines) | buttons_.Lines(clock::NowMicros()));
        return uint8_t((value & direction) | (lines & ~direction));
    }
    default:
        return value;
    }
}

void ScannerModel::ImageDataDiscarded() {
    if (!scan_)
        return;
    const uint64_t produced = uint64_t(LinesBy(clock::NowMicros())) * scan_->image.BytesPerLine();
    scan_->consumed = std::max(scan_->consumed, produced);
}

void ScannerModel::PoweredDown() {
    lamp_.PowerLoss(clock::NowMicros());
    transparencyLamp_.PowerLoss(clock::NowMicros());
    scan_.reset();
    counterCleared_ = true;
    counterRunning_ = false;
    carriage_.Halt();
}

bool ScannerModel::InfraredLampDriven() const {
    const uint8_t driven =
        chip_.StoredRegister(kRegGpioData) & chip_.StoredRegister(kRegGpioDirection);
    return (driven & kGpioInfraredLamp) == kGpioInfraredLamp;
}

void ScannerModel::SetAnalogModel(const AnalogModelOptions& options) {
    analog_ = options.Ideal() ? nullptr : std::make_shared<const AnalogModel>(options);
}

ScannerModel::Lighting ScannerModel::LightingNow(uint64_t now) const {
    // The drift swings from the moment the tube was switched on.
    auto drift = [&](const Lamp& lamp) {
        return analog_ ? analog_->Drift(now >= lamp.Since() ? now - lamp.Since() : 0) : 1.0f;
    };
    if (FlatbedLampLit(chip_) || !adapterAttached_)
        return {Illumination::Reflected, lamp_.Light(now) * drift(lamp_), lamp_.FlickerDip()};
    if (transparencyLamp_.Lit(now)) {
        return {Illumination::Transmitted,
                transparencyLamp_.Light(now) * kTransparencyLight * drift(transparencyLamp_),
                transparencyLamp_.FlickerDip()};
    }
    if (InfraredLampDriven())
        return {Illumination::Infrared, kInfraredLight, 1.0f};
    return {Illumination::Reflected, 0.0f, 1.0f};
}

void ScannerModel::Go() {
    lamp_.InUse(clock::NowMicros());
    transparencyLamp_.InUse(clock::NowMicros());
    const MotorSettings motor = DecodeMotorSettings(chip_);
    if (motor.scanEnabled)
        StartScan(motor);
    else
        StartMove(motor);
}

void ScannerModel::RunMotor(double micros) {
    if (motorNeverStops_)
        chip_.Motor().RunForever();
    else
        chip_.Motor().RunFor(Micros(micros));
}

void ScannerModel::StartMove(const MotorSettings& motor) {
    // A move ends a scan still running; its lines-scanned count stays until cleared.
    if (ScanRunning())
        scan_->stoppedAt = LinesBy(clock::NowMicros());
    if (!motor.power)
        return;
    const double from = carriage_.Position();
    const double distance = motor.MoveDistance();
    // A backward move ends at the home sensor, however far the host asked.
    const double to = motor.backward ? std::max(0.0, from - distance) : from + distance;
    const double micros = motor.MoveMicros(carriage_.Locked() ? distance : std::abs(to - from));
    RunMotor(micros);
    if (motorNeverStops_)
        return;
    carriage_.Travel({{clock::NowMicros() + Micros(micros), to}});
}

void ScannerModel::StartScan(const MotorSettings& motor) {
    Scan scan;
    scan.image = DecodeImageSettings(chip_);
    scan.motor = motor;
    scan.lineCount = motor.lineCount;
    scan.lineMicros = motor.LineMicros();
    scan.startRow = carriage_.Position();
    const double pitch = motor.LinePitch();
    const double first = scan.startRow + motor.ScanTop();
    const uint64_t now = clock::NowMicros();
    // The light of the whole scan is the lamp's at its start; a flickering tube dips on every
    // other exposure.
    const Lighting lighting = LightingNow(now);
    ScanSetup setup = ReadScanSetup(chip_, scan.image, first, pitch, lighting.light,
                                    lighting.illumination, analog_);
    setup.firstExposure = exposures_;
    setup.flickerDip = lighting.flickerDip;
    exposures_ += scan.lineCount;
    ++scansStarted_;
    scan.engine = std::make_unique<ScanEngine>(scene_, scan.image, std::move(setup));
    scan.line.resize(scan.image.BytesPerLine());

    const double feed = motor.FeedMicros();
    scan.firstLineMicros = now + Micros(feed);
    const uint64_t lastLine = scan.firstLineMicros + Micros(scan.lineMicros * scan.lineCount);
    uint64_t motorEnd = lastLine;
    if (motor.power) {
        // Feed to line 0, the lines, the run-out while the motor slows down, and home again
        // when the chip is to return on its own.
        const double last = first + pitch * scan.lineCount;
        const double end = last + motor.ScanTail();
        std::vector<Carriage::Waypoint> path{{scan.firstLineMicros, first}, {lastLine, last}};
        path.push_back({lastLine + Micros(scan.lineMicros), end});
        if (motor.autoGoHome)
            path.push_back({path.back().micros + Micros(motor.ReturnMicros(end)), 0.0});
        motorEnd = path.back().micros;
        if (!motorNeverStops_)
            carriage_.Travel(path);
    }
    RunMotor(double(motorEnd - now));
    scan_ = std::move(scan);
    counterCleared_ = false;
    counterRunning_ = true;
}

void ScannerModel::StopScan() {
    const uint32_t lines = LinesBy(clock::NowMicros());
    scan_->stoppedAt = lines;
    // Stopping a scan before its last line resets the line buffer, as the cancel request does:
    // lines the sensor delivered after the host gave up are dropped, the data counters read 0
    // and the buffer reads empty. The lines-scanned counter keeps every line the carriage
    // travelled for, since the host derives its position from it.
    scan_->consumed = std::max(scan_->consumed, uint64_t(lines) * scan_->image.BytesPerLine());
    if (motorNeverStops_)
        return;
    const MotorSettings& motor = scan_->motor;
    const double pitch = motor.LinePitch();
    if (!motor.power) {
        chip_.Motor().Stop();
        return;
    }
    const double end = scan_->startRow + motor.ScanTop() + pitch * lines + motor.ScanTail();
    carriage_.StopAt(end);
    if (motor.autoGoHome) {
        const double home = motor.ReturnMicros(end);
        carriage_.Travel({{clock::NowMicros() + Micros(home), 0.0}});
        RunMotor(home);
    } else {
        chip_.Motor().Stop();
    }
}

uint32_t ScannerModel::LinesBy(uint64_t micros) const {
    if (!scan_)
        return 0;
    if (scan_->stoppedAt)
        return *scan_->stoppedAt;
    if (dataNeverComes_ || micros < scan_->firstLineMicros)
        return 0;
    if (scan_->lineMicros <= 0.0)
        return scan_->lineCount;
    const double done = double(micros - scan_->firstLineMicros) / scan_->lineMicros;
    return uint32_t(std::min<double>(std::floor(done), scan_->lineCount));
}

bool ScannerModel::ScanRunning() const {
    return scan_ && !scan_->stoppedAt && LinesBy(clock::NowMicros()) < scan_->lineCount;
}

bool ScannerModel::ScanHasData() const {
    if (!scan_)
        return false;
    const uint64_t total = uint64_t(scan_->lineCount) * scan_->image.BytesPerLine();
    return PendingBytes() > 0 || (!scan_->stoppedAt && scan_->consumed < total);
}

uint32_t ScannerModel::LinesScanned() const {
    return counterCleared_ ? 0 : LinesBy(clock::NowMicros());
}

uint64_t ScannerModel::PendingBytes() const {
    if (!scan_)
        return 0;
    const uint64_t produced = uint64_t(LinesBy(clock::NowMicros())) * scan_->image.BytesPerLine();
    return produced > scan_->consumed ? produced - scan_->consumed : 0;
}

bool ScannerModel::ReadImage(std::span<uint8_t> bytes) {
    if (!scan_)
        return false;
    Scan& scan = *scan_;
    const uint64_t lineBytes = scan.image.BytesPerLine();
    if (lineBytes == 0)
        return false;
    const uint64_t want = scan.consumed + bytes.size();
    const auto neededLines = uint32_t(std::min<uint64_t>((want + lineBytes - 1) / lineBytes,
                                                         std::numeric_limits<uint32_t>::max()));
    if (LinesBy(clock::NowMicros()) < neededLines) {
        // The bulk pipe waits for lines the scan will still deliver.
        const bool coming = !scan.stoppedAt && !dataNeverComes_ && neededLines <= scan.lineCount;
        if (!coming)
            return false;
        uint32_t waitLines = neededLines;
        if (!clock::IsSimulated() && scan.lineMicros > 0) {
            const double batch = double(kRealTimeBatchMicros) / scan.lineMicros;
            waitLines = uint32_t(std::min<double>(double(scan.lineCount), neededLines + batch));
        }
        const uint64_t ready = scan.firstLineMicros + Micros(scan.lineMicros * waitLines);
        const uint64_t now = clock::NowMicros();
        if (ready > now)
            clock::WaitMicros(ready - now);
        if (LinesBy(clock::NowMicros()) < neededLines)
            return false;
    }
    size_t done = 0;
    while (done < bytes.size()) {
        const auto line = int64_t(scan.consumed / lineBytes);
        if (scan.builtLine != line) {
            scan.engine->ProduceLine(uint32_t(line), scan.line);
            scan.builtLine = line;
        }
        const size_t offset = size_t(scan.consumed % lineBytes);
        const size_t n = std::min(bytes.size() - done, size_t(lineBytes) - offset);
        std::memcpy(bytes.data() + done, scan.line.data() + offset, n);
        done += n;
        scan.consumed += n;
    }
    return true;
}

} // namespace fv::emulator
