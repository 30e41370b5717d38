// The scan-end sound: generated WAV files played into a fake sink that consumes them in real
// time, to their end, up to the thread's time limit, and stopped by the next request; damaged
// and missing files end a request without a hang.
#include "core/runtime/CThread.h"
#include "sound/SoundPlayer.h"
#include "support/TestEnvironment.h"
#include "toolbox/Files.h"
#include "toolbox/Timer.h"
#include "ui/framework/CSoundThread.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using fv::sound::SoundPlayer;
using fv::test::ScopedEnv;
using fv::test::TempDir;

// A mono 16-bit WAV of a tone lasting `seconds`, at 8000 samples per second.
void WriteTestWav(const std::string& path, double seconds) {
    const uint32_t rate = 8000;
    const uint32_t samples = uint32_t(seconds * rate);
    const uint32_t dataBytes = samples * 2;
    std::vector<uint8_t> b;
    auto text = [&](const char* s) { b.insert(b.end(), s, s + 4); };
    auto le = [&](uint32_t v, int n) {
        for (int i = 0; i < n; ++i)
            b.push_back(uint8_t(v >> (8 * i)));
    };
    text("RIFF");
    le(36 + dataBytes, 4);
    text("WAVE");
    text("fmt ");
    le(16, 4);
    le(1, 2); // PCM
    le(1, 2); // mono
    le(rate, 4);
    le(rate * 2, 4);
    le(2, 2);
    le(16, 2);
    text("data");
    le(dataBytes, 4);
    for (uint32_t i = 0; i < samples; ++i)
        le(uint16_t(int16_t((i % 16) < 8 ? 3000 : -3000)), 2);
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(b.data()),
                                                std::streamsize(b.size()));
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string why;
        if (!SoundPlayer::Initialize(&why))
            GTEST_SKIP() << "no sound system: " << why;
    }
    std::string File(const char* name) const { return dir_.path() + "/" + name; }

    TempDir dir_;
    ScopedEnv sink_{"FV_AUDIO_SINK", "fakesink"};
};

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Polls until the player is done, for at most `bound` seconds.
bool WaitDone(SoundPlayer& player, double bound) {
    const auto start = std::chrono::steady_clock::now();
    while (!player.IsDone() && SecondsSince(start) < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return player.IsDone();
}

TEST_F(SoundTest, AShortSoundPlaysToItsEndInRealTime) {
    WriteTestWav(File("short.wav"), 0.4);
    auto player = SoundPlayer::Open(File("short.wav"));
    ASSERT_NE(player, nullptr);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(player->Start());
    ASSERT_TRUE(WaitDone(*player, 5.0));
    EXPECT_FALSE(player->Failed());
    EXPECT_GE(SecondsSince(start), 0.3) << "the fake sink plays at the sound's pace";
}

TEST_F(SoundTest, DamagedAndMissingFilesEndWithoutPlaying) {
    {
        std::ofstream(File("noise.wav"), std::ios::binary) << std::string(3000, '\x5A');
        auto player = SoundPlayer::Open(File("noise.wav"));
        ASSERT_NE(player, nullptr);
        player->Start();
        EXPECT_TRUE(WaitDone(*player, 5.0));
        EXPECT_TRUE(player->Failed());
    }
    std::string why;
    EXPECT_EQ(SoundPlayer::Open(File("missing.wav"), &why), nullptr);
    EXPECT_FALSE(why.empty());
    EXPECT_EQ(SoundPlayer::Open(dir_.path(), &why), nullptr) << "a folder is no sound";
}

class SoundThreadTest : public SoundTest {
protected:
    void SetUp() override {
        SoundTest::SetUp();
        if (IsSkipped())
            return;
        CThread::SetMainThreadID(0);
    }
    void TearDown() override { CThread::CleanupThreads(); }

    // The file record of a path, which need not exist.
    FSSpec Spec(const std::string& path) {
        FSSpec spec{};
        const OSErr err = fv::files::PathToSpec(path, spec);
        EXPECT_TRUE(err == noErr || err == fnfErr) << err;
        return spec;
    }
    // What the controller does: resume, then yield until the thread has stopped itself.
    static UInt32 PlayAndWait(CSoundThread* thread) {
        const UInt32 start = TickCount();
        thread->Resume();
        while (thread->GetState() != kStoppedThreadState && TickCount() - start < 20 * 60)
            CThread::Yield(nullptr);
        return TickCount() - start;
    }
};

TEST_F(SoundThreadTest, APlayEndsWithTheSoundOrAtTheLimit) {
    WriteTestWav(File("short.wav"), 0.5);
    WriteTestWav(File("long.wav"), 30.0);
    // Each bound tells an end with the sound (or at once) from one at the limit or at the
    // sound's end, leaving the player's start room: on a loaded machine under the sanitizers
    // it takes seconds.
    const struct {
        const char* what;
        const char* file;
        long limit;
        UInt32 atLeast, atMost; // ticks
    } cases[] = {
        {"a half-second sound ends by itself", "short.wav", 1000, 24, 700},
        {"a 30-second sound stops at its 40-tick limit", "long.wav", 40, 38, 700},
        {"a missing file ends at once", "missing.wav", 1000, 0, 700},
    };
    for (const auto& c : cases) {
        auto* thread = new CSoundThread(Spec(File(c.file)), c.limit);
        const UInt32 took = PlayAndWait(thread);
        EXPECT_GE(took, c.atLeast) << c.what;
        EXPECT_LE(took, c.atMost) << c.what;
        EXPECT_EQ(CSoundThread::GetReferenceCount(), 0) << c.what;
        thread->DeleteThread();
    }
}

TEST_F(SoundThreadTest, TheNextRequestEndsTheSoundThatPlays) {
    WriteTestWav(File("long.wav"), 30.0);
    WriteTestWav(File("short.wav"), 0.2);
    auto* thread = new CSoundThread();
    thread->SetPlayInfo(Spec(File("long.wav")), 600);
    thread->Resume();
    // Let it play a little.
    const UInt32 start = TickCount();
    while (TickCount() - start < 10)
        CThread::Yield(nullptr);
    ASSERT_NE(thread->GetState(), kStoppedThreadState);
    EXPECT_EQ(CSoundThread::GetReferenceCount(), 1);
    thread->SetPlayInfo(Spec(File("short.wav")), 1000);
    // Well before the long sound's limit (600 ticks) and its end.
    EXPECT_LT(TickCount() - start, UInt32(400)) << "the long sound was ended";
    EXPECT_EQ(thread->GetState(), kStoppedThreadState);
    EXPECT_EQ(CSoundThread::GetReferenceCount(), 0);
    // The short sound ends by itself, well before its limit.
    EXPECT_LT(PlayAndWait(thread), UInt32(700));
    thread->DeleteThread();
}

} // namespace
