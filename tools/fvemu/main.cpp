// fvemu: the emulated scanner as a daemon of the user's, so that several programs (the data
// source in a host, the button monitor) share one scanner as they would a real one. Without
// arguments it serves until told to quit; with a command it asks the running daemon.
#include "EmulatorServer.h"

#include "usb/EmulatorDaemon.h"
#include "usb/ScannerTransport.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

using fv::usb::daemon::Connection;
using fv::usb::daemon::Fault;
using fv::usb::daemon::Op;
using fv::usb::daemon::Packer;

// Serve sets this before it installs the signal handlers and clears it once Run has returned, so
// OnSignal finds either a live server or null.
fv::fvemu::EmulatorServer* gServer = nullptr;

// Only asks the server to stop. The shutdown itself goes on in Serve, once Run returns there.
void OnSignal(int) {
    if (gServer)
        gServer->Stop();
}

// Returns the usage exit code, so a caller can print the text and leave with one "return Usage()".
// For --help, main drops that value and exits with 0.
int Usage() {
    std::fputs("usage: fvemu                      serve the emulated scanner until told to quit\n"
               "       fvemu press BUTTONS [MS]   press buttons 1-4 (e.g. 1, 13), held MS ms\n"
               "       fvemu release              let every button go\n"
               "       fvemu plug | unplug        plug the scanner in or pull it out\n"
               "       fvemu fault NAME on|off    carriage-locked, data-never-comes,\n"
               "                                  motor-never-stops, no-film-adapter\n"
               "       fvemu state                show the scanner's state\n"
               "       fvemu quit                 end the daemon\n",
               stderr);
    return 2;
}

// Runs the daemon in the foreground and gives the process's exit code: 1 with a message when the
// server cannot start, 0 after an orderly stop.
int Serve() {
    std::string error;
    std::unique_ptr<fv::fvemu::EmulatorServer> server = fv::fvemu::EmulatorServer::Start(error);
    if (!server) {
        std::fprintf(stderr, "fvemu: %s\n", error.c_str());
        return 1;
    }
    gServer = server.get();
    // The zeroed structure leaves SA_RESTART off, so a system call that SIGTERM or SIGINT
    // interrupts is not silently resumed.
    struct sigaction action {};
    action.sa_handler = OnSignal;
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    // Writing to a client that has gone away must fail with EPIPE; by default SIGPIPE would end
    // the daemon and cut off the other clients.
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("fvemu: serving %s\n", server->path().c_str());
    // Into a pipe or file stdout is fully buffered, and Run blocks, so without the flush a program
    // waiting for this line would not see it until the daemon ends.
    std::fflush(stdout);
    server->Run();
    // The handlers stay installed after this, so the pointer has to go before the server is
    // destroyed at the return.
    gServer = nullptr;
    return 0;
}

// Turns button digits into a mask, button 1 in bit 0 up to button 4 in bit 3: "13" gives 1 | 4 =
// 5. A repeated digit changes nothing; another character, or an empty text, gives no value.
std::optional<uint8_t> Buttons(std::string_view text) {
    uint8_t buttons = 0;
    for (char c : text) {
        if (c < '1' || c > '4')
            return std::nullopt;
        buttons |= uint8_t(1u << (c - '1'));
    }
    if (buttons == 0)
        return std::nullopt;
    return buttons;
}

// The names match exactly, case included, and are the ones Usage lists; a new fault needs its line
// in both.
std::optional<Fault> FaultNamed(std::string_view name) {
    if (name == "carriage-locked")
        return Fault::kCarriageLocked;
    if (name == "data-never-comes")
        return Fault::kDataNeverComes;
    if (name == "motor-never-stops")
        return Fault::kMotorNeverStops;
    if (name == "no-film-adapter")
        return Fault::kFilmAdapterAbsent;
    return std::nullopt;
}

// Checks the whole command and builds its request before it connects, so a mistyped command gets
// the usage text (2) whether or not a daemon runs. A missing daemon or a refused request gives 1.
int Ask(int argc, char** argv) {
    const std::string_view command = argv[1];
    Op op{};
    std::vector<uint8_t> payload;
    if (command == "press" && (argc == 3 || argc == 4)) {
        const std::optional<uint8_t> buttons = Buttons(argv[2]);
        char* end = nullptr;
        const unsigned long millis = argc == 4 ? std::strtoul(argv[3], &end, 10) : 200;
        // Zero is refused, and so is more than ten minutes. The upper bound also catches what
        // strtoul makes of odd input: an overflow gives ULONG_MAX and "-5" wraps to a huge number.
        // The test of *end rejects trailing text such as "200ms".
        if (!buttons || (argc == 4 && (*end != 0 || millis == 0 || millis > 600000)))
            return Usage();
        op = Op::kPress;
        // The button mask comes first, then the hold time in microseconds: the default of 200 ms
        // is sent as 200000.
        payload = Packer().U8(*buttons).U64(uint64_t(millis) * 1000).bytes;
    } else if (command == "release" && argc == 2) {
        // A release is a press of no buttons with no hold time, so it needs no operation of its
        // own.
        op = Op::kPress;
        payload = Packer().U8(0).U64(0).bytes;
    } else if (command == "plug" && argc == 2) {
        op = Op::kPlug;
    } else if (command == "unplug" && argc == 2) {
        op = Op::kUnplug;
    } else if (command == "state" && argc == 2) {
        op = Op::kState;
    } else if (command == "quit" && argc == 2) {
        op = Op::kQuit;
    } else if (command == "fault" && argc == 4) {
        const std::optional<Fault> fault = FaultNamed(argv[2]);
        const std::string_view on = argv[3];
        if (!fault || (on != "on" && on != "off"))
            return Usage();
        op = Op::kFault;
        payload = Packer().U8(uint8_t(*fault)).U8(on == "on").bytes;
    } else {
        return Usage();
    }
    // Any build's daemon can be told to quit, so that a daemon of another build can be ended.
    std::string refusal;
    std::unique_ptr<Connection> connection = Connection::Open(
        &refusal, op == Op::kQuit ? Connection::Version::kAny : Connection::Version::kSame);
    if (!connection) {
        std::fprintf(stderr, "fvemu: %s\n",
                     refusal.empty() ? "no emulator daemon of this user is running"
                                     : refusal.c_str());
        return 1;
    }
    const fv::usb::daemon::Reply reply = connection->Call(op, payload);
    if (reply.status != fv::usb::kTransportOK) {
        std::fprintf(stderr, "fvemu: the daemon refused the request (status %d)\n",
                     int(reply.status));
        return 1;
    }
    if (op == Op::kState) {
        const auto state = fv::usb::daemon::DecodeState(reply.payload);
        if (!state)
            return 1;
        std::printf("plugged %s, plugged in %u times, claimed %s", state->plugged ? "yes" : "no",
                    unsigned(state->plugCount), state->claimed ? "yes" : "no");
        if (state->claimed)
            std::printf(" by process %d", int(state->claimerPid));
        std::printf("\n");
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 1)
        return Serve();
    // Without arguments argv[1] is null, so the test of argc above has to come first.
    if (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0) {
        Usage();
        return 0;
    }
    return Ask(argc, argv);
}
