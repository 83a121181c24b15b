// How fast the event model reads and writes eslogger's lines, beside the raw simdjson parse of the
// same lines, all measured in one run so that the ratios hold.
//
// Three corpora:
// - field_order, alphabetical: realistic ESProcess objects alone (framework and application paths,
//   signing and team ids, cdhashes, nanosecond times, audit tokens, a terminal for some), about
//   1.5 KB of compact JSON each, with the keys in field order or in alphabetical order.
// - messages: whole messages as eslogger prints them (keys sorted, "/" written as "\/", absent
//   optional values as null), 1 to 4 KB each, in a mix of kinds like that of a busy machine:
//   mostly opens, closes, stats, lookups and writes, some execs, forks, exits, renames and
//   creates, and a few rarer kinds.
//
// Typed reading reads every line into one reused value, as the driver does (decodeInto);
// TypedDecode builds a fresh value per line (decode) for comparison; Write writes values read
// beforehand, so that the writer's share shows on its own.
//
// --fixed_iterations=N runs every benchmark exactly N times over its corpus, for instruction counts
// under callgrind (with --toggle-collect on the benchmark functions; the corpora are made before
// any benchmark runs).
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "ratio_reporter.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"
#include "tidewatch/model/process_records.hpp"

namespace {

constexpr int kObjects = 2000;

// How a corpus writes its JSON: key order, the escaping of "/", and whether an absent optional
// value is written as null (as eslogger does) or left out.
struct Style {
  bool alphabetical = false;
  bool escapedSlashes = false;
  bool nulls = false;
};

// A JSON object under construction whose members can be put in another order before it is closed.
class Object {
 public:
  Object& add(const std::string& key, std::string json) {
    members_.emplace_back(key, std::move(json));
    return *this;
  }
  Object& add(const std::string& key, std::int64_t value) {
    return add(key, std::to_string(value));
  }
  std::string json(const Style& style) const {
    auto members = members_;
    if (style.alphabetical) std::sort(members.begin(), members.end());
    std::string out = "{";
    for (const auto& [key, value] : members) {
      if (out.size() > 1) out += ',';
      out += "\"" + key + "\":" + value;
    }
    return out + "}";
  }

 private:
  std::vector<std::pair<std::string, std::string>> members_;
};

class Corpus {
 public:
  Corpus(unsigned seed, Style style) : random_(seed), style_(style) {}

  // A process; programs started by exec mostly run without a terminal.
  std::string process(int ttyPercent = 70) {
    const std::int64_t pid = number(100, 99999);
    Object o;
    o.add("audit_token", token(pid))
        .add("ppid", number(1, 5000))
        .add("original_ppid", number(1, 5000))
        .add("group_id", pid)
        .add("session_id", number(100000, 100050))
        .add("codesigning_flags", pick<std::int64_t>({570522385, 570506001, 0x22000001, 0}))
        .add("is_platform_binary", chance(50) ? "true" : "false")
        .add("is_es_client", chance(3) ? "true" : "false")
        .add("cdhash", text(hex(40)));
    optional(o, "signing_id", chance(90), [&] { return text(signingId()); });
    optional(o, "team_id", chance(60), [&] { return text(chance(50) ? "" : upper(10)); });
    o.add("executable", file(executablePath()));
    optional(o, "tty", chance(ttyPercent),
             [&] { return file("/dev/ttys00" + std::to_string(number(0, 9))); });
    o.add("start_time", text(time()))
        .add("responsible_audit_token", token(pid))
        .add("parent_audit_token", token(number(1, 5000)));
    return o.json(style_);
  }

  // One whole message of a kind drawn from the mix.
  std::string message() {
    struct Kind {
      const char* name;
      int weight;
      std::string (Corpus::*payload)();
    };
    static const Kind kKinds[] = {
        {"open", 18, &Corpus::open},
        {"close", 16, &Corpus::close},
        {"stat", 12, &Corpus::stat},
        {"lookup", 10, &Corpus::lookup},
        {"write", 8, &Corpus::write},
        {"exec", 5, &Corpus::exec},
        {"fork", 5, &Corpus::fork},
        {"exit", 5, &Corpus::exit},
        {"rename", 4, &Corpus::rename},
        {"create", 5, &Corpus::create},
        {"signal", 2, &Corpus::signal},
        {"mmap", 2, &Corpus::mmap},
        {"setextattr", 2, &Corpus::setextattr},
        {"setmode", 1, &Corpus::setmode},
        {"get_task", 1, &Corpus::getTask},
        {"uipc_connect", 1, &Corpus::uipcConnect},
        {"utimes", 1, &Corpus::utimes},
        {"mprotect", 1, &Corpus::mprotect},
    };
    int total = 0;
    for (const Kind& kind : kKinds) total += kind.weight;
    int draw = static_cast<int>(number(1, total));
    const Kind* kind = kKinds;
    while (draw > kind->weight) draw -= (kind++)->weight;

    // Lines of 1 to 4 KB: a draw of this kind that comes out longer (an exec with a long
    // environment, say) is drawn again.
    std::string line;
    do {
      line = envelope(kind->name, (this->*kind->payload)());
    } while (line.size() < 1024 || line.size() > 4096);
    return line;
  }

 private:
  std::string envelope(const char* name, const std::string& payload) {
    const auto key = tidewatch::ESEvent::CodingKeys::fromStringValue(name);
    seq_ += number(1, 3);
    mach_ += number(1000, 9000000);
    Object o;
    o.add("action", Object()
                        .add("result", Object()
                                           .add("result", Object().add("auth", 0).json(style_))
                                           .add("result_type", 0)
                                           .json(style_))
                        .json(style_))
        .add("action_type", 1)
        .add("event", Object().add(name, payload).json(style_))
        .add("event_type", tidewatch::toInteger(key->eventType()))
        .add("global_seq_num", seq_)
        .add("mach_time", mach_)
        .add("process", actingProcess())
        .add("schema_version", 1)
        .add("seq_num", seq_ / 3)
        .add("thread", Object().add("thread_id", number(1000000, 1999999)).json(style_))
        .add("time", text(time()))
        .add("version", 7);
    return o.json(style_);
  }

  // Payloads, with the keys eslogger prints.
  std::string open() {
    return Object()
        .add("fflag", pick<std::int64_t>({1, 2, 3, 0x601, 0x1000001}))
        .add("file", anyFile())
        .json(style_);
  }
  std::string close() {
    Object o;
    o.add("modified", chance(30) ? "true" : "false").add("target", anyFile());
    optional(o, "was_mapped_writable", chance(80), [&] { return chance(5) ? "true" : "false"; });
    return o.json(style_);
  }
  std::string stat() { return Object().add("target", anyFile()).json(style_); }
  std::string write() { return Object().add("target", anyFile()).json(style_); }
  std::string lookup() {
    return Object()
        .add("relative_target", text(pick<std::string>({"Info.plist", "..", "en.lproj",
                                                        "Contents/Resources/Assets.car",
                                                        "com.apple.LaunchServices-5001.csstore"})))
        .add("source_dir", file(directoryPath()))
        .json(style_);
  }
  std::string exec() {
    std::string args = "[";
    const std::int64_t argc = number(1, 6);
    for (std::int64_t i = 0; i < argc; ++i) {
      if (i > 0) args += ',';
      args += text(pick<std::string>({"/usr/bin/xcrun", "-f", "--show-sdk-path", "-c",
                                      "echo \\\"done\\\"", "/tmp/sample/Sample Runner", "-v",
                                      "--type=renderer", "--lang=en-US", "/bin/sh"}));
    }
    args += "]";
    std::string env = "[";
    const char* variables[] = {"PATH=/usr/bin:/bin:/usr/sbin:/sbin",
                               "HOME=/Users/alice",
                               "SHELL=/bin/zsh",
                               "TMPDIR=/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/",
                               "USER=alice",
                               "LANG=en_US.UTF-8",
                               "XPC_FLAGS=0x0",
                               "__CF_USER_TEXT_ENCODING=0x1F5:0x0:0x0",
                               "LOGNAME=alice"};
    const std::int64_t envc = number(0, 6);
    for (std::int64_t i = 0; i < envc; ++i) {
      if (i > 0) env += ',';
      env += text(variables[i]);
    }
    env += "]";
    std::string fds = "[";
    const std::int64_t fdc = number(3, 5);
    for (std::int64_t i = 0; i < fdc; ++i) {
      if (i > 0) fds += ',';
      Object fd;
      const std::int64_t type = i < 3 ? 1 : pick<std::int64_t>({1, 2, 6});
      fd.add("fd", i).add("fdtype", type);
      if (type == 6) fd.add("pipe", Object().add("pipe_id", number(1, 9999999)).json(style_));
      fds += fd.json(style_);
    }
    fds += "]";
    Object o;
    o.add("args", args)
        .add("cwd", file(directoryPath()))
        .add("dyld_exec_path", text(executablePath()))
        .add("env", env)
        .add("fds", fds)
        .add("image_cpusubtype", pick<std::int64_t>({-2147483646, 2}))
        .add("image_cputype", 16777228)
        .add("last_fd", fdc - 1);
    optional(o, "script", chance(5), [&] { return file("/tmp/sample/run.sh"); });
    o.add("target", process(20));
    return o.json(style_);
  }
  std::string fork() { return Object().add("child", process()).json(style_); }
  std::string exit() {
    return Object().add("stat", pick<std::int64_t>({0, 0, 0, 256, 9, 15})).json(style_);
  }
  std::string rename() {
    const Destination to = destination(30, "." + hex(8) + ".tmp", std::nullopt);
    return Object()
        .add("destination", to.json)
        .add("destination_type", to.type)
        .add("source", anyFile())
        .json(style_);
  }
  std::string create() {
    const Destination to =
        destination(60, "cache-" + hex(6) + ".db", pick<std::int64_t>({420, 384, 493}));
    return Object().add("destination", to.json).add("destination_type", to.type).json(style_);
  }
  // Where a create or rename goes: an existing file (type 0) or a new name in a directory
  // (type 1), with a mode for a create.
  struct Destination {
    std::string json;
    std::int64_t type;
  };
  Destination destination(int existingPercent, const std::string& filename,
                          std::optional<std::int64_t> mode) {
    Object to;
    if (chance(existingPercent)) {
      to.add("existing_file", anyFile());
      if (style_.nulls) to.add("new_path", "null");
      return {to.json(style_), 0};
    }
    if (style_.nulls) to.add("existing_file", "null");
    Object newPath;
    newPath.add("dir", file(directoryPath())).add("filename", text(filename));
    if (mode) newPath.add("mode", *mode);
    to.add("new_path", newPath.json(style_));
    return {to.json(style_), 1};
  }
  std::string signal() {
    return Object()
        .add("sig", pick<std::int64_t>({15, 9, 2, 30}))
        .add("target", process())
        .json(style_);
  }
  std::string mmap() {
    return Object()
        .add("file_pos", pick<std::int64_t>({0, 16384, 1048576}))
        .add("flags", pick<std::int64_t>({2, 18, 4097}))
        .add("max_protection", 7)
        .add("protection", pick<std::int64_t>({1, 3, 5}))
        .add("source", anyFile())
        .json(style_);
  }
  std::string setextattr() {
    return Object()
        .add("extattr",
             text(pick<std::string>({"com.apple.quarantine", "com.apple.metadata:kMDItemWhereFroms",
                                     "com.apple.lastuseddate#PS"})))
        .add("target", anyFile())
        .json(style_);
  }
  std::string setmode() {
    return Object()
        .add("mode", pick<std::int64_t>({420, 493, 33261}))
        .add("target", anyFile())
        .json(style_);
  }
  std::string getTask() {
    return Object()
        .add("target", process())
        .add("type", pick<std::int64_t>({0, 1, 2}))
        .json(style_);
  }
  std::string uipcConnect() {
    return Object()
        .add("domain", 1)
        .add("file", file("/private/var/run/" + word() + ".socket"))
        .add("protocol", 0)
        .add("type", pick<std::int64_t>({1, 2}))
        .json(style_);
  }
  std::string utimes() {
    return Object()
        .add("atime", text(time()))
        .add("mtime", text(time()))
        .add("target", anyFile())
        .json(style_);
  }
  std::string mprotect() {
    return Object()
        .add("address", number(4294967296, 6000000000))
        .add("protection", pick<std::int64_t>({1, 3, 5}))
        .add("size", pick<std::int64_t>({16384, 65536, 1048576}))
        .json(style_);
  }

  // The acting process: busy machines show the same few dozen processes again and again.
  std::string actingProcess() {
    if (acting_.size() < 48) acting_.push_back(process());
    return acting_[static_cast<std::size_t>(
        number(0, static_cast<std::int64_t>(acting_.size()) - 1))];
  }

  // An optional member: its value, or null in eslogger's style, or nothing.
  template <class Value>
  void optional(Object& o, const std::string& key, bool present, Value value) {
    if (present) {
      o.add(key, value());
    } else if (style_.nulls) {
      o.add(key, "null");
    }
  }

  std::string text(const std::string& value) const {
    std::string out = "\"";
    for (char c : value) {
      if (c == '/' && style_.escapedSlashes) out += '\\';
      out += c;
    }
    return out + "\"";
  }

  std::int64_t number(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }
  bool chance(int percent) { return number(1, 100) <= percent; }
  template <class T>
  T pick(std::initializer_list<T> values) {
    return *(values.begin() + number(0, static_cast<std::int64_t>(values.size()) - 1));
  }
  std::string hex(int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += "0123456789abcdef"[number(0, 15)];
    return out;
  }
  std::string upper(int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[number(0, 33)];
    return out;
  }
  std::string word() {
    return pick<std::string>({"mdworker", "Safari", "launchd", "trustd", "cfprefsd", "WindowServer",
                              "Xcode", "zsh", "python3", "helper", "Spotlight", "CoreServices"});
  }
  std::string signingId() { return "com.apple." + word() + "_" + hex(4); }
  std::string executablePath() {
    switch (number(0, 3)) {
      case 0:
        return "/System/Library/Frameworks/CoreServices.framework/Versions/A/Frameworks/" + word() +
               ".framework/Versions/A/Support/" + word() + "_shared";
      case 1:
        return "/Applications/" + word() + ".app/Contents/Frameworks/" + word() +
               " Helper (Renderer).app/Contents/MacOS/" + word() + " Helper (Renderer)";
      case 2:
        return "/usr/libexec/" + word() + "d";
      default:
        return "/Users/alice/Library/Application Support/" + word() + "/bin/" + word() + "-" +
               hex(8);
    }
  }
  std::string directoryPath() {
    switch (number(0, 3)) {
      case 0:
        return "/private/var/folders/zz/zyxvpxvq6csfxvn_n0000000000000/T/" + word();
      case 1:
        return "/Users/alice/Library/Caches/com.apple." + word();
      case 2:
        return "/System/Library/PrivateFrameworks/" + word() + ".framework/Versions/A/Resources";
      default:
        return "/Applications/" + word() + ".app/Contents";
    }
  }
  // A file that an event is about.
  std::string anyFile() {
    switch (number(0, 5)) {
      case 0:
        return file("/dev/null");
      case 1:
        return file(executablePath());
      case 2:
        return file("/usr/lib/lib" + word() + ".dylib");
      default:
        return file(directoryPath() + "/" + word() + "-" + hex(6) + ".plist");
    }
  }
  std::string time() {
    char text[40];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:%02d.%09dZ",
                  static_cast<int>(number(1, 12)), static_cast<int>(number(1, 28)),
                  static_cast<int>(number(0, 23)), static_cast<int>(number(0, 59)),
                  static_cast<int>(number(0, 59)), static_cast<int>(number(0, 999999999)));
    return text;
  }
  std::string token(std::int64_t pid) {
    const std::int64_t uid = pick<std::int64_t>({0, 501, 502, 88, 240});
    return Object()
        .add("asid", number(100000, 100050))
        .add("pidversion", number(1, 99999))
        .add("ruid", uid)
        .add("euid", uid)
        .add("rgid", 20)
        .add("auid", uid)
        .add("egid", 20)
        .add("pid", pid)
        .json(style_);
  }
  std::string file(const std::string& path) {
    const std::string t = time();
    const std::string stat = Object()
                                 .add("st_blocks", number(0, 4096))
                                 .add("st_blksize", 4096)
                                 .add("st_rdev", number(0, 1) * 268435459)
                                 .add("st_dev", 16777232)
                                 .add("st_uid", pick<std::int64_t>({0, 501}))
                                 .add("st_gid", pick<std::int64_t>({0, 20, 80}))
                                 .add("st_ino", number(1000, 1152921500312130837))
                                 .add("st_birthtimespec", text(t))
                                 .add("st_flags", pick<std::int64_t>({0, 524288}))
                                 .add("st_nlink", number(1, 4))
                                 .add("st_mtimespec", text(t))
                                 .add("st_ctimespec", text(time()))
                                 .add("st_size", number(0, 90000000))
                                 .add("st_gen", 0)
                                 .add("st_mode", pick<std::int64_t>({33261, 33188, 8592}))
                                 .add("st_atimespec", text(time()))
                                 .json(style_);
    return Object()
        .add("path", text(path))
        .add("stat", stat)
        .add("path_truncated", "false")
        .json(style_);
  }

  std::mt19937_64 random_;
  Style style_;
  std::int64_t seq_ = 48213;
  std::int64_t mach_ = 94217321561;
  std::vector<std::string> acting_;
};

struct Lines {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
  std::string problem;  // why the corpus cannot be measured, if it cannot
};

const Lines& processes(bool alphabetical) {
  static std::map<bool, Lines> corpora;
  Lines& corpus = corpora[alphabetical];
  if (corpus.lines.empty()) {
    Corpus generator(20240301, Style{.alphabetical = alphabetical});
    for (int i = 0; i < kObjects; ++i) {
      corpus.lines.push_back(generator.process());
      corpus.bytes += corpus.lines.back().size();
    }
  }
  return corpus;
}

// Whole messages; every line must read as an ESMessage, else the corpus is not measured.
const Lines& messages() {
  static const Lines corpus = [] {
    Lines made;
    Corpus generator(20240302, Style{.alphabetical = true, .escapedSlashes = true, .nulls = true});
    tidewatch::JsonDecoder decoder;
    tidewatch::ESMessage message;
    for (int i = 0; i < kObjects; ++i) {
      std::string line = generator.message();
      if (made.problem.empty()) {
        if (auto failure = decoder.decodeInto(line, message)) {
          made.problem = "corpus line " + std::to_string(i) + " does not read: " + failure->text();
        } else if (line.size() < 1024 || line.size() > 4096) {
          made.problem =
              "corpus line " + std::to_string(i) + " has " + std::to_string(line.size()) + " bytes";
        }
      }
      made.bytes += line.size();
      made.lines.push_back(std::move(line));
    }
    return made;
  }();
  return corpus;
}

const Lines& corpusNamed(std::string_view name) {
  if (name == "messages") return messages();
  return processes(name == "alphabetical");
}

void count(benchmark::State& state, const Lines& corpus) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
  state.counters["bytes_per_line"] =
      static_cast<double>(corpus.bytes) / static_cast<double>(corpus.lines.size());
}

void RawParse(benchmark::State& state, const Lines& corpus) {
  if (!corpus.problem.empty()) return state.SkipWithError(corpus.problem.c_str());
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& line : corpus.lines) {
      simdjson::dom::element root;
      if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) {
        return state.SkipWithError("corpus line is not JSON");
      }
      benchmark::DoNotOptimize(root);
    }
  }
  count(state, corpus);
}

// Reads each line into one reused T and, with `write`, writes it back.
template <class T>
void Typed(benchmark::State& state, const Lines& corpus, bool write) {
  if (!corpus.problem.empty()) return state.SkipWithError(corpus.problem.c_str());
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  T value{};
  for (auto _ : state) {
    for (const std::string& line : corpus.lines) {
      if (auto failure = decoder.decodeInto(line, value)) {
        return state.SkipWithError(failure->text().c_str());
      }
      if (write) {
        benchmark::DoNotOptimize(encoder.encode(value).data());
      } else {
        benchmark::DoNotOptimize(value);
      }
    }
  }
  count(state, corpus);
}

template <class T>
void TypedRead(benchmark::State& state, const Lines& corpus) {
  Typed<T>(state, corpus, false);
}
template <class T>
void TypedReadWrite(benchmark::State& state, const Lines& corpus) {
  Typed<T>(state, corpus, true);
}

// Reads each line into a fresh T.
template <class T>
void TypedDecode(benchmark::State& state, const Lines& corpus) {
  if (!corpus.problem.empty()) return state.SkipWithError(corpus.problem.c_str());
  tidewatch::JsonDecoder decoder;
  for (auto _ : state) {
    for (const std::string& line : corpus.lines) {
      auto value = decoder.decode<T>(line);
      if (!value) return state.SkipWithError(value.error().text().c_str());
      benchmark::DoNotOptimize(value.value());
    }
  }
  count(state, corpus);
}

// Writes values read before the timing starts.
template <class T>
void Write(benchmark::State& state, const Lines& corpus) {
  if (!corpus.problem.empty()) return state.SkipWithError(corpus.problem.c_str());
  tidewatch::JsonDecoder decoder;
  std::vector<T> values(corpus.lines.size());
  for (std::size_t i = 0; i < values.size(); ++i) {
    if (auto failure = decoder.decodeInto(corpus.lines[i], values[i])) {
      return state.SkipWithError(failure->text().c_str());
    }
  }
  tidewatch::JsonEncoder encoder;
  for (auto _ : state) {
    for (const T& value : values) benchmark::DoNotOptimize(encoder.encode(value).data());
  }
  count(state, corpus);
}

using Measure = void (*)(benchmark::State&, const Lines&);
struct Entry {
  const char* name;
  const char* corpus;
  Measure measure;
};

// In the order of the report; the raw parse leads each corpus.
const Entry kEntries[] = {
    {"RawParse", "field_order", RawParse},
    {"TypedRead", "field_order", TypedRead<tidewatch::ESProcess>},
    {"TypedReadWrite", "field_order", TypedReadWrite<tidewatch::ESProcess>},
    {"RawParse", "alphabetical", RawParse},
    {"TypedRead", "alphabetical", TypedRead<tidewatch::ESProcess>},
    {"TypedReadWrite", "alphabetical", TypedReadWrite<tidewatch::ESProcess>},
    {"RawParse", "messages", RawParse},
    {"TypedRead", "messages", TypedRead<tidewatch::ESMessage>},
    {"TypedDecode", "messages", TypedDecode<tidewatch::ESMessage>},
    {"TypedReadWrite", "messages", TypedReadWrite<tidewatch::ESMessage>},
    {"Write", "messages", Write<tidewatch::ESMessage>},
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::IterationCount fixed = 0;
  std::vector<char*> arguments;
  for (int i = 0; i < argc; ++i) {
    const std::string_view argument = argv[i];
    constexpr std::string_view kFixed = "--fixed_iterations=";
    if (argument.starts_with(kFixed)) {
      fixed = std::strtoll(argv[i] + kFixed.size(), nullptr, 10);
    } else {
      arguments.push_back(argv[i]);
    }
  }
  arguments.push_back(nullptr);
  const int count = static_cast<int>(arguments.size()) - 1;
  for (const Entry& entry : kEntries) {
    const Lines& corpus = corpusNamed(entry.corpus);  // made here, outside every measurement
    auto* benchmark = benchmark::RegisterBenchmark(
        (std::string(entry.name) + "/" + entry.corpus).c_str(),
        [measure = entry.measure, &corpus](benchmark::State& state) { measure(state, corpus); });
    if (fixed > 0) benchmark->Iterations(fixed);
  }
  std::vector<dh_bench::Ratio> ratios;
  for (const Entry& entry : kEntries) {
    ratios.push_back({std::string(entry.name) + "/" + entry.corpus,
                      std::string("RawParse/") + entry.corpus, "raw parse"});
  }
  return dh_bench::runWithRatios(count, arguments.data(), std::move(ratios));
}
