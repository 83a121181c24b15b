// Test helpers: a fresh folder removed afterwards, whole-file reads and writes, a text cut into
// lines, a text as a JSON string value, an environment variable set for a while, and the run's
// printed lines captured instead of written.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "../support/as_json_string.hpp"
#include "../support/files.hpp"
#include "../support/scoped_variable.hpp"
#include "../support/scratch_folder.hpp"
#include "duskhollow/output.hpp"

namespace dhtest {

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::string contents;
  char chunk[1 << 16];
  while (in.read(chunk, sizeof chunk) || in.gcount() > 0) contents.append(chunk, in.gcount());
  return contents;
}

// The text written as a JSON string value, in its quotes, as a result file holds a value. A
// result file's values are valid UTF-8: any other text throws rather than make a value that no
// JSON file can hold.
inline std::string jsonString(const std::string& text) {
  std::optional<std::string> quoted = asJSONString(text);
  if (!quoted) throw std::invalid_argument("not valid UTF-8: no JSON string holds it");
  return std::move(*quoted);
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> result;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) result.push_back(line);
  return result;
}

// Collects the lines printed while it lives. Thread-safe; mutex_ guards lines_.
class CapturedLines {
 public:
  CapturedLines() {
    duskhollow::setLineSink([this](std::string_view line) {
      std::lock_guard lock(mutex_);
      lines_.emplace_back(line);
    });
  }
  ~CapturedLines() { duskhollow::setLineSink({}); }
  std::vector<std::string> lines() const {
    std::lock_guard lock(mutex_);
    return lines_;
  }

 private:
  mutable std::mutex mutex_;
  std::vector<std::string> lines_;
};

}  // namespace dhtest
