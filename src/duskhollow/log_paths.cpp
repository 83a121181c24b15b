/*
 * Defines the path table and a lookup through find, so lookups never insert.
 */
#include "duskhollow/log_paths.hpp"

namespace duskhollow {

std::map<std::string, std::string> logPaths;

std::string logPath(const std::string& key) {
  auto found = logPaths.find(key);
  return found == logPaths.end() ? std::string() : found->second;
}

}  // namespace duskhollow
