/*
 * Checks that description() prints each TidewatchError as its case name, and an error that carries
 * a string as the case name with the value's label and the value in double quotes, escaped. The
 * table pairs each error with the exact text it must print, and the loop compares every row.
 */
#include "tidewatch/driver/tidewatch_error.hpp"

#include <gtest/gtest.h>

#include <string>

namespace {

using tidewatch::TidewatchError;
using Case = TidewatchError::Case;
using namespace std::string_literals;

TEST(TidewatchErrorTest, PrintsItsCaseNameAndAnyValueWithItsLabelQuoted) {
  // A bare Case in the first column builds the error through its converting construction. The
  // factory rows build errors that carry a value.
  const struct {
    TidewatchError error;
    std::string printed;
  } cases[] = {
      {Case::noValidRequestedEvents, "noValidRequestedEvents"},
      {Case::cannotListTidewatchEvents, "cannotListTidewatchEvents"},
      {Case::needRootPermission, "needRootPermission"},
      {Case::needTCCFullDiskAccess, "needTCCFullDiskAccess"},
      {Case::tooManyConnections, "tooManyConnections"},
      {Case::invalidArgument, "invalidArgument"},
      {Case::needEntitlement, "needEntitlement"},
      {Case::invalidDataInFile, "invalidDataInFile"},
      {TidewatchError::errorReadingFromFile("Permission Denied"),
       "errorReadingFromFile(message: \"Permission Denied\")"},
      {TidewatchError::jsonMissingKey("global_seq_num"),
       "jsonMissingKey(keyName: \"global_seq_num\")"},
      {TidewatchError::jsonInvalidValue(""), "jsonInvalidValue(valueName: \"\")"},
      {TidewatchError::jsonDecodeError("x"), "jsonDecodeError(message: \"x\")"},
      // Backslash, quote, line feed, carriage return, tab and NUL by their escapes; a single
      // quote and other characters as they are; other control characters by their number.
      {TidewatchError::internalError("a\\b\"c\nd\re\tf\0g'h\xC3\xA9i\x1Bj\x7F"s),
       "internalError(message: \"a\\\\b\\\"c\\nd\\re\\tf\\0g'h\xC3\xA9i\\u{1B}j\\u{7F}\")"},
      {TidewatchError::internalError("ES_NEW_CLIENT_RESULT_ERR_INTERNAL\n"),
       "internalError(message: \"ES_NEW_CLIENT_RESULT_ERR_INTERNAL\\n\")"},
  };
  // EXPECT_EQ goes on after a mismatch, so every wrong row is reported in one run.
  for (const auto& c : cases) {
    EXPECT_EQ(c.error.description(), c.printed);
  }
}

}  // namespace
