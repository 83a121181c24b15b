/*
 * Maps each tool to a fixed default path and the name of its override variable; toolPath looks the
 * variable up at every call and returns the default when the variable is unset or empty.
 */
#include "platform/tool_paths.hpp"

#include <cstdlib>

namespace platform {

namespace {
struct Entry {
  const char* path;
  const char* variable;
};

Entry entry(Tool tool) {
  switch (tool) {
    case Tool::eslogger:
      return {"/usr/bin/eslogger", "DUSKHOLLOW_ESLOGGER"};
    case Tool::open:
      return {"/usr/bin/open", "DUSKHOLLOW_OPEN"};
    case Tool::which:
      return {"/usr/bin/which", "DUSKHOLLOW_WHICH"};
    case Tool::zip:
      return {"/usr/bin/zip", "DUSKHOLLOW_ZIP"};
    case Tool::tail:
      return {"/usr/bin/tail", "DUSKHOLLOW_TAIL"};
  }
  // Reached only by a Tool value outside the listed enumerators; both texts are then empty.
  return {"", ""};
}
}  // namespace

const char* defaultToolPath(Tool tool) { return entry(tool).path; }
const char* toolPathVariable(Tool tool) { return entry(tool).variable; }

std::string toolPath(Tool tool) {
  const char* override = std::getenv(toolPathVariable(tool));
  if (override != nullptr && *override != '\0') return override;
  return defaultToolPath(tool);
}

}  // namespace platform
