// The state record of a press, the configured toolbox application and its launch.
#include "buttons/toolbox/ToolboxLauncher.h"
#include "buttons/monitor/StateFile.h"
#include "buttons/toolbox/ToolboxConfig.h"

#include "support/TestEnvironment.h"
#include "toolbox/Clock.h"

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace fv::buttons;
using namespace fv::test;
namespace fs = std::filesystem;

namespace {

std::vector<uint8_t> Bytes(const GestaltStateRecord& r) {
    return {r.begin(), r.end()};
}

TEST(StateRecordTest, PressRecordIsByteExact) {
    FSSpec spec{};
    spec.vRefNum = -2;
    spec.parID = 0x01020304;
    spec.name[0] = 3;
    spec.name[1] = 'a';
    spec.name[2] = 'b';
    spec.name[3] = 'c';
    std::vector<uint8_t> expected(152, 0);
    const uint8_t head[] = {0x00, 0x02, 0x00, 0x98, 0x00, 0x00, 0x00,
                            0x02, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00};
    std::copy(std::begin(head), std::end(head), expected.begin());
    const std::string name = "Quelmora Toolbox";
    std::copy(name.begin(), name.end(), expected.begin() + 14);
    // The file specification in host (little-endian) order: -2, 0x01020304, "\3abc".
    const uint8_t fileSpec[] = {0xFE, 0xFF, 0x04, 0x03, 0x02, 0x01, 3, 'a', 'b', 'c'};
    std::copy(std::begin(fileSpec), std::end(fileSpec), expected.begin() + 78);
    const uint8_t code[] = {0x00, 0x00, 0x07, 0xD0};
    std::copy(std::begin(code), std::end(code), expected.begin() + 148);
    EXPECT_EQ(Bytes(SetGestalt(2000, name, spec)), expected);

    // A long name keeps 63 characters and its terminating zero.
    GestaltStateRecord longName = SetGestalt(2003, std::string(80, 'n'), FSSpec{});
    EXPECT_EQ(longName[14 + 62], 'n');
    EXPECT_EQ(longName[14 + 63], 0);
    EXPECT_EQ(longName[151], 0xD3);

    // At start: version 2, size 152, 1 at 8 and 10, in host order.
    std::vector<uint8_t> start(152, 0);
    start[0] = 2;
    start[2] = 0x98;
    start[8] = 1;
    start[10] = 1;
    EXPECT_EQ(Bytes(InitialStateRecord()), start);
}

class ToolboxConfigTest : public ::testing::Test {
protected:
    std::string Conf(const std::string& line,
                     fs::perms perms = fs::perms::owner_read | fs::perms::owner_write) {
        const fs::path path = fs::path(dir.path()) / "conf";
        std::ofstream(path) << "# toolbox\n" << line << "\n";
        fs::permissions(path, perms);
        return path;
    }
    TempDir dir;
};

TEST_F(ToolboxConfigTest, OnlyAGuardedFileNamingAnExecutableCounts) {
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true")), "/bin/true");
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true",
                                          fs::perms::owner_read | fs::perms::group_write)),
              std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=true")), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true; rm -rf /")), std::nullopt);
    const std::string plain = dir.path() + "/plain";
    std::ofstream(plain) << "x";
    fs::permissions(plain, fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=" + plain)), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(Conf("Other=/bin/true")), std::nullopt);
    EXPECT_EQ(ReadToolboxApplication(dir.path() + "/missing"), std::nullopt);
}

// As editors leave it: CRLF line ends, blanks after the value; the first line with the key.
TEST(ToolboxConfigTextTest, LineEndsAndBlanksAroundTheValue) {
    struct Case {
        std::string text;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"ToolboxApplication=/bin/true\n", "/bin/true"},
        {"ToolboxApplication=/bin/true", "/bin/true"},
        {"# x\r\nToolboxApplication=/bin/true\r\n", "/bin/true"},
        {"ToolboxApplication=/bin/true  \t\n", "/bin/true"},
        {"ToolboxApplication= /bin/true \r\nToolboxApplication=/bin/false\n", "/bin/true"},
        {"ToolboxApplication=/opt/my tools/tb\n", "/opt/my tools/tb"},
        {"ToolboxApplication=\n", ""},
        {" ToolboxApplication=/bin/true\n", std::nullopt},
        {"toolboxapplication=/bin/true\n", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseToolboxApplication(c.text), c.value);
    }
}

TEST_F(ToolboxConfigTest, TrailingBlanksAndCrlfStillNameTheProgram) {
    EXPECT_EQ(ReadToolboxApplication(Conf("ToolboxApplication=/bin/true \r")), "/bin/true");
}

// A file far beyond any configuration (a runaway line) is refused with a message, never read
// whole into memory.
TEST_F(ToolboxConfigTest, AHugeFileIsRefusedWithAMessage) {
    const fs::path path = fs::path(dir.path()) / "conf";
    {
        std::ofstream out(path);
        out << "ToolboxApplication=/bin/true\n";
        out << std::string(kMaxMonitorConfigBytes, 'x') << "\n";
    }
    fs::permissions(path, fs::perms::owner_read | fs::perms::owner_write);
    testing::internal::CaptureStderr();
    EXPECT_EQ(ReadToolboxApplication(path), std::nullopt);
    const std::string said = testing::internal::GetCapturedStderr();
    EXPECT_NE(said.find(path.string()), std::string::npos) << said;
    EXPECT_NE(said.find("larger than 64 KB"), std::string::npos) << said;
}

TEST_F(ToolboxConfigTest, UserConfigurationIsFoundInTheModelsFolder) {
    ScopedEnv home("XDG_CONFIG_HOME", dir.path());
    ScopedEnv local("FV_LOCAL_PREFERENCES_DIR", dir.path() + "/none");
    EXPECT_EQ(ConfiguredToolboxApplication(), std::nullopt);
    fs::create_directories(fs::path(dir.path()) / kModelFolderName);
    std::ofstream(fs::path(dir.path()) / kModelFolderName / kMonitorConfigName)
        << "ToolboxApplication=/bin/true\n";
    EXPECT_EQ(ConfiguredToolboxApplication(), "/bin/true");
}

// Waits for a file the stand-in writes (it renames it into place complete), letting the
// launcher watch its children meanwhile as the monitor's ticks do.
std::vector<uint8_t> AwaitFile(const std::string& path, ToolboxLauncher& launcher) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(path) && std::chrono::steady_clock::now() < until) {
        launcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::string Text(const std::string& path) {
    std::ifstream in(path);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Whether `pid` is gone, not even a zombie waiting to be reaped.
bool Gone(pid_t pid) {
    return !fs::exists("/proc/" + std::to_string(pid));
}

TEST(ToolboxLaunchTest, LaunchesOnceAndSendsTheRecordOfEachPress) {
    TempDir dir;
    // A process table and event channels of this test's own: another program registered as the
    // toolbox application (a test running beside this one) would receive the presses instead.
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string out = dir.path() + "/toolbox";
    ScopedEnv outEnv("FV_TEST_TOOLBOX_OUT", out);
    ScopedEnv events("FV_TEST_TOOLBOX_EVENTS", "2");
    int beeps = 0;
    ToolboxLauncher launcher(LauncherSetup{
        "Quelmora Toolbox", [] { return std::optional<std::string>(FV_TEST_TOOLBOX); },
        [&] { ++beeps; }});
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(FV_TEST_TOOLBOX, spec), noErr);

    launcher.SerchAppl(2001);
    // The first press already names the application it found.
    const std::vector<uint8_t> first = Bytes(SetGestalt(2001, "Quelmora Toolbox", spec));
    EXPECT_EQ(Bytes(launcher.record()), first);
    EXPECT_EQ(AwaitFile(out + ".launch", launcher), first);
    EXPECT_EQ(AwaitFile(out + ".butt", launcher), first);
    fs::remove(out + ".launch");
    fs::remove(out + ".butt");

    // Running already: sent again, not launched again.
    launcher.SerchAppl(2002);
    EXPECT_EQ(AwaitFile(out + ".butt", launcher),
              Bytes(SetGestalt(2002, "Quelmora Toolbox", spec)));
    EXPECT_FALSE(fs::exists(out + ".launch"));
    EXPECT_EQ(beeps, 0);
}

// A program that takes its time to start: the launcher returns at once, keeps the presses
// that come meanwhile for it (one copy only), and hands them over once it registers.
TEST(ToolboxLaunchTest, PressesDuringALaunchAreKeptForTheOneCopy) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string out = dir.path() + "/toolbox";
    ScopedEnv outEnv("FV_TEST_TOOLBOX_OUT", out);
    ScopedEnv events("FV_TEST_TOOLBOX_EVENTS", "2");
    // Starts the stand-in only once the test says so.
    const std::string gate = dir.path() + "/go";
    const std::string script = dir.path() + "/slow-toolbox";
    std::ofstream(script) << "#!/bin/sh\nwhile [ ! -e '" << gate << "' ]; do sleep 0.02; done\n"
                          << "exec '" << FV_TEST_TOOLBOX << "'\n";
    fs::permissions(script, fs::perms::owner_all);
    ToolboxLauncher launcher(
        LauncherSetup{"Quelmora Toolbox", [&] { return std::optional<std::string>(script); }, {}});
    FSSpec spec{};
    ASSERT_EQ(fv::files::PathToSpec(script, spec), noErr);

    const auto start = std::chrono::steady_clock::now();
    launcher.SerchAppl(2000);
    launcher.Poll();
    launcher.SerchAppl(2003);
    // Not a wait for the program: the old bound of five seconds, halved, is far above a spawn.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2500));
    EXPECT_NE(launcher.launching(), 0);
    EXPECT_FALSE(fs::exists(out + ".starts"));

    std::ofstream(gate) << "go";
    EXPECT_EQ(AwaitFile(out + ".launch", launcher),
              Bytes(SetGestalt(2000, "Quelmora Toolbox", spec)));
    // Both presses reach the one copy, in order: it ends after its second event.
    const pid_t child = pid_t(std::atoi(Text(out + ".starts").c_str()));
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Gone(child) && std::chrono::steady_clock::now() < until) {
        launcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Gone(child)) << "the stand-in did not get both presses, or was left a zombie";
    EXPECT_EQ(AwaitFile(out + ".butt", launcher),
              Bytes(SetGestalt(2003, "Quelmora Toolbox", spec)));
    EXPECT_EQ(Text(out + ".starts"), std::to_string(child) + "\n");
    EXPECT_EQ(launcher.launching(), 0);
}

// A plain program that runs on and never registers: later presses start no second copy, and
// once it ends it is reaped (no zombie) and the next press starts it again.
TEST(ToolboxLaunchTest, APlainProgramRunsOnceAndIsReaped) {
    TempDir dir;
    ScopedEnv runtime("XDG_RUNTIME_DIR", dir.path());
    const std::string gate = dir.path() + "/end";
    const std::string starts = dir.path() + "/starts";
    const std::string script = dir.path() + "/plain-toolbox";
    std::ofstream(script) << "#!/bin/sh\necho $$ >> '" << starts << "'\n"
                          << "while [ ! -e '" << gate << "' ]; do sleep 0.02; done\n";
    fs::permissions(script, fs::perms::owner_all);
    ToolboxLauncher launcher(
        LauncherSetup{"n", [&] { return std::optional<std::string>(script); }, {}});

    launcher.SerchAppl(2000);
    const pid_t first = launcher.launching();
    ASSERT_NE(first, 0);
    for (int press = 0; press < 3; ++press) {
        launcher.SerchAppl(2001);
        launcher.Poll();
    }
    EXPECT_EQ(launcher.launching(), first);

    std::ofstream(gate) << "end";
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Gone(first) && std::chrono::steady_clock::now() < until) {
        launcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_TRUE(Gone(first)) << "left as a zombie";
    EXPECT_EQ(launcher.launching(), 0);
    const std::string started = Text(starts);
    EXPECT_EQ(std::count(started.begin(), started.end(), '\n'), 1) << started;

    fs::remove(gate);
    launcher.SerchAppl(2002);
    EXPECT_NE(launcher.launching(), 0);
    const pid_t second = launcher.launching();
    EXPECT_NE(second, first);
    std::ofstream(gate) << "end";
    const auto last = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!Gone(second) && std::chrono::steady_clock::now() < last) {
        launcher.Poll();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(ToolboxLaunchTest, NothingToStartDropsThePress) {
    ToolboxLauncher none(LauncherSetup{"n", [] { return std::optional<std::string>(); }, {}});
    none.SerchAppl(2000);
    EXPECT_EQ(none.record()[151], 0xD0);
    EXPECT_EQ(none.launching(), 0);
}

} // namespace
