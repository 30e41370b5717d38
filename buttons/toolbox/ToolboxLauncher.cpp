/*
 * Turns a button code into a state record and gets it to the toolbox application, as an Apple
 * event when that runs or by starting it otherwise. SerchAppl first calls Poll, then tries a
 * running application, then the queue of a launch in progress, and spawns a program last. Poll
 * must be called between presses too, or the queue would wait for the next press. launch_ lasts
 * from a successful spawn until an application is found among the processes or the child has
 * ended.
 */
#include "buttons/toolbox/ToolboxLauncher.h"

#include "toolbox/AppleEvents.h"

#include <algorithm>
#include <cerrno>
#include <spawn.h>
#include <sys/wait.h>
#include <utility>

extern char** environ;

namespace fv::buttons {
namespace {

// Two lowercase digits per byte, high half first, so 0x4f becomes "4f". An environment entry ends
// at its first zero byte, so the raw data could not travel there.
std::string Hex(const std::vector<uint8_t>& bytes) {
    static const char digits[] = "0123456789abcdef";
    std::string s;
    s.reserve(bytes.size() * 2);
    for (uint8_t b : bytes) {
        s += digits[b >> 4];
        s += digits[b & 15];
    }
    return s;
}

} // namespace

ToolboxLauncher::ToolboxLauncher(LauncherSetup setup)
    : setup_(std::move(setup)), record_(InitialStateRecord()) {}

ToolboxLauncher::~ToolboxLauncher() {
    ReapChildren();
}

void ToolboxLauncher::ReapChildren() {
    std::erase_if(children_, [this](pid_t pid) {
        if (::waitpid(pid, nullptr, WNOHANG) == 0)
            return false;
        // Ended (or no longer ours): a launch that never registered takes its presses along.
        if (launch_ && launch_->pid == pid)
            launch_.reset();
        return true;
    });
}

void ToolboxLauncher::Poll() {
    // Reaping comes first because it clears launch_ when the launched child has ended.
    ReapChildren();
    if (!launch_)
        return;
    ProcessSerialNumber psn{};
    if (!FindToolbox(psn))
        return;
    SetFrontProcess(&psn);
    // Moved out before the reset, which destroys the queue.
    const std::vector<GestaltStateRecord> waiting = std::move(launch_->waiting);
    launch_.reset();
    for (const GestaltStateRecord& record : waiting)
        SendAppleEventToScannerApp(psn, record);
}

void ToolboxLauncher::SerchAppl(uint32_t code) {
    // A launched application that registered since the last tick gets its presses first.
    Poll();
    std::optional<std::string> program =
        setup_.findApplication ? setup_.findApplication() : std::nullopt;
    // The record names the application this press found.
    FSSpec file{};
    if (program)
        fv::files::PathToSpec(*program, file);
    // Built even when no program was found, then with an empty specification, because a running
    // application is recognised by its signature and can still take the press.
    record_ = SetGestalt(code, setup_.name, file);
    if (ChkAppl(record_))
        return;
    if (launch_) {
        // The copy started for an earlier press is still starting: it gets this press too once
        // it registers; a second copy is never started.
        if (launch_->waiting.size() < kMaxWaitingPresses)
            launch_->waiting.push_back(record_);
        return;
    }
    if (!program)
        return; // nothing to start: the press is dropped
    pid_t pid = 0;
    if (ToolBoxLaunch(*program, pid) != noErr)
        return;
    children_.push_back(pid);
    // The starting press travels as the launch parameter and is also first in the queue, so Poll
    // sends it as an event too. Of the 8 places in kMaxWaitingPresses, 7 remain for later presses.
    launch_ = Launch{pid, {record_}};
}

bool ToolboxLauncher::FindToolbox(ProcessSerialNumber& found) {
    // Starting from kNoProcess makes GetNextProcess begin at the head of the process list; each
    // call then advances psn. `found` is written only on a match.
    ProcessSerialNumber psn{0, kNoProcess};
    while (GetNextProcess(&psn) == noErr) {
        ProcessInfoRec info;
        info.processInfoLength = sizeof info;
        if (GetProcessInformation(&psn, &info) != noErr)
            continue;
        if (info.processType == 'APPL' && info.processSignature == kToolboxCreator) {
            found = psn;
            return true;
        }
    }
    return false;
}

bool ToolboxLauncher::ChkAppl(const GestaltStateRecord& record) {
    ProcessSerialNumber psn{};
    if (!FindToolbox(psn))
        return false;
    SetFrontProcess(&psn);
    SendAppleEventToScannerApp(psn, record);
    return true;
}

// The steps form a chain in which each runs only if those before it succeeded. `pid` is meaningful
// only when noErr is returned.
OSErr ToolboxLauncher::ToolBoxLaunch(const std::string& program, pid_t& pid) {
    // The open-application event carries the record as a list of one 'long' descriptor.
    ProcessSerialNumber self{0, kCurrentProcess};
    AEAddressDesc target;
    AEDescList list;
    AppleEvent event;
    AEDesc parameters;
    // All four are made empty first, so that each can be disposed of below even if the step that
    // fills it never ran.
    AEInitializeDesc(&target);
    AEInitializeDesc(&list);
    AEInitializeDesc(&event);
    AEInitializeDesc(&parameters);
    OSErr err = AECreateDesc(typeProcessSerialNumber, &self, sizeof self, &target);
    if (err == noErr)
        err = AECreateList(nullptr, 0, false, &list);
    if (err == noErr)
        err = AEPutPtr(&list, 1, typeSInt32, record_.data(), Size(record_.size()));
    if (err == noErr)
        err = AECreateAppleEvent(kCoreEventClass, kAEOpenApplication, &target,
                                 kAutoGenerateReturnID, kAnyTransactionID, &event);
    if (err == noErr)
        err = AEPutParamDesc(&event, keyDirectObject, &list);
    if (err == noErr)
        err = AECoerceDesc(&event, typeAppParameters, &parameters);
    if (err == noErr) {
        // The program runs directly, never through a shell; the launch parameters travel in
        // its environment.
        std::vector<std::string> env;
        for (char** e = environ; *e; ++e) {
            std::string entry(*e);
            // An entry this process inherited under the same name is left out, or the child would
            // have two. The "=" in the comparison keeps variables whose names merely begin alike.
            if (entry.rfind(std::string(kLaunchParametersVariable) + "=", 0) != 0)
                env.push_back(std::move(entry));
        }
        std::vector<uint8_t> flat(size_t(AEGetDescDataSize(&parameters)));
        AEGetDescData(&parameters, flat.data(), Size(flat.size()));
        env.push_back(std::string(kLaunchParametersVariable) + "=" + Hex(flat));
        std::vector<char*> envp;
        // Pointers are taken only after env is complete: a later push_back could move the strings
        // and leave them dangling.
        for (std::string& s : env)
            envp.push_back(s.data());
        envp.push_back(nullptr);
        std::string arg0 = program;
        char* argv[] = {arg0.data(), nullptr};
        // posix_spawn returns the error number itself and does not search PATH for the program.
        const int rc = ::posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv, envp.data());
        if (rc != 0)
            err = fnfErr;
    }
    AEDisposeDesc(&parameters);
    AEDisposeDesc(&event);
    AEDisposeDesc(&list);
    AEDisposeDesc(&target);
    return err;
}

void ToolboxLauncher::SendAppleEventToScannerApp(const ProcessSerialNumber& psn,
                                                 const GestaltStateRecord& record) {
    AEAddressDesc target;
    AppleEvent event;
    AEInitializeDesc(&target);
    AEInitializeDesc(&event);
    if (AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target) != noErr ||
        AECreateAppleEvent(kButtonEventClass, kButtonEvent, &target, kAutoGenerateReturnID,
                           kAnyTransactionID, &event) != noErr ||
        AEPutParamPtr(&event, keyDirectObject, typeSInt32, record.data(), Size(record.size())) !=
            noErr) {
        AEDisposeDesc(&event);
        AEDisposeDesc(&target);
        return; // building failures are silent
    }
    AppleEvent reply;
    AEInitializeDesc(&reply);
    // No reply is requested, so an error here concerns the sending alone. setup_.beep is tested
    // because calling an empty std::function throws.
    if (AESend(&event, &reply, kAENoReply, kAENormalPriority, kAEDefaultTimeout, nullptr,
               nullptr) != noErr &&
        setup_.beep)
        setup_.beep();
    AEDisposeDesc(&reply);
    AEDisposeDesc(&event);
    AEDisposeDesc(&target);
}

} // namespace fv::buttons
