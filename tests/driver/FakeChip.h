// A chip object that stands in for the scanner in tests of the scan engines: each answer is a
// field the test sets, and every call that moves, scans or sets motor values is recorded.
#pragma once

#include "driver/engine/CChip.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace fv::test {

// Nothing here simulates time or hardware: answers stay as the test set them, except `position`,
// which follows the recorded moves. The last request sent decides the line size and is what the
// `image` callback receives.
class FakeChip : public CChip {
public:
    // The defaulted comparison lets a test compare a whole recorded list with an expected one.
    struct SlopeCall {
        int row, curve, vref, unit, step;
        bool operator==(const SlopeCall&) const = default;
    };
    struct Move {
        double speed;
        int16_t steps;
        bool operator==(const Move&) const = default;
    };

    // Answers.
    uint8_t watchDog = 0;
    // Feeds both GetMotorStatus and WaitForMotorStill. No call clears it, so an engine that polls
    // for a stop sees one only if the test resets it.
    bool motorRunning = false;
    uint8_t lampLit = 1;
    uint8_t home = 1;
    uint16_t buttons = 0;
    int16_t position = 0;
    // Read in full by GetConnectStatus but cut to 8 bits by GetReturnStatus, so 256 would read
    // there as 0.
    int32_t connected = 1;
    // The film adapter's line: 1 while no adapter is attached.
    uint8_t noAdapter = 1;
    // Fills the lines of a read from the last request; the default leaves the buffer as it is.
    std::function<void(const sUniScanParam&, uint16_t lines, uint8_t* buffer)> image;

    // What the engine did.
    std::vector<SlopeCall> slopes;
    std::vector<Move> moves;
    std::vector<sUniScanParam> requests;
    // A text log of selected calls in the order they came. Moves, slopes and requests go to lists
    // of their own, so their order relative to these entries is not recorded.
    std::vector<std::string> calls;
    std::vector<uint8_t> levels;
    int lampSwitches = 0;
    int goHomes = 0;
    // The front end's codes as last sent, and how often each kind was sent.
    int16_t offsets[3] = {};
    uint8_t gains[3] = {};
    int offsetSends = 0;
    int gainSends = 0;

    uint8_t CheckScannerLinked(const char*) override { return 1; }
    void CloseScannerLinked() override {}
    void InitiateAsic() override { calls.push_back("InitiateAsic"); }
    uint8_t ClearOffAsic() override { return 1; }
    void GetAsicProperty(uint8_t* length, uint8_t* record) override {
        // Clears as many bytes as the caller states and then sets byte 14, so the length and the
        // buffer must be at least 15.
        std::memset(record, 0, *length);
        record[14] = 2;
    }
    void LogDeviceProperty(uint8_t*, const uint8_t*) override {}
    // Gives the adapter answer whatever the argument, so an engine asking about something else
    // gets it too.
    uint8_t GetDeviceStatus(uint8_t) override { return noAdapter; }
    uint16_t GetButtonStatus() override { return buttons; }
    uint8_t GetMotorStatus() override { return motorRunning ? 1 : 0; }
    uint8_t GetCoverStatus() override { return 0; }
    uint8_t GetHomeSensorStatus() override { return home; }
    uint8_t GetLampStatus(uint8_t) override { return lampLit; }
    void SetLampTimeout(uint16_t minutes) override {
        calls.push_back("SetLampTimeout " + std::to_string(minutes));
    }
    void SetLampLuminance(uint8_t level) override { levels.push_back(level); }
    void SetAspClamping(uint8_t, uint8_t, uint8_t) override {}
    void SetAspOffset(const int16_t* codes) override {
        // Keeps only the latest three codes, one per channel; the counter tells how often they
        // were sent.
        std::copy(codes, codes + 3, offsets);
        ++offsetSends;
    }
    void SetAspGainCode(const uint8_t* codes) override {
        std::copy(codes, codes + 3, gains);
        ++gainSends;
    }
    void SwitchAsicPower(uint8_t) override {}
    void SwitchBulbPower(uint8_t, uint8_t) override {}
    void SwitchLampPower(uint8_t lamp, uint8_t on) override {
        // Counts switching off as well as on, and leaves `lampLit` alone: the lamp state an engine
        // reads back is up to the test.
        ++lampSwitches;
        calls.push_back("SwitchLampPower " + std::to_string(lamp) + " " + std::to_string(on));
    }
    void SwitchMotorPower(uint8_t) override {}
    void SwitchHomeSensor(uint8_t) override {}
    void StartAutoGoHome(double speed) override {
        // A call with speed 0 is not counted as a trip home. Neither `home` nor `position` changes
        // here.
        if (speed != 0.0)
            ++goHomes;
    }
    void AutoRunMotor(double speed, int16_t steps) override {
        moves.push_back({speed, steps});
        // A negative speed or a negative step count means backward, and both together still do:
        // speed -1 with 100 steps, or speed 1 with -100, takes 100 off the position. The sum is
        // cut to 16 bits.
        position = int16_t(position + (speed >= 0 && steps >= 0 ? steps : -std::abs(steps)));
    }
    void ReadDataCache(uint8_t*) override {}
    void SaveDataCache(const uint8_t*) override {}
    void ReadNvram(uint8_t, uint8_t, uint8_t*) override {}
    void WriteNvram(uint8_t, uint8_t, uint8_t*) override {}
    void DownLoadShadingData(uint8_t kind, uint16_t, const uint16_t*) override {
        calls.push_back("DownLoadShadingData " + std::to_string(kind));
    }
    void DownLoadGammaTable(uint8_t*) override { calls.push_back("DownLoadGammaTable"); }
    void SendScanParameter(uint8_t* length, const sUniScanParam* param) override {
        *length = 80;
        // Stores a copy, so the engine may reuse its parameter block for the next request.
        requests.push_back(*param);
    }
    uint8_t ReadScanData(uint16_t lines, uint8_t* buffer, int) override {
        // Without a callback or an earlier request the buffer stays untouched, yet the read still
        // reports success.
        if (image && !requests.empty())
            image(requests.back(), lines, buffer);
        return 1;
    }
    uint32_t GetScanLineBytes() override {
        if (requests.empty())
            return 0;
        const sUniScanParam& p = requests.back();
        // For 100 pixels this gives 300 bytes with 8-bit samples in three channels, and 200 with
        // 16-bit samples in one. Samples below 8 bits would give 0.
        return uint32_t(p.wPixels) * (p.bBitsPerSample / 8u) * (p.bOneChannel == 1 ? 1u : 3u);
    }
    void CancelScan() override {}
    void SetSlopeData(int a, int b, int c, int d, int e) override {
        slopes.push_back({a, b, c, d, e});
    }
    void SwitchMotorPhase(uint8_t) override {}
    void SwitchCCDPower(uint8_t) override {}
    void SetMotorSelfTest(uint8_t run, uint8_t, uint8_t, uint32_t steps) override {
        calls.push_back("SetMotorSelfTest " + std::to_string(run) + " " + std::to_string(steps));
    }
    uint8_t GetReturnStatus() override { return uint8_t(connected); }
    uint8_t CheckCanAutoGoHome() override { return 1; }
    int16_t GetMotorPosition() override { return position; }
    // Answers at once and ignores the time limit, so a running motor looks like a wait that ran
    // out.
    uint8_t WaitForMotorStill(int) override { return motorRunning ? 0 : 1; }
    int32_t GetConnectStatus() override { return connected; }
    uint8_t GetWatchDogStatus() override { return watchDog; }
};

} // namespace fv::test
