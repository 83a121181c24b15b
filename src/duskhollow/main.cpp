/*
 * Passes the arguments after the program name to Duskhollow::main, then returns 0.
 */
#include <string>
#include <vector>

#include "duskhollow/orchestrator.hpp"

int main(int argc, char** argv) {
  duskhollow::Duskhollow::main(std::vector<std::string>(argv + 1, argv + argc));
  return 0;
}
