// Preloaded (LD_PRELOAD) into the whole runs of tests that choose what the runs' wall clock
// (CLOCK_REALTIME) reads: while DH_FIXED_WALL_CLOCK_MS holds a number, that many milliseconds
// since 1970, standing still; while DH_HELD_WALL_CLOCK names a file that holds a number, that many
// milliseconds since 1970, standing still until the test empties the file and so lets the clock go
// on as the system's (or ten minutes have passed). Every other clock, and the wall clock without
// either, are the system's. It goes into every process a run starts, so it is built without the
// sanitizers and calls nothing that could call it back.
#include <fcntl.h>
#include <stdlib.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {

constexpr long long kLongestHoldSeconds = 600;

void setMilliseconds(struct timespec* time, long long milliseconds) {
  time->tv_sec = static_cast<time_t>(milliseconds / 1000);
  time->tv_nsec = static_cast<long>(milliseconds % 1000) * 1000000L;
}

// The number the file begins with, or -1 when it holds none (or cannot be read). The test replaces
// the file whole (a rename), so a read never meets half a number.
long long heldMilliseconds(const char* path) {
  const long fd = syscall(SYS_openat, AT_FDCWD, path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return -1;
  char text[32];
  const long count = syscall(SYS_read, fd, text, sizeof text);
  syscall(SYS_close, fd);
  long long milliseconds = -1;
  for (long i = 0; i < count && text[i] >= '0' && text[i] <= '9'; ++i) {
    milliseconds = (milliseconds < 0 ? 0 : milliseconds * 10) + (text[i] - '0');
  }
  return milliseconds;
}

}  // namespace

extern "C" int clock_gettime(clockid_t clock, struct timespec* time) {
  if (clock == CLOCK_REALTIME) {
    const char* fixed = getenv("DH_FIXED_WALL_CLOCK_MS");
    if (fixed != nullptr && *fixed != '\0') {
      setMilliseconds(time, strtoll(fixed, nullptr, 10));
      return 0;
    }
    const char* held = getenv("DH_HELD_WALL_CLOCK");
    if (held != nullptr && *held != '\0') {
      const long long milliseconds = heldMilliseconds(held);
      struct timespec now {};
      syscall(SYS_clock_gettime, CLOCK_REALTIME, &now);
      // A clock held for longer than any test holds it was left by a test that died: the run it
      // holds must not observe for ever.
      if (milliseconds >= 0 && now.tv_sec - milliseconds / 1000 < kLongestHoldSeconds) {
        setMilliseconds(time, milliseconds);
        return 0;
      }
    }
  }
  return static_cast<int>(syscall(SYS_clock_gettime, clock, time));
}
