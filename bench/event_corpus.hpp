// The corpus of the event-path benchmarks: the recorded lines of tests/fixtures/events, every kind
// there is, each made in variants of 1 to 4 KB (longer executable paths, a terminal file for the
// larger ones) that still read as messages. Built once; read-only afterwards.
#pragma once

#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "tidewatch/model/json_coding.hpp"
#include "tidewatch/model/message.hpp"

namespace dh_bench {

namespace detail {

constexpr int kVariants = 400;  // lines of the corpus, spread over the recorded ones

inline std::string write(const rapidjson::Document& document) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetString();
}

// A recorded line made to about `size` bytes: a terminal file for the larger ones, and an
// executable path grown by folder names.
inline std::string variant(const std::string& line, std::size_t size, std::mt19937& random) {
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

}  // namespace detail

struct Corpus {
  std::vector<std::string> lines;  // without line ends
  std::string stream;              // the lines, each ended by a line feed
  std::set<std::string> events;    // the event names they hold
};

inline const Corpus& corpus() {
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
    for (int i = 0; i < detail::kVariants && !recorded.empty(); ++i) {
      const std::size_t size = 1024 + random() % 3072;
      std::string line = detail::variant(recorded[i % recorded.size()], size, random);
      if (!decoder.decode<tidewatch::ESMessage>(line).ok()) continue;
      corpus.stream += line + "\n";
      corpus.lines.push_back(std::move(line));
    }
    return corpus;
  }();
  return built;
}

// The lines of the corpus whose event is one of the names, in corpus order.
inline Corpus corpusFor(const std::set<std::string>& names) {
  Corpus subset;
  tidewatch::JsonDecoder decoder;
  for (const std::string& line : corpus().lines) {
    auto message = decoder.decode<tidewatch::ESMessage>(line);
    const std::string name(message.value().event.key().rawValue());
    if (!names.contains(name)) continue;
    subset.events.insert(name);
    subset.stream += line + "\n";
    subset.lines.push_back(line);
  }
  return subset;
}

}  // namespace dh_bench
