#include "duskhollow/output.hpp"

#include <cstdio>
#include <mutex>
#include <string>

namespace duskhollow {

namespace {
std::mutex& outputMutex() {
  static std::mutex mutex;
  return mutex;
}
std::function<void(std::string_view)>& lineSink() {
  static std::function<void(std::string_view)> sink;
  return sink;
}
}  // namespace

void printLine(std::string_view text) {
  std::lock_guard lock(outputMutex());
  if (lineSink()) {
    lineSink()(text);
    return;
  }
  std::string line(text);
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stdout);
  // The child tools write to the same stream: flush so the lines keep their order.
  std::fflush(stdout);
}

void setLineSink(std::function<void(std::string_view)> sink) {
  std::lock_guard lock(outputMutex());
  lineSink() = std::move(sink);
}

}  // namespace duskhollow
