#include "toolbox/Processes.h"

#include "toolbox/MacErrors.h"
#include "toolbox/PrivateFiles.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <mutex>
#include <optional>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t kEntryMagic = 'FVPR';
constexpr size_t kEntryHeaderSize = 4 + 8 + 4 + 4 + 1;
constexpr size_t kMaxNameLength = 31;
constexpr size_t kMaxEntrySize = kEntryHeaderSize + kMaxNameLength;

struct ProcessEntry {
    pid_t pid = 0;
    uint64_t startTime = 0;
    OSType type = 0;
    OSType signature = 0;
    std::string name;
};

// The current process's identity and entry. The entry file is removed at exit, by the process
// that wrote it only (not by a forked child).
struct CurrentRegistration {
    std::mutex mutex;
    bool identitySet = false;
    ProcessEntry identity;
    std::string entryPath;
    // The runtime folder the environment gave when the entry was written (empty: none).
    std::string runtimeBase;
    pid_t writer = 0;
    std::optional<ProcessSerialNumber> front;

    ~CurrentRegistration() {
        if (!entryPath.empty() && writer == getpid())
            unlink(entryPath.c_str());
    }
};

// The process's id, asked of the system once and again only in a forked child: the window's
// idle work asks for the current process every millisecond.
pid_t OwnPid() {
    static std::atomic<pid_t> cached{0};
    static std::once_flag hooked;
    std::call_once(hooked, [] { pthread_atfork(nullptr, nullptr, [] { cached.store(0); }); });
    pid_t pid = cached.load(std::memory_order_relaxed);
    if (pid == 0) {
        pid = getpid();
        cached.store(pid, std::memory_order_relaxed);
    }
    return pid;
}

CurrentRegistration& Current() {
    static CurrentRegistration registration;
    return registration;
}

// A folder that belongs to the user and is closed to everyone else, made when missing.
bool PrivateFolder(const std::string& path) {
    const std::string problem = fv::files::MakeOwnFolder(path, fv::files::kOpenToOthers);
    if (!problem.empty())
        fv::files::ReportRefused(path, problem);
    return problem.empty();
}

// The user's runtime folder given by the environment: a real folder of the user's that no one
// else may write to.
bool TrustedRuntimeBase(const std::string& path) {
    const std::string problem = fv::files::OwnFolderProblem(path, fv::files::kWritableByOthers);
    if (!problem.empty())
        fv::files::ReportRefused(path, problem);
    return problem.empty();
}

// The runtime folder the environment gives (an absolute path), or null.
const char* GivenRuntimeFolder() {
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    return runtime && runtime[0] == '/' ? runtime : nullptr;
}

// The base the runtime folders live in: the environment's, else one of the user's own in /tmp.
std::string RuntimeBase(bool& given) {
    const char* runtime = GivenRuntimeFolder();
    given = runtime != nullptr;
    return given ? std::string(runtime) : "/tmp/fv-" + std::to_string(geteuid());
}

std::optional<std::string> RuntimeFolder(const char* leaf) {
    bool given = false;
    const std::string base = RuntimeBase(given);
    if (given ? !TrustedRuntimeBase(base) : !PrivateFolder(base))
        return std::nullopt;
    std::string folder = base + "/" + leaf;
    if (!PrivateFolder(folder))
        return std::nullopt;
    return folder;
}

constexpr const char* kRegistryLeaf = "quelmora-processes";

std::optional<std::string> RegistryFolder() {
    return RuntimeFolder(kRegistryLeaf);
}

// Whether the registry the environment names now is the one the entry was written into: the
// runtime folder the environment gave then (empty: none was given) is still the one it gives.
bool SameRuntimeBase(const std::string& givenThen) {
    const char* runtime = GivenRuntimeFolder();
    return runtime ? givenThen == runtime : givenThen.empty();
}

// The start time of a running process (clock ticks since boot), which tells a process from a
// later one that got the same id.
std::optional<uint64_t> StartTime(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/stat";
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return std::nullopt;
    std::array<char, 1024> buffer{};
    size_t got = std::fread(buffer.data(), 1, buffer.size() - 1, file);
    std::fclose(file);
    std::string stat(buffer.data(), got);
    // The command name is in parentheses and may hold anything; the fields follow the last ')'.
    size_t close = stat.rfind(')');
    if (close == std::string::npos)
        return std::nullopt;
    const char* p = stat.c_str() + close + 1;
    // Fields from the state (field 3) on; the start time is field 22.
    for (int field = 3; field < 22; ++field) {
        while (*p == ' ')
            ++p;
        while (*p && *p != ' ')
            ++p;
    }
    char* end = nullptr;
    errno = 0;
    unsigned long long value = std::strtoull(p, &end, 10);
    if (end == p || errno != 0)
        return std::nullopt;
    return uint64_t(value);
}

// True when the running process belongs to this user (its real user id is our effective
// one): an entry of our registry that names another user's process is no application of ours.
bool OwnedByUser(pid_t pid) {
    std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE* file = std::fopen(path.c_str(), "re");
    if (!file)
        return false;
    std::array<char, 256> line{};
    bool owned = false;
    while (std::fgets(line.data(), int(line.size()), file)) {
        if (std::strncmp(line.data(), "Uid:", 4) != 0)
            continue;
        char* end = nullptr;
        errno = 0;
        const unsigned long uid = std::strtoul(line.data() + 4, &end, 10);
        owned =
            end != line.data() + 4 && errno == 0 && uid == static_cast<unsigned long>(geteuid());
        break;
    }
    std::fclose(file);
    return owned;
}

std::string ProgramName() {
    FILE* file = std::fopen("/proc/self/comm", "re");
    if (!file)
        return "application";
    std::array<char, 64> buffer{};
    size_t got = std::fread(buffer.data(), 1, buffer.size() - 1, file);
    std::fclose(file);
    std::string name(buffer.data(), got);
    while (!name.empty() && (name.back() == '\n' || name.back() == '\0'))
        name.pop_back();
    return name.substr(0, kMaxNameLength);
}

void Put32(std::vector<uint8_t>& out, uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back(uint8_t(v >> shift));
}

uint32_t Get32(const uint8_t* p) {
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | p[3];
}

std::vector<uint8_t> Serialise(const ProcessEntry& entry) {
    std::vector<uint8_t> out;
    Put32(out, kEntryMagic);
    Put32(out, uint32_t(entry.startTime >> 32));
    Put32(out, uint32_t(entry.startTime));
    Put32(out, entry.type);
    Put32(out, entry.signature);
    out.push_back(uint8_t(entry.name.size()));
    out.insert(out.end(), entry.name.begin(), entry.name.end());
    return out;
}

std::optional<ProcessEntry> Deserialise(const uint8_t* p, size_t size, pid_t pid) {
    if (size < kEntryHeaderSize || Get32(p) != kEntryMagic)
        return std::nullopt;
    size_t nameLength = p[20];
    if (nameLength > kMaxNameLength || size != kEntryHeaderSize + nameLength)
        return std::nullopt;
    ProcessEntry entry;
    entry.pid = pid;
    entry.startTime = (uint64_t(Get32(p + 4)) << 32) | Get32(p + 8);
    entry.type = Get32(p + 12);
    entry.signature = Get32(p + 16);
    entry.name.assign(reinterpret_cast<const char*>(p + 21), nameLength);
    return entry;
}

// Reads one entry, trusting only a regular file of the user's own, of a plausible size.
std::optional<ProcessEntry> ReadEntry(const std::string& folder, pid_t pid) {
    std::string path = folder + "/" + std::to_string(pid);
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return std::nullopt;
    struct stat st {};
    std::array<uint8_t, kMaxEntrySize + 1> buffer{};
    ssize_t got = -1;
    if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == geteuid())
        got = read(fd, buffer.data(), buffer.size());
    close(fd);
    if (got <= 0)
        return std::nullopt;
    return Deserialise(buffer.data(), size_t(got), pid);
}

// Writes the entry under a temporary name and renames it into place, so that readers never
// see half an entry.
bool WriteEntry(const std::string& folder, const ProcessEntry& entry, std::string& path) {
    path = folder + "/" + std::to_string(entry.pid);
    std::string temp = folder + "/." + std::to_string(entry.pid) + ".new";
    unlink(temp.c_str());
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    std::vector<uint8_t> bytes = Serialise(entry);
    bool ok = write(fd, bytes.data(), bytes.size()) == ssize_t(bytes.size());
    ok = close(fd) == 0 && ok;
    if (ok && rename(temp.c_str(), path.c_str()) == 0)
        return true;
    unlink(temp.c_str());
    return false;
}

// The current process's entry, written on first use. Call with the registration locked.
// `recheck`: look whether the entry written before is still in place (a walk of the registry
// does); without it an entry this process wrote into the registry the environment names is
// taken as it is, since the window's idle work asks for the current and the front process
// every millisecond and the folder checks cost a dozen system calls each time.
ProcessEntry EnsureRegistered(CurrentRegistration& current, bool recheck = true) {
    pid_t pid = OwnPid();
    if (!recheck && current.identitySet && current.identity.pid == pid && current.writer == pid &&
        !current.entryPath.empty() && SameRuntimeBase(current.runtimeBase))
        return current.identity;
    if (!current.identitySet || current.identity.pid != pid) {
        if (!current.identitySet) {
            current.identity.type = 'APPL';
            current.identity.signature = FourCC("????");
            current.identity.name = ProgramName();
            current.identitySet = true;
        }
        current.identity.pid = pid;
        current.identity.startTime = StartTime(pid).value_or(0);
        current.entryPath.clear();
    }
    // The entry is written again when the runtime folder has changed since, or has lost it.
    std::optional<std::string> folder = RegistryFolder();
    struct stat st {};
    const bool inPlace = current.writer == pid && folder &&
                         current.entryPath == *folder + "/" + std::to_string(pid) &&
                         lstat(current.entryPath.c_str(), &st) == 0;
    if (folder && !inPlace) {
        std::string path;
        if (WriteEntry(*folder, current.identity, path)) {
            current.entryPath = path;
            current.writer = pid;
            const char* runtime = GivenRuntimeFolder();
            current.runtimeBase = runtime ? runtime : "";
        }
    }
    return current.identity;
}

bool IsPidName(const char* name) {
    if (!name[0])
        return false;
    for (const char* p = name; *p; ++p)
        if (*p < '0' || *p > '9')
            return false;
    return std::strlen(name) < 10;
}

// Every running registered process, the current one included, in the order they started.
std::vector<ProcessEntry> RunningProcesses() {
    CurrentRegistration& current = Current();
    ProcessEntry self;
    {
        std::lock_guard<std::mutex> lock(current.mutex);
        self = EnsureRegistered(current);
    }
    std::vector<ProcessEntry> running{self};
    auto folder = RegistryFolder();
    if (!folder)
        return running;
    DIR* dir = opendir(folder->c_str());
    if (!dir)
        return running;
    while (dirent* item = readdir(dir)) {
        if (!IsPidName(item->d_name))
            continue;
        pid_t pid = pid_t(std::strtol(item->d_name, nullptr, 10));
        if (pid <= 0 || pid == self.pid)
            continue;
        std::optional<ProcessEntry> entry = ReadEntry(*folder, pid);
        std::optional<uint64_t> started = StartTime(pid);
        if (!entry || !started || *started != entry->startTime || !OwnedByUser(pid)) {
            // The process has ended, or is not ours (or the entry is damaged): the entry goes.
            unlink((*folder + "/" + item->d_name).c_str());
            continue;
        }
        running.push_back(*entry);
    }
    closedir(dir);
    std::sort(running.begin(), running.end(), [](const ProcessEntry& a, const ProcessEntry& b) {
        return a.startTime != b.startTime ? a.startTime < b.startTime : a.pid < b.pid;
    });
    return running;
}

ProcessSerialNumber SerialFor(pid_t pid) {
    return {UInt32(pid), 0};
}

// The process id a serial number names; 0 for none.
pid_t PidFor(const ProcessSerialNumber& psn) {
    if (psn.highLongOfPSN == 0 && psn.lowLongOfPSN == kCurrentProcess)
        return getpid();
    if (psn.lowLongOfPSN != 0 || psn.highLongOfPSN == 0 || psn.highLongOfPSN > 0x7FFFFFFF)
        return 0;
    return pid_t(psn.highLongOfPSN);
}

} // namespace

OSErr GetNextProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    std::vector<ProcessEntry> running = RunningProcesses();
    bool fromStart = psn->highLongOfPSN == 0 && psn->lowLongOfPSN == kNoProcess;
    size_t next = 0;
    if (!fromStart) {
        pid_t pid = PidFor(*psn);
        auto it = std::find_if(running.begin(), running.end(),
                               [pid](const ProcessEntry& e) { return e.pid == pid; });
        if (pid == 0 || it == running.end()) {
            *psn = {0, kNoProcess};
            return procNotFound;
        }
        next = size_t(it - running.begin()) + 1;
    }
    if (next >= running.size()) {
        *psn = {0, kNoProcess};
        return procNotFound;
    }
    *psn = SerialFor(running[next].pid);
    return noErr;
}

OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info) {
    if (!psn || !info || info->processInfoLength != sizeof(ProcessInfoRec))
        return paramErr;
    pid_t pid = PidFor(*psn);
    std::vector<ProcessEntry> running = RunningProcesses();
    auto it = std::find_if(running.begin(), running.end(),
                           [pid](const ProcessEntry& e) { return e.pid == pid; });
    if (pid == 0 || it == running.end())
        return procNotFound;
    if (info->processName) {
        size_t n = std::min(it->name.size(), kMaxNameLength);
        info->processName[0] = UInt8(n);
        std::memcpy(info->processName + 1, it->name.data(), n);
    }
    info->processNumber = SerialFor(it->pid);
    info->processType = it->type;
    info->processSignature = it->signature;
    info->processMode = 0;
    info->processLocation = nullptr;
    info->processSize = 0;
    info->processFreeMem = 0;
    info->processLauncher = {0, kNoProcess};
    info->processLaunchDate = 0;
    info->processActiveTime = 0;
    return noErr;
}

OSErr GetCurrentProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    CurrentRegistration& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    *psn = SerialFor(EnsureRegistered(current, false).pid);
    return noErr;
}

OSErr GetFrontProcess(ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    CurrentRegistration& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    ProcessEntry self = EnsureRegistered(current, false);
    *psn = current.front.value_or(SerialFor(self.pid));
    return noErr;
}

OSErr SetFrontProcess(const ProcessSerialNumber* psn) {
    if (!psn)
        return paramErr;
    pid_t pid = PidFor(*psn);
    std::vector<ProcessEntry> running = RunningProcesses();
    if (pid == 0 || std::none_of(running.begin(), running.end(),
                                 [pid](const ProcessEntry& e) { return e.pid == pid; }))
        return procNotFound;
    CurrentRegistration& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    current.front = SerialFor(pid);
    return noErr;
}

OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2,
                  Boolean* result) {
    if (!psn1 || !psn2 || !result)
        return paramErr;
    pid_t a = PidFor(*psn1);
    pid_t b = PidFor(*psn2);
    if (a == 0 || b == 0)
        return paramErr;
    *result = a == b;
    return noErr;
}

OSErr fv::processes::SetCurrentProcessIdentity(OSType type, OSType signature,
                                               ConstStr255Param name) {
    CurrentRegistration& current = Current();
    std::lock_guard<std::mutex> lock(current.mutex);
    EnsureRegistered(current);
    current.identity.type = type;
    current.identity.signature = signature;
    current.identity.name.clear();
    if (name)
        current.identity.name.assign(reinterpret_cast<const char*>(name + 1),
                                     std::min<size_t>(name[0], kMaxNameLength));
    auto folder = RegistryFolder();
    if (!folder)
        return ioErr;
    std::string path;
    if (!WriteEntry(*folder, current.identity, path))
        return ioErr;
    current.entryPath = path;
    current.writer = getpid();
    return noErr;
}

std::optional<std::string> fv::processes::PrivateRuntimeFolder(const char* leaf) {
    return RuntimeFolder(leaf);
}
