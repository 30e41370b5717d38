// The driver's waits for the scanner: they sleep between polls, end in the time the motion or
// the data can take (on simulated time as in real time), see a cancel, and end with the status
// that names the fault. The faults come from the emulated scanner behind the plug-in, as the
// data source meets them.
#include "DriverTestSupport.h"
#include "PlugInSupport.h"

#include "driver/usb/ScannerWait.h"
#include "toolbox/Clock.h"
#include "toolbox/Timer.h"

#include <atomic>
#include <functional>
#include <thread>
#include <vector>

using namespace fv::test;
namespace emu = fv::emulator;

namespace {

constexpr uint64_t kSecond = 1'000'000;

TEST(PollScanner, SleepsBetweenPollsAndEndsAtItsLimit) {
    // Readings of the clock cost next to nothing: only the sleeps move time on, so a wait that
    // did not sleep would poll a million times.
    fv::clock::ScopedSimulatedTime time(1);
    int polls = 0;
    const uint64_t start = fv::clock::NowMicros();
    const WaitEnd end = PollScanner(
        [&](bool& done) {
            ++polls;
            done = false;
            return true;
        },
        kSecond);
    EXPECT_EQ(end, WaitEnd::TimedOut);
    const uint64_t elapsed = fv::clock::NowMicros() - start;
    EXPECT_GE(elapsed, kSecond);
    EXPECT_LT(elapsed, kSecond + kPollIntervalMicros);
    // Polls at 0, 1, 3, 7, 15 and 31 ms (sleeps of 1, 2, 4, 8 and 16 ms), then every 20 ms
    // from 51 to 991 ms (48 more) and the last at the limit: 55 polls in a second.
    EXPECT_GE(polls, 53);
    EXPECT_LE(polls, 57);

    // A given interval is kept; a poll that is done ends the wait at once, a failed read too.
    polls = 0;
    EXPECT_EQ(PollScanner(
                  [&](bool& done) {
                      done = ++polls == 10;
                      return true;
                  },
                  kSecond, 10'000),
              WaitEnd::Done);
    EXPECT_EQ(polls, 10);
    EXPECT_EQ(PollScanner([](bool&) { return false; }, kSecond), WaitEnd::ReadFailed);
}

TEST(PollScanner, ACancelEndsTheWaitAndIsUsedUp) {
    fv::clock::ScopedSimulatedTime time(1);
    int polls = 0;
    auto never = [&](bool& done) {
        done = ++polls > 1'000'000;
        return true;
    };
    RequestWaitCancel();
    EXPECT_EQ(PollScanner(never, 100 * kSecond), WaitEnd::Canceled);
    EXPECT_EQ(polls, 1);
    // Used up: the next wait runs to its limit.
    EXPECT_EQ(PollScanner(never, kSecond), WaitEnd::TimedOut);
    // Asked from another thread while the wait is under way.
    polls = 0;
    EXPECT_EQ(PollScanner(
                  [&](bool& done) {
                      if (++polls == 5)
                          CancelScannerWaits();
                      done = false;
                      return true;
                  },
                  100 * kSecond),
              WaitEnd::Canceled);
    EXPECT_EQ(polls, 5);
}

class ScannerFaults : public EmulatedScannerTest {
protected:
    void SetUp() override {
        EmulatedScannerTest::SetUp();
        scanner->SetTracing(false);
        ASSERT_NE(PlugIn(), nullptr);
        driver = DriverInterface();
        ASSERT_NE(driver, nullptr);
        api = *driver;
        found = ExportedData<int32_t>("_ZN9CBookScan15b_IsFindScannerE");
        cancel = Exported<void()>("CancelScannerWaits");
        ASSERT_TRUE(found && cancel);
        *found = 0; // the mark is searched at the first initialisation
    }
    void TearDown() override {
        api->TerminateDriver();
        api->Release(&driver);
        EmulatedScannerTest::TearDown();
    }

    uint8_t Status() {
        uint8_t status = 0xEE;
        EXPECT_TRUE(api->GetScannerStatus(&status));
        return status;
    }

    void Link() {
        ASSERT_TRUE(api->FindScannerEx(transport.c_str()));
        ASSERT_TRUE(api->InitializeDriver());
    }

    // InitializeScanner as the data source's enable calls it: the result, the status and the
    // simulated seconds it took.
    struct Outcome {
        uint32_t result;
        uint8_t status;
        double seconds;
    };
    Outcome Initialize() {
        const uint64_t start = fv::clock::NowMicros();
        const uint32_t result = api->InitializeScanner();
        const double seconds = double(fv::clock::NowMicros() - start) / kSecond;
        return {result, Status(), seconds};
    }

    PlugInHeaderInterface* driver = nullptr;
    PlugInInterfaceTable* api = nullptr;
    int32_t* found = nullptr;
    void (*cancel)() = nullptr;
};

TEST_F(ScannerFaults, AWaitThatNeverEndsIsBoundedAndNamed) {
    struct Case {
        const char* fault;
        void (emu::EmulatedScanner::*set)(bool);
        uint8_t status;
    };
    const Case cases[] = {
        {"data never comes", &emu::EmulatedScanner::SetDataNeverComes, kDriverStatusNoData},
        {"motor never stops", &emu::EmulatedScanner::SetMotorNeverStops,
         kDriverStatusMotorStalled},
    };
    for (const Case& c : cases) {
        scanner = emu::EmulatorBus::Instance().Plug();
        *found = 0;
        Link();
        ((*scanner).*c.set)(true);
        const Outcome o = Initialize();
        EXPECT_EQ(o.result, 0u) << c.fault;
        EXPECT_EQ(o.status, c.status) << c.fault;
        // One wait of the longest motion, and the moves before it.
        EXPECT_GE(o.seconds, double(kMotionWaitMicros) / kSecond) << c.fault;
        EXPECT_LT(o.seconds, 2.0 * double(kMotionWaitMicros) / kSecond) << c.fault;
        api->TerminateDriver();
    }
}

TEST_F(ScannerFaults, ACancelEndsTheWaitAtOnce) {
    Link();
    scanner->SetDataNeverComes(true);
    // The host's thread cancels 3 simulated seconds in, while the driver waits for the scanner.
    // The driver's thread keeps the time, so that it holds still until the host's thread has
    // woken: a host thread that only watched the clock could be scheduled after the driver's
    // whole wait had run by on a busy machine. The wait is measured from the cancel.
    // The driver starts once the host's thread is about to wait, so its wait is in place
    // before the clock moves.
    const fv::clock::ScopedTimeKeeper keeper;
    std::atomic<bool> hostWaits{false};
    std::atomic<uint64_t> canceledAt{0};
    std::thread host([&] {
        hostWaits = true;
        fv::clock::WaitMicros(3 * kSecond);
        canceledAt = fv::clock::NowMicros();
        cancel();
    });
    while (!hostWaits)
        std::this_thread::yield();
    const Outcome o = Initialize();
    const uint64_t end = fv::clock::NowMicros();
    host.join();
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, kDriverStatusCanceled);
    EXPECT_LT((double(end) - double(canceledAt.load())) / kSecond, 7.0)
        << "simulated seconds from the cancel to the end of the wait";
}


TEST_F(ScannerFaults, APowerLossDuringTheLockCheckIsNotALock) {
    Link();
    // A request of the carriage's moves out and back that test the transport lock.
    scanner->SchedulePowerLoss(emu::FaultMoment::AtRequest(200));
    const Outcome o = Initialize();
    EXPECT_EQ(o.result, 0u);
    EXPECT_EQ(o.status, kDriverStatusPowerLost);
    EXPECT_EQ(*found, 0);
    // Powered again, the next initialisation finds the mark.
    EXPECT_TRUE(api->InitializeScanner());
    EXPECT_EQ(*found, 1);
}

TEST_F(ScannerFaults, APowerLossAnywhereInTheBringUpIsNamedAsSuch) {
    // Requests of the chip's first set-up, the lock check's moves and the mark scan's set-up,
    // among them losses that land just before a register write and leave no trace in the
    // chip's status: they were read as a locked carriage (179) or as missing data (184 after
    // the whole wait for it).
    for (uint32_t request : {8u, 20u, 56u, 74u, 104u, 140u, 182u, 218u, 248u, 290u}) {
        scanner = emu::EmulatorBus::Instance().Plug();
        *found = 0;
        Link();
        scanner->SchedulePowerLoss(emu::FaultMoment::AtRequest(request));
        const Outcome o = Initialize();
        // Either the bring-up got over it (the registers written again) or it names the power.
        if (o.result == 0) {
            EXPECT_EQ(o.status, kDriverStatusPowerLost) << request;
            EXPECT_LT(o.seconds, 20.0) << request;
        }
        EXPECT_LT(o.seconds, 40.0) << request;
        api->TerminateDriver();
    }
    // Found again, the scanner comes up.
    Link();
    EXPECT_TRUE(api->InitializeScanner());
    EXPECT_EQ(*found, 1);
}

TEST_F(ScannerFaults, FailedReadsAreReadAgainThenNamed) {
    // The whole width at 150 dpi, 60 lines, in colour: the reads come in pieces of 10 lines.
    constexpr uint32_t kLineBytes = 1276 * 3;
    constexpr uint32_t kLines = 60;
    auto scan = [&](std::vector<uint8_t>& image, const std::function<void(uint32_t)>& before) {
        ScanParameterFields f;
        f.xResolution = f.yResolution = 150;
        f.width = kFlatbedWidth;
        f.height = uint16_t(kLines * 16);
        f.colorMode = 4;
        f.bitsPerPixel = 24;
        SCANPARAMETER p;
        WriteScanParameter(f, p);
        tagTPUParameter mode{};
        for (int i = 0; i < 100 && !api->SetTPUMode(&mode); ++i)
            Delay(30, nullptr);
        EXPECT_TRUE(api->SetScanParameter(&p));
        EXPECT_TRUE(api->StartScan());
        image.assign(size_t(kLineBytes) * kLines, 0);
        uint32_t read = 0;
        for (; read < kLines; read += 10) {
            before(read);
            uint8_t done = 0;
            if (!api->ReadScan(&done, image.data() + size_t(read) * kLineBytes, 10 * kLineBytes))
                break;
        }
        api->StopScan();
        return read;
    };
    Link();
    ASSERT_TRUE(api->InitializeScanner());
    std::vector<uint8_t> clean, retried, failed;
    ASSERT_EQ(scan(clean, [](uint32_t) {}), kLines);

    // One failed read mid-scan: read again, and the image is the same.
    EXPECT_EQ(scan(retried, [&](uint32_t line) {
                  if (line == 30)
                      scanner->FailBulkReads(1);
              }),
              kLines);
    EXPECT_EQ(retried, clean);

    // Reads that keep failing end the scan as a failed read, not a lost scanner.
    EXPECT_EQ(scan(failed, [&](uint32_t line) {
                  if (line == 30)
                      scanner->FailBulkReads(emu::EmulatedScanner::kAlways);
              }),
              30u);
    EXPECT_EQ(Status(), kDriverStatusReadFailed);
}

} // namespace
