// How fast the event model reads and writes the acting process of a message, beside the raw
// simdjson parse of the same lines, all measured in one run so that the ratios hold.
//
// The corpus: realistic ESProcess objects (framework and application paths, signing and team ids,
// cdhashes, nanosecond times, audit tokens, a terminal for some), about 1.5 KB of compact JSON
// each, once with the keys in field order and once in alphabetical order.
#include <benchmark/benchmark.h>
#include <simdjson.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "ratio_reporter.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/process_records.hpp"

namespace {

// Objects in each corpus, the same count for both key orders.
constexpr int kObjects = 2000;

// A JSON object under construction whose members can be put in another order before it is closed.
class Object {
 public:
  // The value must already be JSON text and is not checked. Members keep the order in which they
  // were added.
  Object& add(const std::string& key, std::string json) {
    members_.emplace_back(key, std::move(json));
    return *this;
  }
  Object& add(const std::string& key, std::int64_t value) {
    return add(key, std::to_string(value));
  }
  // Quotes the value without escaping it, so it must hold no quote or backslash. The generated
  // values below hold neither.
  Object& text(const std::string& key, const std::string& value) {
    return add(key, "\"" + value + "\"");
  }
  // Works on a copy, so one object can be written in both orders. Sorting the pairs orders them by
  // key. For example, add("b",1) then add("a",2) writes {"b":1,"a":2} in field order and
  // {"a":2,"b":1} alphabetically. The comma goes before every member but the first.
  std::string json(bool alphabetical) const {
    auto members = members_;
    if (alphabetical) std::sort(members.begin(), members.end());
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

// Builds ESProcess objects from one seeded 64-bit Mersenne Twister. The number of draws and their
// order never depend on `alphabetical`, so two generators with the same seed yield the same
// objects, differing only in key order.
class Corpus {
 public:
  explicit Corpus(unsigned seed) : random_(seed) {}

  // The pid is drawn first and reused for group_id and in the audit and responsible tokens.
  // signing_id appears in about 90 of 100 objects, team_id in 60 (half of those empty), and tty in
  // 70.
  std::string process(bool alphabetical) {
    const std::int64_t pid = number(100, 99999);
    Object o;
    o.add("audit_token", token(pid, alphabetical))
        .add("ppid", number(1, 5000))
        .add("original_ppid", number(1, 5000))
        .add("group_id", pid)
        .add("session_id", number(100000, 100050))
        .add("codesigning_flags", pick<std::int64_t>({570522385, 570506001, 0x22000001, 0}))
        .add("is_platform_binary", chance(50) ? "true" : "false")
        .add("is_es_client", chance(3) ? "true" : "false")
        .text("cdhash", hex(40));
    if (chance(90)) o.text("signing_id", signingId());
    if (chance(60)) o.text("team_id", chance(50) ? "" : upper(10));
    o.add("executable", file(executablePath(), alphabetical));
    if (chance(70)) o.add("tty", file("/dev/ttys00" + std::to_string(number(0, 9)), alphabetical));
    o.text("start_time", time())
        .add("responsible_audit_token", token(pid, alphabetical))
        .add("parent_audit_token", token(number(1, 5000), alphabetical));
    return o.json(alphabetical);
  }

 private:
  // Both bounds are inclusive. A fresh distribution is made for each draw, on the shared engine.
  std::int64_t number(std::int64_t low, std::int64_t high) {
    return std::uniform_int_distribution<std::int64_t>(low, high)(random_);
  }
  // Draws 1 to 100, so chance(50) holds for 50 of the 100 values.
  bool chance(int percent) { return number(1, 100) <= percent; }
  template <class T>
  T pick(std::initializer_list<T> values) {
    // The index runs from 0 to size - 1, each element equally likely.
    return *(values.begin() + number(0, static_cast<std::int64_t>(values.size()) - 1));
  }
  std::string hex(int length) {
    std::string out;
    for (int i = 0; i < length; ++i) out += "0123456789abcdef"[number(0, 15)];
    return out;
  }
  std::string upper(int length) {
    std::string out;
    // The alphabet has 34 characters, hence indexes 0 to 33.
    for (int i = 0; i < length; ++i) out += "ABCDEFGHJKLMNPQRSTUVWXYZ0123456789"[number(0, 33)];
    return out;
  }
  std::string word() {
    return pick<std::string>({"mdworker", "Safari", "launchd", "trustd", "cfprefsd", "WindowServer",
                              "Xcode", "zsh", "python3", "helper", "Spotlight", "CoreServices"});
  }
  std::string signingId() { return "com.apple." + word() + "_" + hex(4); }
  // Four path shapes, each equally likely. The default branch is draw 3.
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
  // Days run only to 28, so every month gives a real date. The nanoseconds are padded to 9 digits.
  // The text is 30 characters plus its terminator, well inside 40.
  std::string time() {
    char text[40];
    std::snprintf(text, sizeof text, "2024-%02d-%02dT%02d:%02d:%02d.%09dZ",
                  static_cast<int>(number(1, 12)), static_cast<int>(number(1, 28)),
                  static_cast<int>(number(0, 23)), static_cast<int>(number(0, 59)),
                  static_cast<int>(number(0, 59)), static_cast<int>(number(0, 999999999)));
    return text;
  }
  // One uid is drawn and used for ruid, euid and auid. The group ids are fixed at 20.
  std::string token(std::int64_t pid, bool alphabetical) {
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
        .json(alphabetical);
  }
  // The birth and modification times share one draw, while the change and access times are drawn
  // separately. st_rdev is 0 or 268435459.
  std::string file(const std::string& path, bool alphabetical) {
    const std::string t = time();
    const std::string stat = Object()
                                 .add("st_blocks", number(0, 4096))
                                 .add("st_blksize", 4096)
                                 .add("st_rdev", number(0, 1) * 268435459)
                                 .add("st_dev", 16777232)
                                 .add("st_uid", pick<std::int64_t>({0, 501}))
                                 .add("st_gid", pick<std::int64_t>({0, 20, 80}))
                                 .add("st_ino", number(1000, 1152921500312130837))
                                 .text("st_birthtimespec", t)
                                 .add("st_flags", pick<std::int64_t>({0, 524288}))
                                 .add("st_nlink", number(1, 4))
                                 .text("st_mtimespec", t)
                                 .text("st_ctimespec", time())
                                 .add("st_size", number(0, 90000000))
                                 .add("st_gen", 0)
                                 .add("st_mode", pick<std::int64_t>({33261, 33188, 8592}))
                                 .text("st_atimespec", time())
                                 .json(alphabetical);
    // path_truncated is written as the JSON literal false, not as a string.
    return Object()
        .text("path", path)
        .add("stat", stat)
        .add("path_truncated", "false")
        .json(alphabetical);
  }

  std::mt19937_64 random_;
};

// `bytes` is the sum of the line sizes, with no separators.
struct Lines {
  std::vector<std::string> lines;
  std::size_t bytes = 0;
};

// Each key order's corpus is built on first use and kept in the static map. Since kObjects is
// positive, a built corpus is never empty and is never rebuilt.
const Lines& lines(bool alphabetical) {
  static std::map<bool, Lines> corpora;
  Lines& corpus = corpora[alphabetical];
  if (corpus.lines.empty()) {
    Corpus generator(20240301);
    for (int i = 0; i < kObjects; ++i) {
      corpus.lines.push_back(generator.process(alphabetical));
      corpus.bytes += corpus.lines.back().size();
    }
  }
  return corpus;
}

// Items and bytes are scaled by iterations; bytes_per_object is the average size of one line in
// the corpus.
void count(benchmark::State& state, const Lines& corpus) {
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(corpus.lines.size()));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(corpus.bytes));
  state.counters["bytes_per_object"] =
      static_cast<double>(corpus.bytes) / static_cast<double>(corpus.lines.size());
}

// The baseline that every typed figure is divided by in main.
void RawParse(benchmark::State& state, bool alphabetical) {
  const Lines& corpus = lines(alphabetical);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& line : corpus.lines) {
      simdjson::dom::element root;
      if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("corpus line is not JSON");
        return;
      }
      benchmark::DoNotOptimize(root);
    }
  }
  count(state, corpus);
}

// Reads each line as an ESProcess and, with `write`, writes it back.
void Typed(benchmark::State& state, bool alphabetical, bool write) {
  const Lines& corpus = lines(alphabetical);
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  for (auto _ : state) {
    for (const std::string& line : corpus.lines) {
      // A line that does not decode stops the benchmark with the decoder's error text.
      auto process = decoder.decode<tidewatch::ESProcess>(line);
      if (!process) {
        state.SkipWithError(process.error().text().c_str());
        return;
      }
      if (write) {
        // Passing the encoded text's data keeps the write from being optimised away.
        benchmark::DoNotOptimize(encoder.encode(process.value()).data());
      } else {
        benchmark::DoNotOptimize(process.value());
      }
    }
  }
  count(state, corpus);
}

void TypedRead(benchmark::State& state, bool alphabetical) { Typed(state, alphabetical, false); }
void TypedReadWrite(benchmark::State& state, bool alphabetical) {
  Typed(state, alphabetical, true);
}

// Registered as "RawParse/field_order" and so on. These are exactly the names main pairs, with no
// "/real_time" suffix since real time is not requested here.
BENCHMARK_CAPTURE(RawParse, field_order, false);
BENCHMARK_CAPTURE(TypedRead, field_order, false);
BENCHMARK_CAPTURE(TypedReadWrite, field_order, false);
BENCHMARK_CAPTURE(RawParse, alphabetical, true);
BENCHMARK_CAPTURE(TypedRead, alphabetical, true);
BENCHMARK_CAPTURE(TypedReadWrite, alphabetical, true);

}  // namespace

int main(int argc, char** argv) {
  std::vector<dh_bench::Ratio> ratios;
  // Four ratios, each typed benchmark over the raw parse of the same key order, for example
  // "TypedReadWrite/alphabetical" over "RawParse/alphabetical".
  for (const char* corpus : {"field_order", "alphabetical"}) {
    for (const char* typed : {"TypedRead", "TypedReadWrite"}) {
      ratios.push_back(
          {std::string(typed) + "/" + corpus, std::string("RawParse/") + corpus, "raw parse"});
    }
  }
  return dh_bench::runWithRatios(argc, argv, std::move(ratios));
}
