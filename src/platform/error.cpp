/*
 * Builds Error's printed form: call(subject), then ": " and strerror's text when code is nonzero.
 */
#include "platform/error.hpp"

#include <cstring>

namespace platform {

std::string Error::message() const {
  std::string text = call + "(" + subject + ")";
  if (code != 0) {
    text += ": ";
    text += std::strerror(code);
  }
  return text;
}

}  // namespace platform
