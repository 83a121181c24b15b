/*
 * Builds the driver's errors and their text forms. Only the five factories reach the private
 * constructor that sets a value. name and label turn the case into its two words, and description
 * joins them around the escaped value, or gives the name alone when the label is empty.
 */
#include "tidewatch/driver/tidewatch_error.hpp"

#include <cstdio>
#include <utility>

namespace tidewatch {

TidewatchError TidewatchError::errorReadingFromFile(std::string message) {
  return {Case::errorReadingFromFile, std::move(message)};
}
TidewatchError TidewatchError::jsonMissingKey(std::string keyName) {
  return {Case::jsonMissingKey, std::move(keyName)};
}
TidewatchError TidewatchError::jsonInvalidValue(std::string valueName) {
  return {Case::jsonInvalidValue, std::move(valueName)};
}
TidewatchError TidewatchError::jsonDecodeError(std::string message) {
  return {Case::jsonDecodeError, std::move(message)};
}
TidewatchError TidewatchError::internalError(std::string message) {
  return {Case::internalError, std::move(message)};
}

std::string_view TidewatchError::name() const {
  switch (kind) {
    case Case::errorReadingFromFile:
      return "errorReadingFromFile";
    case Case::jsonMissingKey:
      return "jsonMissingKey";
    case Case::jsonInvalidValue:
      return "jsonInvalidValue";
    case Case::jsonDecodeError:
      return "jsonDecodeError";
    case Case::internalError:
      return "internalError";
    case Case::noValidRequestedEvents:
      return "noValidRequestedEvents";
    case Case::cannotListTidewatchEvents:
      return "cannotListTidewatchEvents";
    case Case::needRootPermission:
      return "needRootPermission";
    case Case::needTCCFullDiskAccess:
      return "needTCCFullDiskAccess";
    case Case::tooManyConnections:
      return "tooManyConnections";
    case Case::invalidArgument:
      return "invalidArgument";
    case Case::needEntitlement:
      return "needEntitlement";
    case Case::invalidDataInFile:
      return "invalidDataInFile";
  }
  // Reached only by a Case value outside the enumerators.
  return "";
}

std::string_view TidewatchError::label() const {
  switch (kind) {
    case Case::errorReadingFromFile:
    case Case::jsonDecodeError:
    case Case::internalError:
      return "message";
    case Case::jsonMissingKey:
      return "keyName";
    case Case::jsonInvalidValue:
      return "valueName";
    // The eight cases without a value, for which description prints the bare name.
    default:
      return "";
  }
}

// A jsonInvalidValue holding a"b prints jsonInvalidValue(valueName: "a\"b").
std::string TidewatchError::description() const {
  std::string text(name());
  if (label().empty()) return text;
  text += '(';
  text += label();
  text += ": \"";
  // Every byte is taken on its own, so the bytes of multi-byte UTF-8 sequences, all at 0x80 and
  // above, pass through unchanged.
  for (char c : value) {
    switch (c) {
      case '\\':
        text += "\\\\";
        break;
      case '"':
        text += "\\\"";
        break;
      case '\n':
        text += "\\n";
        break;
      case '\r':
        text += "\\r";
        break;
      case '\t':
        text += "\\t";
        break;
      case '\0':
        text += "\\0";
        break;
      default:
        // The other control characters by their number, so that none reaches a terminal raw; a
        // single quote and everything else as it is.
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) {
          char escaped[12];
          std::snprintf(escaped, sizeof escaped, "\\u{%X}", static_cast<unsigned char>(c));
          text += escaped;
        } else {
          text += c;
        }
    }
  }
  text += "\")";
  return text;
}

}  // namespace tidewatch
