// The whole Endpoint Security path, from eslogger's pipe to the message handler: the eslogger
// stand-in floods realistic lines through the child-process runner and the driver into a handler
// that keeps nothing. Beside it, on the same lines and in the same run: the raw simdjson parse, the
// model's typed read, and the driver fed in pipe-sized chunks without a child (framing, reading,
// counting and delivery alone). All are timed by the wall clock, since the flood's work is spread
// over three processes and threads.
//
// The lines are the recorded ones of tests/fixtures/events, every kind there is, each made in
// variants of 1 to 4 KB (longer paths, a terminal file for some).
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/logging.hpp"
#include "ratio_reporter.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace {

using tidewatch::Tidewatch;

constexpr int kVariants = 400;            // lines of the corpus, spread over the recorded ones
constexpr long kFloodLines = 200000;      // lines per flood
constexpr std::size_t kPipeRead = 65536;  // what one read of the runner takes at most

struct Corpus {
  std::vector<std::string> lines;  // without line ends
  std::string stream;              // the lines, each ended by a line feed
  std::set<std::string> events;    // the event names they hold
};

std::string write(const rapidjson::Document& document) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetString();
}

// A recorded line made to about `size` bytes: a terminal file for the larger ones, and an
// executable path grown by folder names.
std::string variant(const std::string& line, std::size_t size, std::mt19937& random) {
  rapidjson::Document document;
  document.Parse(line.c_str());
  const rapidjson::Value* executable = rapidjson::Pointer("/process/executable").Get(document);
  if (executable != nullptr && size > line.size() + 900) {
    rapidjson::Value tty(*executable, document.GetAllocator());
    tty["path"].SetString("/dev/ttys004", document.GetAllocator());
    rapidjson::Pointer("/process/tty").Set(document, tty);
  }
  rapidjson::Value* path = rapidjson::Pointer("/process/executable/path").Get(document);
  if (path == nullptr) return line;
  static const char* kFolders[] = {"Applications", "Contents",  "Frameworks",
                                   "Versions",     "Support",   "Helpers",
                                   "Library",      "Resources", "XPCServices"};
  std::string grown = path->GetString();
  const std::size_t current = write(document).size();
  while (current + grown.size() - std::string(path->GetString()).size() < size) {
    grown = "/" + std::string(kFolders[random() % 9]) + grown;
  }
  path->SetString(grown.c_str(), static_cast<rapidjson::SizeType>(grown.size()),
                  document.GetAllocator());
  return write(document);
}

const Corpus& corpus() {
  static const Corpus built = [] {
    std::vector<std::string> recorded;
    Corpus corpus;
    for (const auto& entry :
         std::filesystem::directory_iterator(std::string(DH_FIXTURES_DIR) + "/events")) {
      if (entry.path().extension() != ".jsonl") continue;
      corpus.events.insert(entry.path().stem().string());
      std::ifstream file(entry.path());
      for (std::string line; std::getline(file, line);) {
        if (!line.empty()) recorded.push_back(line);
      }
    }
    std::sort(recorded.begin(), recorded.end());
    std::mt19937 random(20240301);
    tidewatch::JsonDecoder decoder;
    for (int i = 0; i < kVariants && !recorded.empty(); ++i) {
      const std::size_t size = 1024 + random() % 3072;
      std::string line = variant(recorded[i % recorded.size()], size, random);
      if (!decoder.decode<tidewatch::ESMessage>(line).ok()) continue;
      corpus.stream += line + "\n";
      corpus.lines.push_back(std::move(line));
    }
    return corpus;
  }();
  return built;
}

void count(benchmark::State& state, long lines, long bytes) {
  state.SetItemsProcessed(lines);
  state.SetBytesProcessed(bytes);
}

void RawParse(benchmark::State& state) {
  const Corpus& c = corpus();
  simdjson::dom::parser parser;
  for (auto _ : state) {
    for (const std::string& line : c.lines) {
      simdjson::dom::element root;
      if (parser.parse(line.data(), line.size()).get(root) != simdjson::SUCCESS) {
        state.SkipWithError("corpus line is not JSON");
        return;
      }
      benchmark::DoNotOptimize(root);
    }
  }
  count(state, state.iterations() * static_cast<long>(c.lines.size()),
        state.iterations() * static_cast<long>(c.stream.size()));
}
BENCHMARK(RawParse)->UseRealTime();

void TypedRead(benchmark::State& state) {
  const Corpus& c = corpus();
  tidewatch::JsonDecoder decoder;
  tidewatch::ESMessage message;
  for (auto _ : state) {
    for (const std::string& line : c.lines) {
      if (decoder.decodeInto(line, message)) {
        state.SkipWithError("corpus line is no message");
        return;
      }
      benchmark::DoNotOptimize(message);
    }
  }
  count(state, state.iterations() * static_cast<long>(c.lines.size()),
        state.iterations() * static_cast<long>(c.stream.size()));
}
BENCHMARK(TypedRead)->UseRealTime();

// The driver's line processor fed the stream in pipe-sized chunks, without a child.
void DriverChunks(benchmark::State& state) {
  const Corpus& c = corpus();
  long messages = 0;
  auto driver = Tidewatch::create([&](const tidewatch::ESMessage&) { ++messages; }, nullptr,
                                  platform::LogLevel::info);
  const std::string_view stream = c.stream;
  for (auto _ : state) {
    for (std::size_t at = 0; at < stream.size(); at += kPipeRead) {
      driver->processEvent(stream.substr(at, kPipeRead));
    }
  }
  driver->processEndOfStream();
  if (messages != state.iterations() * static_cast<long>(c.lines.size())) {
    state.SkipWithError("messages lost");
  }
  count(state, messages, state.iterations() * static_cast<long>(c.stream.size()));
}
BENCHMARK(DriverChunks)->UseRealTime();

std::string standInPath() {
  return (std::filesystem::canonical("/proc/self/exe").parent_path().parent_path() / "tools" /
          "eslogger")
      .string();
}

// The stand-in floods the lines through the runner and the driver to a handler that counts.
void DriverFlood(benchmark::State& state) {
  const Corpus& c = corpus();
  const std::string recording =
      (std::filesystem::temp_directory_path() / ("dh_driver_flood_" + std::to_string(::getpid())))
          .string();
  std::ofstream(recording) << c.stream;
  ::setenv("DUSKHOLLOW_ESLOGGER", standInPath().c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_RECORDING", recording.c_str(), 1);
  ::setenv("ESLOGGER_STANDIN_FLOOD", "1", 1);
  ::setenv("ESLOGGER_STANDIN_COUNT", std::to_string(kFloodLines).c_str(), 1);

  long totalLines = 0;
  double totalBytes = 0;
  const double bytesPerLine = static_cast<double>(c.stream.size()) / c.lines.size();
  for (auto _ : state) {
    state.PauseTiming();
    std::mutex mutex;
    std::condition_variable done;
    long messages = 0;  // guarded by mutex
    auto created = Tidewatch::create(
        c.events,
        [&](const tidewatch::ESMessage&) {
          std::lock_guard lock(mutex);
          if (++messages == kFloodLines) done.notify_all();
        },
        nullptr, platform::LogLevel::info);
    if (!created) {
      state.SkipWithError(created.error().description().c_str());
      break;
    }
    state.ResumeTiming();
    if (auto failure = created.value()->start()) {
      state.SkipWithError(failure->message().c_str());
      break;
    }
    {
      std::unique_lock lock(mutex);
      if (!done.wait_for(lock, std::chrono::minutes(2), [&] { return messages == kFloodLines; })) {
        state.SkipWithError("lines lost");
      }
    }
    created.value()->stop();
    totalLines += messages;
    totalBytes += static_cast<double>(messages) * bytesPerLine;
  }
  count(state, totalLines, static_cast<long>(totalBytes));
  std::filesystem::remove(recording);
}
BENCHMARK(DriverFlood)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  return dh_bench::runWithRatios(argc, argv,
                                 {{"TypedRead/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverChunks/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverFlood/real_time", "RawParse/real_time", "raw parse"},
                                  {"DriverChunks/real_time", "TypedRead/real_time", "typed read"},
                                  {"DriverFlood/real_time", "TypedRead/real_time", "typed read"}});
}
