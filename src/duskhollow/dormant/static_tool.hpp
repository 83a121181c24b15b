// What a static-analysis tool would offer as an object; nothing implements it.
#pragma once

#include <string>
#include <vector>

namespace duskhollow {

class staticTool {
 public:
  virtual ~staticTool() = default;

  virtual std::string toolName() const = 0;
  virtual std::string toolPath() const = 0;
  virtual std::vector<std::string> toolArguments() const = 0;
  virtual void setToolArguments(std::vector<std::string> arguments) = 0;
  virtual void run() = 0;
};

}  // namespace duskhollow
