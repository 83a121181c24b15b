#include "duskhollow/log_paths.hpp"

namespace duskhollow {

std::map<std::string, std::string> logPaths;

}  // namespace duskhollow
