/*
 * Asks the kernel what a process has cost: memory from /proc/self, CPU time from the process
 * clocks, sleeps from getrusage. No reading is kept here, so a caller measures a span by
 * subtracting two of them. The memory peak works differently: ResetPeak goes before the span and
 * StatusKiB("VmHWM:") after it.
 */
#include "Measure.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

namespace fv::bench {

long StatusKiB(const char* field) {
    std::ifstream status("/proc/self/status");
    std::string line;
    const size_t n = std::strlen(field);
    // The field is matched as a prefix, so it must carry its colon; atol stops by itself before
    // the unit.
    while (std::getline(status, line))
        if (line.compare(0, n, field) == 0)
            return std::atol(line.c_str() + n + 1);
    return -1;
}

void ResetPeak() {
    malloc_trim(0);
    // The temporary stream writes out and closes at the end of this statement, so the reset is
    // done on return.
    std::ofstream("/proc/self/clear_refs") << "5";
}

double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

double ProcessCpuSeconds(int pid) {
    // The kernel's own clock of the process, to the nanosecond; /proc counts in ticks.
    clockid_t clock{};
    timespec t{};
    if (clock_getcpuclockid(pid, &clock) == 0 && clock_gettime(clock, &t) == 0)
        return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    std::getline(stat, text);
    // The command name may hold spaces and parentheses: the fields follow the last ')'.
    const size_t close = text.rfind(')');
    if (close == std::string::npos)
        return 0;
    // Skipping ") " leaves the state, field 3 of the line, as the first word read, hence the count
    // from 3.
    std::istringstream fields(text.substr(close + 2));
    std::string field;
    unsigned long user = 0, system = 0;
    for (int i = 3; i <= 15 && fields >> field; ++i) {
        if (i == 14)
            user = std::stoul(field);
        if (i == 15)
            system = std::stoul(field);
    }
    // Fields 14 and 15 are in clock ticks: 150 + 50 at 100 a second make 2.0 s.
    return double(user + system) / double(sysconf(_SC_CLK_TCK));
}

long ProcessSleeps() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_nvcsw;
}

} // namespace fv::bench
