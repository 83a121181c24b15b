// tidewatch-check: reads eslogger JSON lines the way the program does and prints, one compact JSON
// line each, what came of them, so that readings can be compared and replayed outside the program.
//
//   tidewatch-check [FILE]             each line of FILE (or standard input) read as one message
//   tidewatch-check --stream SIZES FILE
//                                      FILE's bytes fed to a driver's line processor in chunks
//                                      whose sizes cycle through SIZES (e.g. 1,7,4096), one line
//                                      per handler call, then the counters
//
// The output formats are in tools/README.md.
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "platform/logging.hpp"
#include "tidewatch/driver/tidewatch.hpp"
#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace {

// Exit statuses in the sysexits style: 64 for bad usage and 66 for input that cannot be read.
constexpr int kUsageStatus = 64;
constexpr int kNoInputStatus = 66;

using Writer = rapidjson::Writer<rapidjson::StringBuffer>;

// Never returns, so callers rely on it to stop on bad arguments.
void usage() {
  std::fputs(
      "usage: tidewatch-check [FILE]\n"
      "       tidewatch-check --stream SIZES FILE\n",
      stderr);
  std::exit(kUsageStatus);
}

// The whole of FILE, or of standard input for "-".
std::string readInput(const std::string& path) {
  std::ostringstream content;
  // "-" reads standard input to its end, so piped input is taken whole before any line is decoded.
  if (path == "-") {
    content << std::cin.rdbuf();
    return content.str();
  }
  std::ifstream file(path, std::ios::binary);
  // An unreadable file reports errno's text and exits with status 66 before any output.
  if (!file) {
    std::fprintf(stderr, "tidewatch-check: cannot read %s: %s\n", path.c_str(),
                 std::strerror(errno));
    std::exit(kNoInputStatus);
  }
  content << file.rdbuf();
  return content.str();
}

// "1,7,4096": sizes above zero, at least one.
std::optional<std::vector<std::size_t>> parseSizes(std::string_view text) {
  std::vector<std::size_t> sizes;
  while (true) {
    const std::size_t comma = text.find(',');
    const std::string_view item = text.substr(0, comma);
    std::size_t size = 0;
    auto [end, error] = std::from_chars(item.data(), item.data() + item.size(), size);
    if (error != std::errc() || end != item.data() + item.size() || size == 0) return std::nullopt;
    sizes.push_back(size);
    if (comma == std::string_view::npos) return sizes;
    text.remove_prefix(comma + 1);
  }
}

// Ends the buffer's JSON with a line feed and writes it out; callers clear the buffer before
// building the next line.
void printLine(rapidjson::StringBuffer& buffer) {
  buffer.Put('\n');
  std::fwrite(buffer.GetString(), 1, buffer.GetSize(), stdout);
}

// Inserts the encoder's text as a raw object value, so it appears in the output exactly as
// encoded; the view is used at once, before the encoder runs again.
void writeMessage(Writer& writer, tidewatch::JsonEncoder& encoder,
                  const tidewatch::ESMessage& message) {
  const std::string_view text = encoder.encode(message);
  writer.RawValue(text.data(), text.size(), rapidjson::kObjectType);
}

// Line mode: {"ok":true,"message":M} or {"ok":false,"kind":K,"path":P[,"key":X]} per line.
int checkLines(const std::string& input) {
  // The decoder, encoder and message are reused for every line; decodeInto fills the same message
  // each time.
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  tidewatch::ESMessage message;
  rapidjson::StringBuffer buffer;
  std::string_view rest = input;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    const std::string_view line = rest.substr(0, end);
    // A last line without a line feed is still read, and a final line feed adds no empty line,
    // though an empty line between two line feeds is decoded.
    rest.remove_prefix(end == std::string_view::npos ? rest.size() : end + 1);

    buffer.Clear();
    Writer writer(buffer);
    writer.StartObject();
    writer.Key("ok");
    // An empty result means success; otherwise it holds the failure's kind and the path to where
    // it happened.
    if (std::optional<tidewatch::ReadingFailure> failure = decoder.decodeInto(line, message)) {
      writer.Bool(false);
      writer.Key("kind");
      writer.String(tidewatch::kindName(failure->kind));
      writer.Key("path");
      writer.StartArray();
      // Array indices are written as numbers and object keys as strings, in path order.
      for (const tidewatch::PathElement& element : failure->path) {
        if (element.index) {
          writer.Uint64(*element.index);
        } else {
          writer.String(element.key.data(), static_cast<rapidjson::SizeType>(element.key.size()));
        }
      }
      writer.EndArray();
      // Only a missing key adds the "key" field naming it.
      if (failure->kind == tidewatch::ReadingFailure::Kind::keyNotFound) {
        writer.Key("key");
        writer.String(failure->key.data(), static_cast<rapidjson::SizeType>(failure->key.size()));
      }
    } else {
      writer.Bool(true);
      writer.Key("message");
      writeMessage(writer, encoder, message);
    }
    writer.EndObject();
    printLine(buffer);
  }
  return 0;
}

// Stream mode: one line per handler call, then the counters.
int checkStream(const std::string& input, const std::vector<std::size_t>& sizes) {
  tidewatch::JsonEncoder encoder;
  rapidjson::StringBuffer buffer;
  // Each handler call prints its own line at once, so output order follows the order of the
  // driver's calls.
  auto driver = tidewatch::Tidewatch::create(
      [&](const tidewatch::ESMessage& message) {
        buffer.Clear();
        Writer writer(buffer);
        writer.StartObject();
        writer.Key("message");
        writeMessage(writer, encoder, message);
        writer.EndObject();
        printLine(buffer);
      },
      [&](const tidewatch::Tidewatch::Error& error) {
        buffer.Clear();
        Writer writer(buffer);
        writer.StartObject();
        writer.Key("error");
        writer.String(error.name().data(), static_cast<rapidjson::SizeType>(error.name().size()));
        writer.Key("name");
        writer.String(error.value.data(), static_cast<rapidjson::SizeType>(error.value.size()));
        writer.EndObject();
        printLine(buffer);
      },
      platform::LogLevel::info);

  std::size_t next = 0;
  for (std::size_t at = 0; at < input.size();) {
    // Chunk sizes cycle through the list, and substr trims the last one. For example, 10 bytes
    // with sizes {1,7} are fed as 1, 7, 1 and then 1 byte.
    const std::size_t size = sizes[next++ % sizes.size()];
    driver->processEvent(std::string_view(input).substr(at, size));
    at += size;
  }
  // Called once, after the last chunk and before the counters are read.
  driver->processEndOfStream();

  // The counters come last, after every handler line.
  buffer.Clear();
  Writer writer(buffer);
  writer.StartObject();
  writer.Key("eventsSeen");
  writer.Int64(driver->eventsSeen());
  writer.Key("eventsDropped");
  writer.Int64(driver->eventsDropped());
  writer.Key("lastGlobalSeqNum");
  writer.Int64(driver->lastGlobalSeqNum());
  writer.EndObject();
  printLine(buffer);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> arguments(argv + 1, argv + argc);
  int status;
  if (!arguments.empty() && arguments[0] == "--stream") {
    // Stream mode needs exactly SIZES and FILE after the flag.
    if (arguments.size() != 3) usage();
    std::optional<std::vector<std::size_t>> sizes = parseSizes(arguments[1]);
    if (!sizes) usage();
    status = checkStream(readInput(arguments[2]), *sizes);
  } else {
    // Line mode takes at most one argument, which must not start with "--"; no argument means
    // standard input.
    if (arguments.size() > 1 || (!arguments.empty() && arguments[0].starts_with("--"))) usage();
    status = checkLines(readInput(arguments.empty() ? "-" : arguments[0]));
  }
  // A failed flush of standard output ends with status 74, even when the check itself succeeded.
  if (std::fflush(stdout) != 0) return 74;
  return status;
}
