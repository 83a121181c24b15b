// The absolute paths of the system tools the program runs. Defaults are the macOS paths; a host
// without those tools points an entry elsewhere with the entry's environment variable.
#pragma once

#include <string>

namespace platform {

enum class Tool { eslogger, open, which, zip, tail };

// The path to run for the tool: the environment override when set and non-empty, else the default.
// Read on every call, so tests may change the environment between runs.
std::string toolPath(Tool tool);

// The default path ("/usr/bin/eslogger") and the override's variable name ("DUSKHOLLOW_ESLOGGER").
const char* defaultToolPath(Tool tool);
const char* toolPathVariable(Tool tool);

}  // namespace platform
