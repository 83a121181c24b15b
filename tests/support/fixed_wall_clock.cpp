// Preloaded (LD_PRELOAD) into the whole runs of tests that need runs to start in a millisecond of
// their choosing: while DH_FIXED_WALL_CLOCK_MS holds a number, the wall clock (CLOCK_REALTIME)
// reads that many milliseconds since 1970 and stands still. Every other clock, and the wall clock
// without the variable, are the system's. It goes into every process a run starts, so it is built
// without the sanitizers and calls nothing that could call it back.
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) {
  const char* fixed = clock == CLOCK_REALTIME ? getenv("DH_FIXED_WALL_CLOCK_MS") : nullptr;
  if (fixed != nullptr && *fixed != '\0') {
    const long long milliseconds = strtoll(fixed, nullptr, 10);
    time->tv_sec = static_cast<time_t>(milliseconds / 1000);
    time->tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
    return 0;
  }
  return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
}
