/*
 * Gives CollectorGeneric a constructor that discards its arguments and a pathCheck that always
 * returns 0.
 */
#include "duskhollow/dormant/collector_generic.hpp"

namespace duskhollow {

CollectorGeneric::CollectorGeneric(std::optional<std::string> /*collectionTargetType*/,
                                   std::string /*collectionTargetName*/,
                                   std::string /*collectionTargetPath*/) {}

std::int32_t CollectorGeneric::pathCheck() { return 0; }

}  // namespace duskhollow
