/*
 * Gives CodeSigningFlags its text form and its JSON reading and writing. The text form walks a
 * fixed table of the single-bit flags and names each one the value holds. The JSON form is the raw
 * integer in both directions, so unnamed bits survive a round trip.
 */
#include "tidewatch/model/code_signing_flags.hpp"

#include <string_view>
#include <utility>

#include "tidewatch/model/detail/json_reading.hpp"
#include "tidewatch/model/detail/json_writing.hpp"

namespace tidewatch {

namespace {

using Flags = CodeSigningFlags;

// The single-bit flags with their names, in ascending bit order.
const std::pair<Flags, std::string_view> kNamedFlags[] = {
    {Flags::CS_VALID, "CS_VALID"},
    {Flags::CS_ADHOC, "CS_ADHOC"},
    {Flags::CS_GET_TASK_ALLOW, "CS_GET_TASK_ALLOW"},
    {Flags::CS_INSTALLER, "CS_INSTALLER"},
    {Flags::CS_HARD, "CS_HARD"},
    {Flags::CS_KILL, "CS_KILL"},
    {Flags::CS_CHECK_EXPIRATION, "CS_CHECK_EXPIRATION"},
    {Flags::CS_RESTRICT, "CS_RESTRICT"},
    {Flags::CS_ENFORCEMENT, "CS_ENFORCEMENT"},
    {Flags::CS_REQUIRE_LV, "CS_REQUIRE_LV"},
    {Flags::CS_ENTITLEMENTS_VALIDATED, "CS_ENTITLEMENTS_VALIDATED"},
    {Flags::CS_NVRAM_UNRESTRICTED, "CS_NVRAM_UNRESTRICTED"},
    {Flags::CS_EXEC_SET_HARD, "CS_EXEC_SET_HARD"},
    {Flags::CS_EXEC_SET_KILL, "CS_EXEC_SET_KILL"},
    {Flags::CS_EXEC_SET_ENFORCEMENT, "CS_EXEC_SET_ENFORCEMENT"},
    {Flags::CS_EXEC_INHERIT_SIP, "CS_EXEC_INHERIT_SIP"},
    {Flags::CS_KILLED, "CS_KILLED"},
    {Flags::CS_DYLD_PLATFORM, "CS_DYLD_PLATFORM"},
    {Flags::CS_PLATFORM_BINARY, "CS_PLATFORM_BINARY"},
    {Flags::CS_PLATFORM_PATH, "CS_PLATFORM_PATH"},
    {Flags::CS_DEBUGGED, "CS_DEBUGGED"},
    {Flags::CS_SIGNED, "CS_SIGNED"},
    {Flags::CS_DEV_CODE, "CS_DEV_CODE"},
    {Flags::CS_DATAVAULT_CONTROLLER, "CS_DATAVAULT_CONTROLLER"},
};

}  // namespace

// The table is scanned in ascending bit order, and the separator goes only before names after the
// first: raw 0x101 gives "CS_VALID | CS_HARD", and raw 0x10, an unnamed bit, gives the empty text.
std::string CodeSigningFlags::description() const {
  std::string text;
  for (const auto& [flag, name] : kNamedFlags) {
    if (!contains(flag)) continue;
    if (!text.empty()) text += " | ";
    text += name;
  }
  return text;
}

// Delegates to the integer reader, so a fraction, an exponent, an out-of-range number or a
// non-number fails, and rawValue_ is assigned only on success.
bool CodeSigningFlags::readJSON(const simdjson::dom::element& value, detail::Reader& reader) {
  return detail::readValue(value, rawValue_, reader);
}

void CodeSigningFlags::writeJSON(detail::JsonWriter& writer) const { writer.integer(rawValue_); }

}  // namespace tidewatch
