/*
 * Builds the lower-case tail of an enumeration case name, the text after its fourth underscore,
 * for the shortName functions.
 */
#include "tidewatch/model/enumeration.hpp"

#include <cctype>

namespace tidewatch::detail {

std::string shortNameOfCase(std::string_view caseName) {
  std::size_t start = 0;
  for (int dropped = 0; dropped < 4; ++dropped) {
    std::size_t separator = caseName.find('_', start);
    // With fewer than four underscores nothing is left, so ES_SET gives an empty string, and so
    // does the empty name caseName returns for an integer with no case.
    if (separator == std::string_view::npos) return "";
    start = separator + 1;
  }
  std::string name(caseName.substr(start));
  for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return name;
}

}  // namespace tidewatch::detail
