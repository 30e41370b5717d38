// The flatbed engine's scan flow: scanner initialisation, scan start, programming the chip with
// a request, reading whole lines, the engine's own 16-bit tone mapping, the scan end and the
// one-call scan of the measurements; the gamma tables and the front-panel buttons.
#include "driver/engine/CBookScan.h"

#include "driver/asic/GL841Operations.h"
#include "driver/usb/ScannerWait.h"
#include "driver/usb/USBIF.h"
#include "toolbox/Timer.h"

#include <algorithm>
#include <cstring>

using namespace fv::driver;

namespace {

// A further frame of a multi-frame film run starts from this far before its start.
constexpr int kHoldLeadIn = 1000;
// After a measurement scan the motor gets this long (hundredths of a second) to stop.
constexpr long kSimpleScanStillClocks = 199;
// The carriage settles for this long before a stopped scan sends it home.
constexpr uint32_t kStopSettleMs = 500;
constexpr double kGoHomeSpeed = 0.01;

// Byte 33 of the scan parameters keeps the carriage where the scan ended; byte 34 asks for the
// quiet motor values.
constexpr size_t kKeepCarriageByte = 33;
constexpr size_t kQuietByte = 34;

// Button bits as the chip reports them: one bit per button, 1 pressed. The chip layer answers
// all bits set when it could not read them.
constexpr uint16_t kButtonReadFailed = 0xFFFF;
constexpr uint8_t kButtonPressed = 0x80;

bool SingleButton(uint16_t bits) {
    return bits == 1 || bits == 2 || bits == 4 || bits == 8;
}

uint32_t BytesPerLine(const sUniScanParam& p) {
    const uint32_t samples = p.bOneChannel == 1 ? 1u : 3u;
    return uint32_t(p.wPixels) * p.bBitsPerSample * samples / 8;
}

} // namespace

uint32_t CBookScan::InitializeScanner() {
    // A chip that lost its power during the bring-up lost what was set up so far: whatever
    // step failed after that (a move that never arrived, a mark scan without data, a refused
    // request), the fault is the power.
    const uint32_t powerLosses = m_pChip->GetPowerLossCount();
    // The bring-up writes the chip's registers one run after another; a loss between two runs
    // is seen at the next write rather than by a step failing for it later.
    m_pChip->WatchPowerOnWrites(true);
    const uint32_t upped = BringUpScanner();
    m_pChip->WatchPowerOnWrites(false);
    // A loss just before a write escapes the status: a failed bring-up looks at what the chip
    // still holds before it names another cause.
    if (!upped && m_pChip->GetPowerLossCount() == powerLosses)
        m_pChip->CheckConfigurationLost();
    // Even a bring-up that went on after the registers were written again has lost the lamp's
    // warmth and the carriage's place: the power is named, and the next opening starts over.
    if (m_pChip->GetPowerLossCount() != powerLosses)
        return Fail(kDriverStatusPowerLost);
    return upped ? 1 : 0;
}

uint32_t CBookScan::BringUpScanner() {
    // A lamp found dark before bring-up belongs to a scanner that was replaced, unplugged or
    // switched off since the last warm-up: bring-up lights it, but it is not warm, so the next
    // mode change must warm it up again rather than report it ready.
    if (m_pChip->GetLampStatus(m_LampNumber) == 0)
        m_LampReady = 0;
    m_pChip->InitiateAsic();
    InitializeMotorTable();
    uint8_t length = uint8_t(kAsicPropertyBytes);
    uint8_t property[kAsicPropertyBytes] = {};
    m_pChip->GetAsicProperty(&length, property);
    m_UsbType = property[14] == 2 ? 2 : 1;
    if (b_IsFindScanner == 0) {
        if (!CheckCarriageLock()) {
            // A lost scanner reads as standing at home: that is a lost link, not a lock.
            if (!ConnectionCheck())
                return 0;
            return Fail(kDriverStatusCarriageLocked);
        }
        if (MarkDetect())
            b_IsFindScanner = 1;
    }
    return ConnectionCheck();
}

uint32_t CBookScan::StartScan() {
    if (m_ScanParameter.bytes[kQuietByte] == 1) {
        SetSlientFastMotorTable();
        SetSlientGoHomeMotorTable();
    } else {
        SetFastMotorTable();
        SetGoHomeMotorTable();
    }
    m_pChip->SwitchCCDPower(0);
    if (m_pChip->GetLampStatus(m_LampNumber) == 0) {
        m_pChip->SwitchLampPower(m_LampNumber, 1);
        m_pChip->SetLampLuminance(m_LampLuminance);
    }
    SetShadingData(m_ScanParam.wXRes);
    WaitGoHome();
    m_pChip->SetAspOffset(m_AfeOffset);
    m_pChip->SetAspGainCode(m_AfeGain);
    m_pChip->DownLoadGammaTable(m_pGamma8.get());
    m_FirstRead = 1;
    return ConnectionCheck();
}

uint32_t CBookScan::Scan(sUniScanParam& request) {
    if (m_ModeJustSet == 0 && m_HoldCarriage == 1) {
        // A further frame: the carriage stands where the last frame ended.
        int pos = m_pChip->GetMotorPosition();
        const int d = int(request.wYStart) - pos;
        if (d <= kHoldLeadIn) {
            GoPos(d - kHoldLeadIn);
            pos = m_pChip->GetMotorPosition();
        }
        request.wYStart = uint16_t(request.wYStart - pos);
    }
    CalculateAndSetMotorTable(request);
    uint8_t length = kScanParamBytes;
    m_pChip->SendScanParameter(&length, &request);
    return 1;
}

uint32_t CBookScan::ReadScan(uint8_t* done, uint8_t* buffer, uint32_t size) {
    if (!done || !buffer)
        return Fail(kDriverStatusBadParameter);
    *done = 0;
    if (m_FirstRead == 1) {
        if (m_SetupRefused)
            return Fail(kDriverStatusBadParameter);
        Scan(m_ScanParam);
        m_FirstRead = 0;
        m_LinesLeft = m_ScanParam.wLines;
    }
    if (!ConnectionCheck())
        return 0;
    // The chip copies lines of the request it runs. One set up since (a calibration, a warm-up
    // measurement, a new session) is not the scan this buffer was sized for: nothing is read.
    const uint32_t lineBytes = BytesPerLine(m_ScanParam);
    if (lineBytes == 0 || m_pChip->GetScanLineBytes() != lineBytes)
        return Fail(kDriverStatusBadParameter);
    const uint32_t fit = size / lineBytes;
    // Past the end, or a buffer shorter than a line: no line to deliver.
    if (m_LinesLeft == 0 || fit == 0)
        return Fail(kDriverStatusBadParameter);
    // Never more lines than the scan has left: the chip would wait for lines that never come.
    const uint32_t lines = std::min(fit, m_LinesLeft);
    m_pChip->ReadScanData(uint16_t(lines), buffer, 0);
    if (!ConnectionCheck())
        return 0;
    m_LinesLeft -= lines;
    if (m_LinesLeft == 0)
        m_ScanRunning = 0;
    if (!m_ScanParam.fGamma)
        TransGamma16(m_ScanParam.wPixels, lines, reinterpret_cast<uint16_t*>(buffer));
    *done = 1;
    // The last lines of the scan, fewer than the buffer holds: delivered, and told as short.
    if (lines < fit)
        return Fail(kDriverStatusBadParameter);
    return 1;
}

// Three samples per pixel through the R, G and B tables; a one-channel scan's gray sample goes
// through the green table.
uint32_t CBookScan::TransGamma16(uint16_t pixels, uint32_t lines, uint16_t* samples) {
    const uint16_t* red = m_pGamma16.get();
    const uint16_t* green = red + kGammaEntries;
    const uint16_t* blue = green + kGammaEntries;
    const size_t count = size_t(pixels) * lines;
    if (m_ScanParam.bOneChannel == 1) {
        for (size_t i = 0; i < count; ++i)
            samples[i] = green[samples[i]];
        return 1;
    }
    for (size_t i = 0; i < count; ++i) {
        uint16_t* s = samples + 3 * i;
        s[0] = red[s[0]];
        s[1] = green[s[1]];
        s[2] = blue[s[2]];
    }
    return 1;
}

uint32_t CBookScan::StopScan() {
    // A cancel that ended the last operation's wait gave the scanner up mid-motion; the stop is
    // what the user asked for, so it runs on the scanner (the scan stopped, the carriage sent
    // home) and leaves it ready for the next scan.
    m_pChip->ResumeAfterCancel();
    m_pChip->CancelScan();
    m_ModeJustSet = 0;
    m_pChip->SwitchCCDPower(1);
    const bool keepCarriage = m_ScanParameter.bytes[kKeepCarriageByte] != 0;
    if (!keepCarriage && m_HoldCarriage == 1)
        m_HoldCarriage = 0;
    if (!keepCarriage && m_HoldCarriage == 0) {
        delay_mini_second(kStopSettleMs);
        if (m_pChip->GetMotorStatus() != 1)
            m_pChip->StartAutoGoHome(kGoHomeSpeed);
        m_WarmState = kWarmIdle;
        m_AtCalPosition = 0;
    }
    m_LinesLeft = 0;
    return ConnectionCheck();
}

uint32_t CBookScan::SimpleScan(void* buffer, uint16_t x, uint16_t y, uint16_t pixels,
                               uint16_t lines, uint16_t xres, uint16_t yres, uint8_t bits,
                               uint8_t oneChannel, uint8_t, uint8_t, int32_t lineCorrection,
                               int32_t autoGoHome, int32_t shading, int32_t, int32_t stationary,
                               int32_t gamma, int32_t keepSetup) {
    sUniScanParam request;
    request.wXStart = x;
    request.wYStart = y;
    request.wPixels = pixels;
    request.wLines = lines;
    request.wXRes = xres;
    request.wYRes = yres;
    request.bBitsPerSample = bits;
    request.bOneChannel = oneChannel;
    request.bChannel = 0;
    request.dLineTime = m_ScanParam.dLineTime;
    std::copy(std::begin(m_ScanParam.dChannelTime), std::end(m_ScanParam.dChannelTime),
              request.dChannelTime);
    request.bSpeed = m_ScanParam.bSpeed;
    request.fLineCorrection = lineCorrection & 1;
    request.fAutoGoHome = autoGoHome & 1;
    request.fShading = shading & 1;
    request.fStationary = stationary & 1;
    request.fGamma = gamma & 1;
    request.fKeepSetup = keepSetup & 1;
    request.bDummyLines = uint8_t(CalculateDummyLine(request, 0));
    Scan(request);
    m_pChip->ReadScanData(lines, static_cast<uint8_t*>(buffer), 0);
    m_pChip->CancelScan();
    fv::driver::PollScanner(
        [&](bool& done) {
            done = m_pChip->GetMotorStatus() == 0;
            return true;
        },
        uint64_t(kSimpleScanStillClocks + 1) * (1'000'000 / kFVClocksPerSecond));
    return 1;
}

uint32_t CBookScan::ResetGamma() {
    for (int c = 0; c < 3; ++c) {
        uint8_t* table8 = m_pGamma8.get() + c * kGammaEntries;
        uint16_t* table16 = m_pGamma16.get() + c * kGammaEntries;
        for (size_t i = 0; i < kGammaEntries; ++i) {
            table8[i] = uint8_t(i >> 8);
            table16[i] = uint16_t(i);
        }
    }
    return 1;
}

uint32_t CBookScan::SetSecondGamma(uint16_t* table, uint8_t channel, uint32_t size) {
    if (!table)
        return Fail(kDriverStatusBadParameter);
    if (channel < 1 || channel > 3)
        return 1;
    // The caller's size (in bytes) bounds the read: a table of fewer entries is refused whole.
    if (size < kGammaEntries * sizeof(uint16_t))
        return Fail(kDriverStatusBadParameter);
    uint8_t* table8 = m_pGamma8.get() + (channel - 1) * kGammaEntries;
    uint16_t* table16 = m_pGamma16.get() + (channel - 1) * kGammaEntries;
    for (size_t i = 0; i < kGammaEntries; ++i) {
        table8[i] = uint8_t(table[i] >> 8);
        table16[i] = table[i];
    }
    return 1;
}

uint32_t CBookScan::ReadPushButton(READBUTTONINDEX* index) {
    // One latch for the whole process: a held button is reported once.
    static int32_t latch = 0;
    if (!index)
        return Fail(kDriverStatusBadParameter);
    // Every answer without a new press reads as no press.
    std::memset(index->bytes, 0, sizeof index->bytes);
    const uint16_t bits = m_pChip->GetButtonStatus();
    if (bits == kButtonReadFailed)
        return Fail(kDriverStatusDeviceLost);
    if (bits != 0 && !SingleButton(bits))
        return 0;
    if (bits == 0) {
        latch = 0;
    } else if (latch == 0) {
        index->bytes[1] = uint8_t(bits);
        index->bytes[0] = kButtonPressed;
        latch = 1;
    }
    return ConnectionCheck();
}
