/*
 * Checks the process calls against real processes. Forked children play the other applications and
 * wait on a pipe, so a test decides when each one ends. Applications are recorded as files named
 * by process id in a registry directory, and the fixture points XDG_RUNTIME_DIR at a temporary
 * directory to keep that registry apart. The tests walk the process list, then end a child or
 * alter its entry file and walk again to see it drop out.
 */
#include "toolbox/Processes.h"
#include "support/TestEnvironment.h"
#include "toolbox/MacErrors.h"

#include <algorithm>
#include <filesystem>
#include <gtest/gtest.h>
#include <sched.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

// Another application of the system: a forked child that registers itself under the given
// identity and stays alive until it is ended.
class OtherApplication {
public:
    // Returns only once the child has reported over the ready pipe, so a test can look for the
    // entry at once. If a pipe cannot be made, pid_ stays -1 and registered_ false, and End does
    // nothing.
    OtherApplication(OSType type, OSType creator, const char* name) {
        int ready[2];
        int hold[2];
        if (pipe(ready) != 0 || pipe(hold) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            close(ready[0]);
            // The child must give up its copy of the write end, or its own read below would never
            // see end of file.
            close(hold[1]);
            Str255 pname;
            fv::pstr::FromC(name, pname);
            char ok = fv::processes::SetCurrentProcessIdentity(type, creator, pname) == noErr;
            (void)!write(ready[1], &ok, 1);
            char c;
            while (read(hold[0], &c, 1) > 0) {
            }
            _exit(0);
        }
        // With this end closed, a child that dies before reporting gives end of file below instead
        // of leaving the read blocked.
        close(ready[1]);
        close(hold[0]);
        hold_ = hold[1];
        char ok = 0;
        registered_ = read(ready[0], &ok, 1) == 1 && ok;
        close(ready[0]);
    }
    ~OtherApplication() { End(); }
    OtherApplication(const OtherApplication&) = delete;
    OtherApplication& operator=(const OtherApplication&) = delete;

    // Closing the pipe lets the child leave its read loop, and waitpid reaps it, so no zombie is
    // left on return. The reset of pid_ makes a later call, such as the destructor's, do nothing.
    void End() {
        if (pid_ <= 0)
            return;
        close(hold_);
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
    }
    bool registered() const { return registered_; }
    ProcessSerialNumber psn() const { return {UInt32(pid_), 0}; }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int hold_ = -1;
    bool registered_ = false;
};

struct Info {
    OSErr err = noErr;
    OSType type = 0;
    OSType creator = 0;
    std::string name;
};

Info InfoOf(const ProcessSerialNumber& psn) {
    Str32 name = {0};
    ProcessInfoRec rec;
    rec.processInfoLength = sizeof rec;
    rec.processName = name;
    Info info;
    info.err = GetProcessInformation(&psn, &rec);
    info.type = rec.processType;
    info.creator = rec.processSignature;
    info.name.assign(reinterpret_cast<const char*>(name + 1), name[0]);
    return info;
}

// Starts at kNoProcess and lets each call step psn on until one fails. The high longs collected
// are process ids. The end of the list must also leave psn at kNoProcess.
std::vector<UInt32> Walk() {
    std::vector<UInt32> pids;
    ProcessSerialNumber psn = {0, kNoProcess};
    while (GetNextProcess(&psn) == noErr)
        pids.push_back(psn.highLongOfPSN);
    EXPECT_EQ(psn.lowLongOfPSN, UInt32(kNoProcess));
    return pids;
}

bool Contains(const std::vector<UInt32>& pids, pid_t pid) {
    return std::find(pids.begin(), pids.end(), UInt32(pid)) != pids.end();
}

class Processes : public ::testing::Test {
protected:
    std::string Registry() const { return runtime_ / "quelmora-processes"; }

    // Must be declared before runtimeEnv_, whose initialiser takes its path from here.
    fv::test::TempDir runtime_;
    fv::test::ScopedEnv runtimeEnv_{"XDG_RUNTIME_DIR", runtime_.path()};
};

} // namespace

TEST_F(Processes, CurrentProcessIsFoundAndIsFront) {
    ProcessSerialNumber self{};
    ASSERT_EQ(GetCurrentProcess(&self), noErr);
    EXPECT_EQ(self.highLongOfPSN, UInt32(getpid()));
    EXPECT_TRUE(Contains(Walk(), getpid()));

    const ProcessSerialNumber current = {0, kCurrentProcess};
    Boolean same = false;
    ASSERT_EQ(SameProcess(&self, &current, &same), noErr);
    EXPECT_TRUE(same);
    ProcessSerialNumber front{};
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    ASSERT_EQ(SameProcess(&front, &self, &same), noErr);
    EXPECT_TRUE(same);

    Info info = InfoOf(current);
    ASSERT_EQ(info.err, noErr);
    EXPECT_EQ(info.type, FourCC("APPL"));

    struct stat st {};
    ASSERT_EQ(stat(Registry().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(Processes, AnotherApplicationRegistersAndLeaves) {
    OtherApplication monitor(FourCC("APPL"), FourCC("QMB%"), "Button Monitor");
    ASSERT_TRUE(monitor.registered());

    EXPECT_TRUE(Contains(Walk(), monitor.pid()));
    Info info = InfoOf(monitor.psn());
    ASSERT_EQ(info.err, noErr);
    EXPECT_EQ(info.type, FourCC("APPL"));
    EXPECT_EQ(info.creator, FourCC("QMB%"));
    EXPECT_EQ(info.name, "Button Monitor");

    const ProcessSerialNumber monitorPsn = monitor.psn();
    ASSERT_EQ(SetFrontProcess(&monitorPsn), noErr);
    ProcessSerialNumber front{};
    ASSERT_EQ(GetFrontProcess(&front), noErr);
    EXPECT_EQ(front.highLongOfPSN, UInt32(monitor.pid()));
    ProcessSerialNumber self{};
    GetCurrentProcess(&self);
    ASSERT_EQ(SetFrontProcess(&self), noErr);

    // Copied before End, which resets the id that pid() and psn() return.
    const pid_t gone = monitor.pid();
    const ProcessSerialNumber gonePsn = monitor.psn();
    monitor.End();
    EXPECT_FALSE(Contains(Walk(), gone));
    EXPECT_FALSE(fs::exists(Registry() + "/" + std::to_string(gone))) << "stale entry removed";
    EXPECT_EQ(InfoOf(gonePsn).err, procNotFound);
    EXPECT_EQ(SetFrontProcess(&gonePsn), procNotFound);
}

TEST_F(Processes, UntrustedEntriesAreIgnored) {
    OtherApplication monitor(FourCC("APPL"), FourCC("QMB%"), "Button Monitor");
    ASSERT_TRUE(monitor.registered());
    const std::string entry = Registry() + "/" + std::to_string(monitor.pid());
    const std::string bytes = fv::test::ReadFile(entry);
    ASSERT_FALSE(bytes.empty());

    // A damaged entry and a link in place of an entry are not read (and go away).
    fv::test::WriteFile(entry, bytes.substr(0, bytes.size() - 1));
    EXPECT_FALSE(Contains(Walk(), monitor.pid()));
    fv::test::WriteFile(runtime_ / "elsewhere", bytes);
    fs::remove(entry);
    // The link leads to valid bytes, so only its being a link can get it refused.
    fs::create_symlink(runtime_ / "elsewhere", entry);
    EXPECT_FALSE(Contains(Walk(), monitor.pid()));

    // An entry whose start time does not match the running process is a stale one.
    fs::remove(entry);
    std::string stale = bytes;
    // Bytes 4 to 11 hold the start time, highest byte first, so this flips its lowest bit and
    // leaves the rest of the entry right.
    stale[11] = char(stale[11] ^ 1);
    fv::test::WriteFile(entry, stale);
    EXPECT_FALSE(Contains(Walk(), monitor.pid()));

    // A registry others may write into is not trusted at all.
    fv::test::WriteFile(entry, bytes);
    // Shows that the restored entry is accepted, so the next refusal comes from the directory's
    // mode.
    ASSERT_TRUE(Contains(Walk(), monitor.pid()));
    chmod(Registry().c_str(), 0777);
    std::vector<UInt32> walk = Walk();
    EXPECT_FALSE(Contains(walk, monitor.pid()));
    EXPECT_TRUE(Contains(walk, getpid())) << "the current process is always known";
    chmod(Registry().c_str(), 0700);
}

TEST_F(Processes, AnEntryNamingAnotherUsersProcessIsIgnored) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs to start a process of another user";
    // A live process of the user "nobody", named by an entry that is right in every other
    // respect: our own entry with that process's id and start time.
    int hold[2];
    ASSERT_EQ(pipe(hold), 0);
    const pid_t other = fork();
    ASSERT_GE(other, 0);
    if (other == 0) {
        close(hold[1]);
        // The group has to change first: once the user id is given up, the process may no longer
        // change its group.
        if (setgid(65534) != 0 || setuid(65534) != 0)
            _exit(1);
        char c;
        while (read(hold[0], &c, 1) > 0) {
        }
        _exit(0);
    }
    close(hold[0]);
    const auto end = [&] {
        close(hold[1]);
        int status = 0;
        waitpid(other, &status, 0);
    };
    // Waits until the child runs as "nobody".
    for (;;) {
        struct stat st {};
        // A failing stat also ends the wait, so a child that is already gone cannot keep the loop
        // running.
        if (stat(("/proc/" + std::to_string(other)).c_str(), &st) != 0 || st.st_uid == 65534)
            break;
        sched_yield();
    }
    const std::string stat = fv::test::ReadFile("/proc/" + std::to_string(other) + "/stat");
    // The second field is the command name in parentheses and may itself hold spaces or
    // parentheses, so the search is for the last one. Two characters on begins field 3, and the
    // loop stops with field 22, the start time, in `field`.
    std::istringstream fields(stat.substr(stat.rfind(')') + 2));
    std::string field;
    for (int i = 3; i <= 22; ++i)
        fields >> field;
    const uint64_t started = std::stoull(field);

    ASSERT_TRUE(Contains(Walk(), getpid()));
    std::string bytes = fv::test::ReadFile(Registry() + "/" + std::to_string(getpid()));
    ASSERT_GE(bytes.size(), 12u);
    // Stores the start time highest byte first: for 0x1234, byte 10 becomes 0x12, byte 11 becomes
    // 0x34 and bytes 4 to 9 become 0.
    for (int i = 0; i < 8; ++i)
        bytes[size_t(4 + i)] = char(started >> (56 - 8 * i));
    fv::test::WriteFile(Registry() + "/" + std::to_string(other), bytes);
    EXPECT_FALSE(Contains(Walk(), other));
    EXPECT_FALSE(fs::exists(Registry() + "/" + std::to_string(other))) << "the entry goes";
    end();
}

TEST_F(Processes, BadArguments) {
    // This lies above the largest process id Linux hands out, so it cannot match a running process
    // by chance.
    ProcessSerialNumber unknown = {0x7FFFFFF0, 0};
    EXPECT_EQ(GetNextProcess(&unknown), procNotFound);
    EXPECT_EQ(unknown.lowLongOfPSN, UInt32(kNoProcess));
    const ProcessSerialNumber none = {0, kNoProcess};
    EXPECT_EQ(InfoOf(none).err, procNotFound);

    ProcessInfoRec rec;
    rec.processInfoLength = 12;
    const ProcessSerialNumber current = {0, kCurrentProcess};
    EXPECT_EQ(GetProcessInformation(&current, &rec), paramErr);
    Boolean same = true;
    EXPECT_EQ(SameProcess(&none, &current, &same), paramErr);
    EXPECT_EQ(GetNextProcess(nullptr), paramErr);
}
