// The scanner around the emulated chip: the go register starts a move or a scan with the set-up
// the registers and motor tables hold, the carriage travels on the shared clock, lines come out
// of the scan engine at the line period in the light of the flatbed lamp or of the film adapter's
// lamps, through the sensor the analog model describes, and the chip's computed registers report
// it all (motor busy, home sensor, lamp, buffer empty, data available, lines scanned, the
// film-adapter line, the front-panel buttons).
//
// The chip's lamp output (reg 0x03 bit 4) drives the flatbed lamp, or the film adapter's
// transparency lamp while bit 5 selects it; each tube warms and cools on its own. The infrared
// lamp is the adapter's, on GPIO lines 7 and 4 of reg 0x6C (both driven high as outputs); it is
// a diode with no warm-up. The adapter's lamps give light only while the adapter is attached.
// A scan sees the scene in one light: the flatbed lamp's when it is lit, else the transparency
// lamp's, else the infrared lamp's.
// Image data is read through the chip's data port (register 0x45); a bulk read that asks for
// lines not yet scanned waits for them on the shared clock, as the bulk pipe would.
#pragma once

#include "emulator/AnalogModel.h"
#include "emulator/Buttons.h"
#include "emulator/Carriage.h"
#include "emulator/Chip.h"
#include "emulator/ChipSettings.h"
#include "emulator/Lamp.h"
#include "emulator/ScanEngine.h"
#include "emulator/Scene.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace fv::emulator {

class ScannerModel : public ChipObserver {
public:
    // The light through the adapter's clear openings, as a fraction of the flatbed lamp's on the
    // white strip: the transparency lamp's and the infrared lamp's.
    static constexpr float kTransparencyLight = 0.8f;
    static constexpr float kInfraredLight = 0.45f;

    explicit ScannerModel(Chip& chip);
    ~ScannerModel() override;
    ScannerModel(const ScannerModel&) = delete;
    ScannerModel& operator=(const ScannerModel&) = delete;

    void SetScene(const SceneOptions& options) { scene_ = Scene(options); }
    const Scene& CurrentScene() const { return scene_; }
    Carriage& CarriageUnit() { return carriage_; }
    const Carriage& CarriageUnit() const { return carriage_; }
    // Faults: the motor keeps running after every move and scan; a scan never delivers data.
    void SetMotorNeverStops(bool on) { motorNeverStops_ = on; }
    void SetDataNeverComes(bool on) { dataNeverComes_ = on; }
    // The film adapter's plug (absent unless a test attaches one).
    void SetFilmAdapterAttached(bool attached) { adapterAttached_ = attached; }
    Lamp& FlatbedLamp() { return lamp_; }
    const Lamp& FlatbedLamp() const { return lamp_; }
    Lamp& TransparencyLamp() { return transparencyLamp_; }
    const Lamp& TransparencyLamp() const { return transparencyLamp_; }
    // Whether the chip drives the infrared lamp (its lines high as outputs).
    bool InfraredLampDriven() const;
    // The sensor's departures from the ideal one (the ideal sensor unless set).
    void SetAnalogModel(const AnalogModelOptions& options);
    Buttons& PanelButtons() { return buttons_; }

    // A scan is producing lines; a scan has data the host has not read yet or will get.
    bool ScanRunning() const;
    bool ScanHasData() const;
    // Lines the chip has scanned in the current (or last) scan, and bytes waiting to be read.
    uint32_t LinesScanned() const;
    uint64_t PendingBytes() const;
    // Scans started since the device was made (moves are not counted).
    uint64_t ScansStarted() const { return scansStarted_; }
    // Times the host read the panel's button lines: a test sees a button poller's rhythm.
    uint64_t ButtonReads() const { return buttonReads_; }
    // Reads image data of the scan; false when the scan will not deliver that many bytes.
    bool ReadImage(std::span<uint8_t> bytes);

    // ChipObserver
    void RegisterWritten(uint8_t reg, uint8_t value) override;
    uint8_t ComputedRegister(uint8_t reg, uint8_t value) override;
    void ImageDataDiscarded() override;
    void PoweredDown() override;

private:
    class ImagePort;

    struct Scan {
        ImageSettings image;
        MotorSettings motor;
        std::unique_ptr<ScanEngine> engine;
        double startRow = 0.0;
        uint64_t firstLineMicros = 0; // the end of the feed to line 0
        double lineMicros = 0.0;
        uint32_t lineCount = 0;
        std::optional<uint32_t> stoppedAt; // lines when the host stopped the scan
        uint64_t consumed = 0;             // bytes the host has read or dropped
        int64_t builtLine = -1;            // the line held in `line`
        std::vector<uint8_t> line;
    };

    struct Lighting {
        Illumination illumination = Illumination::Reflected;
        float light = 0.0f;
        float flickerDip = 1.0f;
    };
    // The light a scan starting now sees.
    Lighting LightingNow(uint64_t now) const;
    void Go();
    void StartMove(const MotorSettings& motor);
    void StartScan(const MotorSettings& motor);
    void StopScan();
    // Lines produced by time `micros` of the shared clock.
    uint32_t LinesBy(uint64_t micros) const;
    // Runs the motor for `micros`, or for ever with the fault.
    void RunMotor(double micros);

    Chip& chip_;
    Scene scene_;
    Carriage carriage_;
    std::optional<Scan> scan_;
    bool counterCleared_ = true; // the lines-scanned counter reads 0 until a scan starts
    bool counterRunning_ = false;
    Lamp lamp_;
    Lamp transparencyLamp_;
    std::shared_ptr<const AnalogModel> analog_;
    Buttons buttons_;
    // Exposures the sensor has made (the lines of every scan started), for the lamp's flicker.
    uint64_t exposures_ = 0;
    uint64_t scansStarted_ = 0;
    uint64_t buttonReads_ = 0;
    bool motorNeverStops_ = false;
    bool adapterAttached_ = false;
    bool dataNeverComes_ = false;
};

} // namespace fv::emulator
