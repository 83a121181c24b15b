// A collection target by type, name and path, which no run creates; its operations have no
// behaviour yet. Not thread-safe.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace duskhollow {

class CollectorGeneric {
 public:
  // Takes the target but keeps none of it, as no operation uses it yet.
  CollectorGeneric(std::optional<std::string> collectionTargetType,
                   std::string collectionTargetName, std::string collectionTargetPath);

  // Checks nothing yet and always gives 0.
  std::int32_t pathCheck();

  std::optional<std::string> collectionTargetType;
  std::string collectionTargetName;
  std::string collectionTargetPath;
};

}  // namespace duskhollow
