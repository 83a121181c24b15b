// CPU time of the benchmark process, for figures that hold on a loaded machine.
#pragma once

#include <sys/resource.h>

namespace dh_bench {

// CPU time of this process, every thread of it (the runner's and the delivery queue's included),
// but not of its children. Under a loaded machine the wall-clock rates drift with the load; the
// CPU spent per line says what the path itself costs.
inline double processCpuSeconds() {
  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

}  // namespace dh_bench
