// Stand-in for the system's eslogger, for tests and the demo on hosts without it. Configured
// through environment variables (tools/README.md): the list that --list-events prints (once,
// without end, or once and then hanging on), a recording of JSON lines to play back for the
// requested event names, error text, exit status, write size, and a flood mode for load tests.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

// What --list-events prints by default: the event names of a macOS 14 machine.
constexpr const char* kDefaultEventNames[] = {
    "access",
    "authentication",
    "authorization_judgement",
    "authorization_petition",
    "btm_launch_item_add",
    "btm_launch_item_remove",
    "chdir",
    "chroot",
    "clone",
    "close",
    "copyfile",
    "create",
    "cs_invalidated",
    "deleteextattr",
    "dup",
    "exchangedata",
    "exec",
    "exit",
    "fcntl",
    "file_provider_materialize",
    "file_provider_update",
    "fork",
    "fsgetpath",
    "get_task",
    "get_task_inspect",
    "get_task_name",
    "get_task_read",
    "getattrlist",
    "getextattr",
    "iokit_open",
    "kextload",
    "kextunload",
    "link",
    "listextattr",
    "login_login",
    "login_logout",
    "lookup",
    "lw_session_lock",
    "lw_session_login",
    "lw_session_logout",
    "lw_session_unlock",
    "mmap",
    "mount",
    "mprotect",
    "od_attribute_set",
    "od_attribute_value_add",
    "od_attribute_value_remove",
    "od_create_group",
    "od_create_user",
    "od_delete_group",
    "od_delete_user",
    "od_disable_user",
    "od_enable_user",
    "od_group_add",
    "od_group_remove",
    "od_group_set",
    "od_modify_password",
    "open",
    "openssh_login",
    "openssh_logout",
    "proc_check",
    "proc_suspend_resume",
    "profile_add",
    "profile_remove",
    "pty_close",
    "pty_grant",
    "readdir",
    "readlink",
    "remote_thread_create",
    "remount",
    "rename",
    "screensharing_attach",
    "screensharing_detach",
    "searchfs",
    "setacl",
    "setattrlist",
    "setegid",
    "seteuid",
    "setextattr",
    "setflags",
    "setgid",
    "setmode",
    "setowner",
    "setregid",
    "setreuid",
    "settime",
    "setuid",
    "signal",
    "stat",
    "su",
    "sudo",
    "trace",
    "truncate",
    "uipc_bind",
    "uipc_connect",
    "unlink",
    "unmount",
    "utimes",
    "write",
    "xp_malware_detected",
    "xp_malware_remediated",
    "xpc_connect",
};

std::optional<std::string> variable(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || *value == '\0') return std::nullopt;
  return std::string(value);
}

long number(const char* name, long fallback) {
  std::optional<std::string> text = variable(name);
  if (!text) return fallback;
  long value = fallback;
  std::from_chars(text->data(), text->data() + text->size(), value);
  return value;
}

std::string readFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::fprintf(stderr, "eslogger stand-in: cannot read %s\n", path.c_str());
    std::exit(70);
  }
  std::ostringstream content;
  content << file.rdbuf();
  return content.str();
}

void writeAll(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      std::exit(74);
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

// Writes the bytes in pieces of `size` bytes, cutting lines (and characters) wherever a piece
// ends, as a full output buffer would.
void writeInPieces(std::string_view bytes, std::size_t size) {
  while (!bytes.empty()) {
    std::size_t piece = std::min(size, bytes.size());
    writeAll(STDOUT_FILENO, bytes.substr(0, piece));
    bytes.remove_prefix(piece);
  }
}

void skipBlanks(std::string_view line, std::size_t& at) {
  while (at < line.size() && (line[at] == ' ' || line[at] == '\t')) ++at;
}

// The key of the line's event object ("exec" in "event":{"exec":{...}}), if the line has one.
std::optional<std::string_view> eventName(std::string_view line) {
  constexpr std::string_view kKey = "\"event\"";
  for (std::size_t found = line.find(kKey); found != std::string_view::npos;
       found = line.find(kKey, found + 1)) {
    std::size_t at = found + kKey.size();
    skipBlanks(line, at);
    if (at >= line.size() || line[at] != ':') continue;
    ++at;
    skipBlanks(line, at);
    if (at >= line.size() || line[at] != '{') continue;
    ++at;
    skipBlanks(line, at);
    if (at >= line.size() || line[at] != '"') continue;
    std::size_t end = line.find('"', at + 1);
    if (end == std::string_view::npos) return std::nullopt;
    return line.substr(at + 1, end - at - 1);
  }
  return std::nullopt;
}

// The recorded lines to play back, each with its line feed: those whose event is one of the
// requested names, and those without a recognisable event object (so recordings may hold broken
// lines on purpose).
std::vector<std::string> selectLines(const std::string& recording,
                                     const std::set<std::string, std::less<>>& names) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < recording.size()) {
    std::size_t end = recording.find('\n', start);
    std::size_t next = end == std::string::npos ? recording.size() : end + 1;
    std::string_view line(recording.data() + start, next - start);
    std::optional<std::string_view> name = eventName(line);
    if (!name || names.count(*name) > 0) {
      lines.emplace_back(line);
      if (lines.back().back() != '\n') lines.back() += '\n';
    }
    start = next;
  }
  return lines;
}

// A line split around the digits of its global_seq_num, so that flooding can renumber it.
struct Template {
  std::string before;
  std::string after;
  bool numbered = false;
};

Template makeTemplate(const std::string& line) {
  constexpr std::string_view kKey = "\"global_seq_num\"";
  std::size_t found = line.find(kKey);
  if (found != std::string::npos) {
    std::size_t at = found + kKey.size();
    skipBlanks(line, at);
    if (at < line.size() && line[at] == ':') {
      ++at;
      skipBlanks(line, at);
      std::size_t digits = at;
      while (digits < line.size() && line[digits] >= '0' && line[digits] <= '9') ++digits;
      if (digits > at) return {line.substr(0, at), line.substr(digits), true};
    }
  }
  return {line, "", false};
}

// Writes whole lines with SIGTERM held back, so that the SIGTERM that ends a flood takes effect
// between two lines, as for a tool that ends its output cleanly, never in the middle of one.
void writeLines(const std::string& buffer) {
  sigset_t term;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  ::sigprocmask(SIG_BLOCK, &term, nullptr);
  writeAll(STDOUT_FILENO, buffer);
  ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
}

// Writes the lines over and over, as fast as the pipe takes them, with global_seq_num counting
// up from 1 across the repeats; stops after `count` lines when count >= 0.
void flood(const std::vector<std::string>& lines, long count) {
  if (lines.empty()) return;
  std::vector<Template> templates;
  for (const std::string& line : lines) templates.push_back(makeTemplate(line));
  std::string buffer;
  constexpr std::size_t kBufferSize = 1 << 20;
  buffer.reserve(kBufferSize + 65536);
  unsigned long long sequence = 1;
  for (long written = 0; count < 0 || written < count; ++written) {
    const Template& line = templates[static_cast<std::size_t>(written) % templates.size()];
    buffer += line.before;
    if (line.numbered) {
      char digits[24];
      auto [end, error] = std::to_chars(digits, digits + sizeof digits, sequence);
      buffer.append(digits, end);
      buffer += line.after;
    }
    ++sequence;
    if (buffer.size() >= kBufferSize) {
      writeLines(buffer);
      buffer.clear();
    }
  }
  writeLines(buffer);
}

// Ends as asked with ESLOGGER_STANDIN_EXIT, else runs until a signal (SIGTERM) ends it.
[[noreturn]] void finish(std::optional<long> exitStatus) {
  if (exitStatus) std::exit(static_cast<int>(*exitStatus));
  for (;;) ::pause();
}

// The recordings to play, in order: one path, or several separated by ':'.
std::vector<std::string> splitPaths(const std::string& paths) {
  std::vector<std::string> split;
  std::size_t start = 0;
  for (std::size_t end; (end = paths.find(':', start)) != std::string::npos; start = end + 1) {
    if (end > start) split.push_back(paths.substr(start, end - start));
  }
  if (start < paths.size()) split.push_back(paths.substr(start));
  return split;
}

// Appends the arguments, as one line, to the file that the variable names, if it names one.
void recordCall(int argc, char** argv, const char* fileVariable) {
  std::optional<std::string> path = variable(fileVariable);
  if (!path) return;
  std::string line;
  for (int i = 1; i < argc; ++i) {
    if (i > 1) line += ' ';
    line += argv[i];
  }
  line += '\n';
  int fd = ::open(path->c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) return;
  writeAll(fd, line);
  ::close(fd);
}

// Starts a helper process that holds the standard streams open and runs until a signal ends
// it, and appends our pid and the helper's, one per line, to the file at `path`, so that a test
// can tell whether anything we started outlives us.
void startHelper(const std::string& path) {
  const pid_t helper = ::fork();
  if (helper < 0) std::exit(71);
  if (helper == 0) {
    for (;;) ::pause();
  }
  const std::string pids = std::to_string(::getpid()) + "\n" + std::to_string(helper) + "\n";
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) std::exit(73);
  writeAll(fd, pids);
  ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
  // A playback is written whole: a SIGTERM that comes while it is written ends the tool once it
  // is, so that a test gets all of the recording however late the tool got to run. A flood stays
  // open to SIGTERM, which is what ends it, between two lines.
  sigset_t term;
  ::sigemptyset(&term);
  ::sigaddset(&term, SIGTERM);
  const bool playback = !variable("ESLOGGER_STANDIN_FLOOD");
  if (playback) ::sigprocmask(SIG_BLOCK, &term, nullptr);
  recordCall(argc, argv, "ESLOGGER_STANDIN_CALLS");
  std::optional<long> exitStatus;
  if (variable("ESLOGGER_STANDIN_EXIT")) exitStatus = number("ESLOGGER_STANDIN_EXIT", 1);
  std::optional<std::string> errorText = variable("ESLOGGER_STANDIN_STDERR");

  if (argc < 2) {
    writeAll(STDERR_FILENO, "usage: eslogger --list-events | eslogger <event>...\n");
    return 64;
  }
  if (errorText) writeAll(STDERR_FILENO, *errorText);

  if (argc == 2 && std::strcmp(argv[1], "--list-events") == 0) {
    // The list is no playback: a list that hangs on, and its helper, end by SIGTERM as well.
    ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
    std::string list;
    if (std::optional<std::string> path = variable("ESLOGGER_STANDIN_LIST")) {
      list = readFile(*path);
    } else {
      for (const char* name : kDefaultEventNames) (list += name) += '\n';
    }
    if (std::optional<std::string> path = variable("ESLOGGER_STANDIN_LIST_HELPER")) {
      startHelper(*path);
    }
    if (variable("ESLOGGER_STANDIN_LIST_ENDLESS")) {
      // Ended only by a signal, the SIGPIPE of a reader that has gone among them.
      for (;;) writeAll(STDOUT_FILENO, list);
    }
    writeAll(STDOUT_FILENO, list);
    if (variable("ESLOGGER_STANDIN_LIST_HANG")) finish(std::nullopt);
    return static_cast<int>(exitStatus.value_or(0));
  }

  // A tool that hangs on: only SIGKILL ends it.
  if (variable("ESLOGGER_STANDIN_IGNORE_TERM")) std::signal(SIGTERM, SIG_IGN);

  std::set<std::string, std::less<>> names(argv + 1, argv + argc);
  std::vector<std::string> lines;
  if (std::optional<std::string> paths = variable("ESLOGGER_STANDIN_RECORDING")) {
    for (const std::string& path : splitPaths(*paths)) {
      std::vector<std::string> selected = selectLines(readFile(path), names);
      lines.insert(lines.end(), selected.begin(), selected.end());
    }
  }
  if (variable("ESLOGGER_STANDIN_FLOOD")) {
    flood(lines, number("ESLOGGER_STANDIN_COUNT", -1));
  } else {
    std::string all;
    for (const std::string& line : lines) all += line;
    writeInPieces(all,
                  static_cast<std::size_t>(std::max(1L, number("ESLOGGER_STANDIN_CHUNK", 4096))));
  }
  recordCall(argc, argv, "ESLOGGER_STANDIN_DONE");
  if (playback) ::sigprocmask(SIG_UNBLOCK, &term, nullptr);
  finish(exitStatus);
}
