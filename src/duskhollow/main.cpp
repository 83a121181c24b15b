#include <string>
#include <vector>

#include "duskhollow/log_paths.hpp"
#include "duskhollow/orchestrator.hpp"

int main(int argc, char** argv) {
  duskhollow::logPaths = {};
  duskhollow::Duskhollow::main(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
