// A dbus-daemon of the test's own, with a configuration that lets every client own any name and
// send anywhere; killed with the object. Its address is empty when it did not start.
#pragma once

#include <chrono>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>
#include <csignal>
#include <fstream>
#include <spawn.h>
#include <string>
#include <sys/wait.h>

extern char** environ;

namespace fv::test {

class PrivateBus {
public:
    explicit PrivateBus(const std::string& dir) {
        const std::string socket = dir + "/bus";
        const std::string config = dir + "/bus.conf";
        std::ofstream(config)
            << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\""
               " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
               "<busconfig><type>session</type><listen>unix:path="
            << socket
            << "</listen><auth>EXTERNAL</auth><policy context=\"default\">"
               "<allow send_destination=\"*\" eavesdrop=\"true\"/><allow eavesdrop=\"true\"/>"
               "<allow own=\"*\"/></policy></busconfig>\n";
        std::string configArg = "--config-file=" + config;
        // The daemon prints its address once it accepts connections; its socket file appears
        // earlier (at bind, before listen), so a client that only waited for the file could
        // still be refused.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC) != 0)
            return;
        constexpr int kAddressFd = 3;
        std::string printArg = "--print-address=" + std::to_string(kAddressFd);
        char program[] = "dbus-daemon";
        char nofork[] = "--nofork";
        char* argv[] = {program, nofork, configArg.data(), printArg.data(), nullptr};
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], kAddressFd);
        const int spawned = posix_spawnp(&pid_, program, &actions, nullptr, argv, environ);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (spawned != 0) {
            pid_ = -1;
            close(ends[0]);
            return;
        }
        std::string printed;
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (printed.find('\n') == std::string::npos) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                until - std::chrono::steady_clock::now());
            pollfd readable{ends[0], POLLIN, 0};
            if (left.count() <= 0 || poll(&readable, 1, static_cast<int>(left.count())) <= 0)
                break;
            char buffer[256];
            const ssize_t n = read(ends[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            printed.append(buffer, static_cast<size_t>(n));
        }
        close(ends[0]);
        if (printed.find('\n') != std::string::npos)
            address_ = "unix:path=" + socket;
    }
    ~PrivateBus() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
    }
    PrivateBus(const PrivateBus&) = delete;
    PrivateBus& operator=(const PrivateBus&) = delete;
    const std::string& address() const { return address_; }

private:
    pid_t pid_ = -1;
    std::string address_;
};

} // namespace fv::test
