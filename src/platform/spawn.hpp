// Private to the platform layer: the one place that starts child processes and pumps their pipes,
// shared by the tool launcher and the child-process runner. Every descriptor opened here is
// close-on-exec, so a child started by another thread never holds one of our pipe ends open.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstddef>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"

namespace platform::detail {

// How one standard stream of the child is connected: `descriptor` makes it a copy of a descriptor
// the caller gives.
enum class ChildStream { inherit, discard, pipe, descriptor };

// Whether the child stays in our process group or leads a new one, which can then be signalled
// as a whole (the child and whatever it started).
enum class ProcessGroup { ours, own };

// The parent's ends of the pipes that were asked for; -1 where the stream is not piped.
struct SpawnedChild {
  pid_t pid = -1;
  int input = -1;   // write end of the child's standard input
  int output = -1;  // read end of its standard output
  int error = -1;   // read end of its standard error
};

// posix_spawn of the executable with the argument vector (argv[0] is the executable), the
// inherited environment and working directory, an empty signal mask and SIGPIPE at its default.
// A discarded stream is /dev/null; standard output as ChildStream::descriptor is a copy of
// `outputDescriptor`. With ProcessGroup::own the child's process group id is its pid. The child
// counts as unreaped (endUnreapedChildren) until waitRetrying reaps it. Fails naming the call and
// the executable: "posix_spawn(/usr/bin/eslogger): No such file or directory".
Result<SpawnedChild> spawnChild(const std::string& executable,
                                const std::vector<std::string>& arguments, ChildStream input,
                                ChildStream output, ChildStream error,
                                ProcessGroup group = ProcessGroup::ours, int outputDescriptor = -1);

enum class StreamId { output, error };

// Receives every read that returned bytes, in the order of the reads.
using ChunkSink = std::function<void(StreamId stream, std::string_view chunk)>;

// Where a pump may stop before the streams end: once the child's standard output would pass
// `maxOutputBytes` (the read that would pass it is not delivered), or once `deadline` has passed.
struct PumpBounds {
  std::size_t maxOutputBytes = std::numeric_limits<std::size_t>::max();
  std::optional<std::chrono::steady_clock::time_point> deadline;
};

enum class PumpEnd { streamsEnded, outputBound, deadline };

// Writes `input` to the child's input pipe (then closes it) while reading its output and error
// pipes until each has reached its end or a bound is passed; closes every descriptor of `child`
// either way, so a bound passed never waits for an end of file that a descendant may withhold.
// A child that stops reading its input is not an error: the rest of the input is dropped.
PumpEnd pumpStreams(SpawnedChild& child, std::string_view input, const ChunkSink& sink,
                    const PumpBounds& bounds = {});

// Whether an unreaped child started by spawnChild has exited; asks without reaping it.
bool hasExited(pid_t pid);

// A descriptor that becomes readable once an unreaped child exits, or -1 when the system has none
// to give. Holding it keeps the pid from naming another process.
int openExitDescriptor(pid_t pid);

// Waits until a child has exited or the deadline has passed, true once it has: by the child's exit
// descriptor, which it closes, or without one (-1) by asking `exited` at short intervals. Never
// reaps.
bool awaitExit(int exitDescriptor, std::chrono::steady_clock::time_point deadline,
               const std::function<bool()>& exited);

// waitpid of one child started by spawnChild, retried on EINTR. Every reap of such a child goes
// through here, so that a child still counted as unreaped is never a pid that names another
// process by now.
pid_t waitRetrying(pid_t pid, int* status, int options);

// The exit status, or 128 + the signal number for a child ended by a signal.
int exitStatus(int waitStatus);

void closeQuietly(int fd);

}  // namespace platform::detail
