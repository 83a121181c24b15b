// The run's table from result key ("sa", "main_esf", ...) to result-file path. Written on the main
// thread before any collector starts, only read afterwards, so readers need no lock.
#pragma once

#include <map>
#include <string>

namespace duskhollow {

extern std::map<std::string, std::string> logPaths;

// The path under the key, or empty text when the run has none. Never inserts. The collectors'
// work items do not look here: they are handed their paths when they start.
std::string logPath(const std::string& key);

}  // namespace duskhollow
