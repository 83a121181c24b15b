/*
 * Checks how the security record types decode from JSON fixtures, one table row per case. Each row
 * names a record type and a fixture file, applies edits to the fixture by JSON pointer (removing a
 * key or setting a raw JSON value), and then expects one of two outcomes. A failing row gives the
 * expected failure kind, its coding path and, for missing keys, the key. A reading row gives
 * expected text and key names. The rows probe each type's edges: missing or null required fields,
 * optional fields that may be null or absent, values of the wrong JSON type, and integers outside
 * an enumeration's cases.
 */
#include "tidewatch/model/security_records.hpp"

#include <gtest/gtest.h>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using Kind = tidewatch::ReadingFailure::Kind;

// Rows pin down order and strictness. Removing node_name and db_path reports only node_name at
// <root>, and removing uuid and scope reports only uuid. Of the two TouchId edits, only the
// missing instigator.executable.path is reported. A null db_path, uid or app_url, or an absent
// kerberos_principal, still reads, but a null instigator fails as valueNotFound. Booleans accept
// neither 0, "false" nor "true". Integers such as touchid_mode 2, type 0, rule_class 7 and
// member_type 3 fail as dataCorrupted, while touchid_mode 1 and type 2 read. A null array element
// is reported with its index, member_array[1], and an extra key is ignored.
INSTANTIATE_TEST_SUITE_P(
    Security, ReadingTable,
    ::testing::Values(
        fails("OdWithoutNodeNameAndDbPath", "ESAuthenticationOd", "authentication_od.json",
              {remove("/node_name"), remove("/db_path")}, Kind::keyNotFound, "<root>", "node_name"),
        reads("OdDbPathNull", "ESAuthenticationOd", "authentication_od.json",
              {set("/db_path", "null")}, {R"("node_name":"/Local/Default"})"}, {"db_path"}),
        fails("OdInstigatorNull", "ESAuthenticationOd", "authentication_od.json",
              {set("/instigator", "null")}, Kind::valueNotFound, "instigator"),
        fails("TouchIdInstigatorLacksAKey", "ESAuthenticationTouchId",
              "authentication_touchid.json",
              {remove("/instigator/executable/path"), set("/touchid_mode", "9")}, Kind::keyNotFound,
              "instigator.executable", "path"),
        fails("TouchIdInstigatorNull", "ESAuthenticationTouchId", "authentication_touchid.json",
              {set("/instigator", "null")}, Kind::valueNotFound, "instigator"),
        reads("TouchIdUid", "ESAuthenticationTouchId", "authentication_touchid.json", {},
              {R"("touchid_mode":1,"uid":501})"}),
        reads("TouchIdUidNull", "ESAuthenticationTouchId", "authentication_touchid.json",
              {set("/uid", "null")}, {R"("touchid_mode":1})"}, {R"("uid")"}),
        fails("TouchIdModeWithoutCase", "ESAuthenticationTouchId", "authentication_touchid.json",
              {set("/touchid_mode", "2")}, Kind::dataCorrupted, "touchid_mode"),
        fails("TokenIdAsNumber", "ESAuthenticationToken", "authentication_token.json",
              {set("/token_id", "5")}, Kind::typeMismatch, "token_id"),
        fails("TokenInstigatorNull", "ESAuthenticationToken", "authentication_token.json",
              {set("/instigator", "null")}, Kind::valueNotFound, "instigator"),
        reads("TokenKerberosPrincipal", "ESAuthenticationToken", "authentication_token.json", {},
              {R"("kerberos_principal":"alice@EXAMPLE.ORG")"}),
        reads("TokenWithoutKerberosPrincipal", "ESAuthenticationToken", "authentication_token.json",
              {remove("/kerberos_principal")}, {}, {"kerberos_principal"}),
        fails("AutoUnlockTypeZero", "ESAuthenticationAutoUnlock", "authentication_auto_unlock.json",
              {set("/type", "0")}, Kind::dataCorrupted, "type"),
        reads("AutoUnlockAuthPrompt", "ESAuthenticationAutoUnlock",
              "authentication_auto_unlock.json", {}, {R"("type":2)"}),
        fails("LaunchItemWithoutUid", "ESBTMLaunchItem", "btm_launch_item.json", {remove("/uid")},
              Kind::keyNotFound, "<root>", "uid"),
        fails("LaunchItemLegacyAsNumber", "ESBTMLaunchItem", "btm_launch_item.json",
              {set("/legacy", "0")}, Kind::typeMismatch, "legacy"),
        fails("LaunchItemLegacyAsString", "ESBTMLaunchItem", "btm_launch_item.json",
              {set("/legacy", R"("false")")}, Kind::typeMismatch, "legacy"),
        reads("LaunchItemAppUrlNull", "ESBTMLaunchItem", "btm_launch_item.json",
              {set("/app_url", "null")}, {}, {"app_url"}),
        fails("AuthResultGrantedAsString", "ESAuthResult", "auth_result.json",
              {set("/granted", R"("true")")}, Kind::typeMismatch, "granted"),
        fails("AuthResultRuleClassSeven", "ESAuthResult", "auth_result.json",
              {set("/rule_class", "7")}, Kind::dataCorrupted, "rule_class"),
        fails("ProfileWithoutUuidAndScope", "ESProfile", "profile.json",
              {remove("/uuid"), remove("/scope")}, Kind::keyNotFound, "<root>", "uuid"),
        fails("ProfileSourceTwo", "ESProfile", "profile.json", {set("/install_source", "2")},
              Kind::dataCorrupted, "install_source"),
        fails("SudoPluginTypeSix", "ESSudoRejectInfo", "sudo_reject_info.json",
              {set("/plugin_type", "6")}, Kind::dataCorrupted, "plugin_type"),
        reads("MemberNameHoldingAnIdentifier", "ESODMemberID", "od_member_id.json", {},
              {R"({"member_type":0,"member_value":"2F4A61B0-1C3D-4E5F-8A9B-0C1D2E3F4A5B"})"}),
        fails("MemberTypeThree", "ESODMemberID", "od_member_id.json", {set("/member_type", "3")},
              Kind::dataCorrupted, "member_type"),
        fails("MemberArrayElementNull", "ESODMemberIDArray", "od_member_id_array.json",
              {set("/member_array", R"(["a",null])")}, Kind::valueNotFound, "member_array[1]"),
        reads("MemberArrayEmpty", "ESODMemberIDArray", "od_member_id_array.json",
              {set("/member_array", "[]")}, {R"({"member_type":2,"member_array":[]})"}),
        reads("ExtraKeyIsDropped", "ESProfile", "profile.json", {set("/extra", "[null]")}, {},
              {"extra"})),
    caseName);

}  // namespace
}  // namespace model_test
