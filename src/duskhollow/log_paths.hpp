// The run's table from result key ("sa", "main_esf", ...) to result-file path. Written on the main
// thread before any collector starts, only read afterwards, so readers need no lock.
#pragma once

#include <map>
#include <string>

namespace duskhollow {

extern std::map<std::string, std::string> logPaths;

}  // namespace duskhollow
