// The run's one way to standard output: whole lines, never interleaved between threads.
// Tests may capture the lines instead. Thread-safe.
#pragma once

#include <functional>
#include <string_view>

namespace duskhollow {

// Writes the text and a newline to standard output and flushes it.
void printLine(std::string_view text);

// Sends every later line to the sink instead of standard output; an empty sink restores it.
// The sink runs under the output lock, so that no call of a replaced sink is still running once
// this returns: it must not print itself.
void setLineSink(std::function<void(std::string_view)> sink);

}  // namespace duskhollow
