// Process Manager: the running applications of this system, by type, creator and name.
//
// Each application of this system that wants to be found registers itself in a per-user
// registry: a folder of the user's runtime folder ($XDG_RUNTIME_DIR, else /tmp/fv-<uid>),
// named "quelmora-processes", mode 0700. An entry is a small file named by the process id
// that holds its start time, type, creator and name. Entries are read only from a folder that
// belongs to the user and is closed to others, only when the file belongs to the user too, and
// only while a process with that id and start time still runs; stale entries are removed.
//
// The current process registers itself on the first Process Manager call, as an application
// ('APPL', creator '????') named by its program name; SetCurrentProcessIdentity gives it the
// identity it wants to be found by. Its entry goes away when the process ends.
//
// A serial number names a process by its id (high word) and is stable for its life; the walk of
// GetNextProcess goes in the order the processes were started. The front process is kept per
// process: the current one, until SetFrontProcess names another.
#pragma once

#include "toolbox/Files.h"
#include "toolbox/MacTypes.h"

#include <optional>
#include <string>

struct ProcessSerialNumber {
    UInt32 highLongOfPSN = 0;
    UInt32 lowLongOfPSN = 0;
};

enum : UInt32 {
    kNoProcess = 0,
    kSystemProcess = 1,
    kCurrentProcess = 2,
};

enum : OSErr {
    procNotFound = -600,
};

struct ProcessInfoRec {
    UInt32 processInfoLength = 0;
    StringPtr processName = nullptr;
    ProcessSerialNumber processNumber;
    UInt32 processType = 0;
    OSType processSignature = 0;
    UInt32 processMode = 0;
    Ptr processLocation = nullptr;
    UInt32 processSize = 0;
    UInt32 processFreeMem = 0;
    ProcessSerialNumber processLauncher;
    UInt32 processLaunchDate = 0;
    UInt32 processActiveTime = 0;
    FSSpecPtr processAppSpec = nullptr;
};

// The next registered process after *psn ({0, kNoProcess} starts the walk); procNotFound (and
// kNoProcess in *psn) past the last one.
OSErr GetNextProcess(ProcessSerialNumber* psn);
// Fills the record of a running process; processName, when not null, receives the name as a
// Str32 (cut to 31 characters) and processAppSpec is left alone. processInfoLength must be set
// to sizeof(ProcessInfoRec) (paramErr otherwise).
OSErr GetProcessInformation(const ProcessSerialNumber* psn, ProcessInfoRec* info);
OSErr GetCurrentProcess(ProcessSerialNumber* psn);
OSErr GetFrontProcess(ProcessSerialNumber* psn);
OSErr SetFrontProcess(const ProcessSerialNumber* psn);
// *result is true when both numbers name the same process (kCurrentProcess stands for the
// current process).
OSErr SameProcess(const ProcessSerialNumber* psn1, const ProcessSerialNumber* psn2,
                  Boolean* result);

namespace fv::processes {

// Sets the type, creator and name the current process is found by (a name is cut to 31
// characters) and writes its registry entry.
OSErr SetCurrentProcessIdentity(OSType type, OSType signature, ConstStr255Param name);

// The folder `leaf` of the user's runtime folder, made (mode 0700) when missing; none when the
// runtime folder or the folder is a link, belongs to another user or is open to others.
std::optional<std::string> PrivateRuntimeFolder(const char* leaf);

} // namespace fv::processes
