// What the benchmarks measure besides time: the process's memory and CPU time.
#pragma once

namespace fv::bench {

// A field of /proc/self/status in KiB ("VmRSS:", "VmHWM:"), or -1.
long StatusKiB(const char* field);
// Forgets the process's resident high-water mark, so that the next peak is the next run's;
// free heap pages go back first, so that a run cannot hide its growth in them.
void ResetPeak();
// The process's CPU seconds so far, every thread, user and system.
double ProcessCpuSeconds();
// Another process's CPU seconds so far (user and system, every thread), or 0 when it cannot
// be read.
double ProcessCpuSeconds(int pid);
// The times a thread of the process has gone to sleep so far (voluntary context switches,
// every thread): each hand-off of the cooperative threads' turn puts one thread to sleep, as
// does every wait for the device.
long ProcessSleeps();

} // namespace fv::bench
