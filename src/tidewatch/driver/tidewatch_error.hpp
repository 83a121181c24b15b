// The errors of the event-stream driver: the failure of its creation and what its error handler
// receives. Plain values, safe to copy and read on any thread.
#pragma once

#include <string>
#include <string_view>

namespace tidewatch {

struct TidewatchError {
  // In this order; the first five carry one text, the rest none.
  enum class Case {
    errorReadingFromFile,  // message
    jsonMissingKey,        // keyName
    jsonInvalidValue,      // valueName
    jsonDecodeError,       // message
    internalError,         // message
    noValidRequestedEvents,
    cannotListTidewatchEvents,
    needRootPermission,
    needTCCFullDiskAccess,
    tooManyConnections,
    invalidArgument,
    needEntitlement,
    invalidDataInFile,
  };

  static TidewatchError errorReadingFromFile(std::string message);
  static TidewatchError jsonMissingKey(std::string keyName);
  static TidewatchError jsonInvalidValue(std::string valueName);
  static TidewatchError jsonDecodeError(std::string message);
  static TidewatchError internalError(std::string message);
  // One of the cases without a value.
  TidewatchError(Case kind) : kind(kind) {}

  Case kind;
  std::string value;  // the case's text; empty for a case without one

  // The case's name, "jsonMissingKey".
  std::string_view name() const;
  // The value's label ("message", "keyName", "valueName"), or empty for a case without a value.
  std::string_view label() const;
  // The printed form the run shows: "needRootPermission", or
  // jsonMissingKey(keyName: "global_seq_num") with the value quoted and escaped.
  std::string description() const;

  bool operator==(const TidewatchError&) const = default;

 private:
  TidewatchError(Case kind, std::string value) : kind(kind), value(std::move(value)) {}
};

}  // namespace tidewatch
