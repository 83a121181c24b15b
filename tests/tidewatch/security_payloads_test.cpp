// What the payloads of authentication, session, authorization, directory-service, XPC and
// network-flow events do beyond the common rules: the authentication details union, lists of
// records that fail at a position, enumerations that fail at their own field, and records of one
// shape that each look only for their own keys. The rows start from the recorded lines.
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "model_test_support.hpp"
#include "tidewatch/model/event.hpp"

namespace model_test {
namespace {

using namespace tidewatch;
using Kind = ReadingFailure::Kind;

// Each call registers one event payload under the name that the rows below pass as their record.
// The array only holds the results, so the calls run when the file's statics are initialized.
const bool kRegistered[] = {
    registerRecord<ESEvent_authentication>("ESEvent_authentication"),
    registerRecord<ESEvent_lw_session_lock>("ESEvent_lw_session_lock"),
    registerRecord<ESEvent_login_logout>("ESEvent_login_logout"),
    registerRecord<ESEvent_screensharing_attach>("ESEvent_screensharing_attach"),
    registerRecord<ESEvent_openssh_login>("ESEvent_openssh_login"),
    registerRecord<ESEvent_openssh_logout>("ESEvent_openssh_logout"),
    registerRecord<ESEvent_su>("ESEvent_su"),
    registerRecord<ESEvent_authorization_judgement>("ESEvent_authorization_judgement"),
    registerRecord<ESEvent_btm_launch_item_remove>("ESEvent_btm_launch_item_remove"),
    registerRecord<ESEvent_xp_malware_remediated>("ESEvent_xp_malware_remediated"),
    registerRecord<ESEvent_profile_remove>("ESEvent_profile_remove"),
    registerRecord<ESEvent_od_group_add>("ESEvent_od_group_add"),
    registerRecord<ESEvent_od_group_remove>("ESEvent_od_group_remove"),
    registerRecord<ESEvent_od_group_set>("ESEvent_od_group_set"),
    registerRecord<ESEvent_od_disable_user>("ESEvent_od_disable_user"),
    registerRecord<ESEvent_od_create_group>("ESEvent_od_create_group"),
    registerRecord<ESEvent_od_modify_password>("ESEvent_od_modify_password"),
    registerRecord<ESEvent_od_attribute_value_add>("ESEvent_od_attribute_value_add"),
    registerRecord<ESEvent_od_attribute_set>("ESEvent_od_attribute_set"),
    registerRecord<ESEvent_xpc_connect>("ESEvent_xpc_connect"),
    registerRecord<ESEvent_networkflow>("ESEvent_networkflow"),
};

// The payload of one recorded line of tests/fixtures/events/<event>.jsonl, with edits.
std::string payload(const std::string& event, std::size_t line,
                    const std::vector<Edit>& edits = {}) {
  // Builds a payload from a recorded message in three steps. The whole message line is parsed,
  // then the event's payload is taken out and written back as standalone text, then the edits
  // apply to that text. Edited rows therefore differ from the recorded line only where their edits
  // say.
  rapidjson::Document message;
  // line counts from zero: payload("authentication", 8) takes the ninth recorded line of
  // authentication.jsonl.
  message.Parse(readEventFixture(event).at(line).c_str());
  // The payload sits under event and then under the bare event name, as in
  // message["event"]["authentication"]. Rows pass that bare name, not the ESEvent_ record name.
  // This is what lets one event's recorded line be fed to a different record.
  const rapidjson::Value& value = message["event"][event.c_str()];
  rapidjson::StringBuffer buffer;
  // A compact rapidjson writer serializes just the payload value and keeps the member order of the
  // recorded line.
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  // Accept walks the value and feeds each member to the writer. The value still belongs to
  // message, which lives until the function returns.
  value.Accept(writer);
  // Edits apply after extraction, so their pointers, such as /data/touchid, start at the payload
  // root rather than at the whole message.
  return applyEdits(buffer.GetString(), edits);
}

// authentication reads data member by member whatever type says. Type 1 keeps od and writes no
// touchid, and all-null members leave data as {}. Unknown type 5 fails before the removed data is
// noticed, and od is checked before touchid. Lists fail at their first failing index, and
// result_count is not checked against results. Array audit tokens and a numeric remote_port fail
// as type mismatches. Feeding login_logout's line to lw_session_lock fails at
// graphical_session_id, while od_attribute_set reads od_attribute_value_add's line and drops
// attribute_value.
INSTANTIATE_TEST_SUITE_P(
    SecurityPayloads, ReadingTable,
    ::testing::Values(
        // `data` holds whatever members came, whichever `type` names; `type` chooses none.
        readsOn("AuthenticationDataEmpty", "ESEvent_authentication",
                payload("authentication", 0, {set("/data", "{}")}), {R"("type":0,"data":{})"}),
        readsOn("AuthenticationDataMembersAllNull", "ESEvent_authentication",
                payload("authentication", 8), {R"("success":false,"type":4,"data":{})"}),
        readsOn("AuthenticationTouchIdTypeHoldingOd", "ESEvent_authentication",
                payload("authentication", 0, {set("/type", "1")}),
                {R"("type":1,"data":{"od":{)", R"("record_name":"alice")"}, {"touchid"}),
        readsOn("AuthenticationOdAndToken", "ESEvent_authentication",
                payload("authentication", 7,
                        {remove("/data/touchid"), set("/data/auto_unlock", "null")}),
                {R"("data":{"od":{)", R"("token":{)",
                 R"("token_id":"com.apple.pivtoken:3A7F0D2C")"},
                {"touchid", "auto_unlock"}),
        failsOn("AuthenticationWithoutData", "ESEvent_authentication",
                payload("authentication", 2, {remove("/data")}), Kind::keyNotFound, "<root>",
                "data"),
        failsOn("AuthenticationUnknownTypeBeforeMissingData", "ESEvent_authentication",
                payload("authentication", 2, {set("/type", "5"), remove("/data")}),
                Kind::dataCorrupted, "type"),
        failsOn("AuthenticationDataArray", "ESEvent_authentication",
                payload("authentication", 2, {set("/data", R"([{"touchid":null}])")}),
                Kind::typeMismatch, "data"),
        failsOn("AuthenticationMemberNotObject", "ESEvent_authentication",
                payload("authentication", 6, {set("/data/auto_unlock", R"("alice")")}),
                Kind::typeMismatch, "data.auto_unlock"),
        failsOn("AuthenticationOdFailsBeforeTouchId", "ESEvent_authentication",
                payload("authentication", 7,
                        {remove("/data/od/record_name"), set("/data/touchid/touchid_mode", "2")}),
                Kind::keyNotFound, "data.od", "record_name"),
        failsOn("AuthenticationTouchIdModeUnknown", "ESEvent_authentication",
                payload("authentication", 2, {set("/data/touchid/touchid_mode", "2")}),
                Kind::dataCorrupted, "data.touchid.touchid_mode"),

        // A list of records fails at the position of its first failing element.
        failsOn("JudgementSecondResultWithoutGranted", "ESEvent_authorization_judgement",
                payload("authorization_judgement", 1, {remove("/results/1/granted")}),
                Kind::keyNotFound, "results[1]", "granted"),
        failsOn("JudgementResultRuleClassUnknown", "ESEvent_authorization_judgement",
                payload("authorization_judgement", 1, {set("/results/0/rule_class", "7")}),
                Kind::dataCorrupted, "results[0].rule_class"),
        failsOn("JudgementResultNotObject", "ESEvent_authorization_judgement",
                payload("authorization_judgement", 1,
                        {set("/results/1", R"("com.example.helper.install")")}),
                Kind::typeMismatch, "results[1]"),
        readsOn("JudgementCountIsNotTheListLength", "ESEvent_authorization_judgement",
                payload("authorization_judgement", 0, {set("/result_count", "2")}),
                {R"("result_count":2,"results":[{"right_name":"system.privilege.admin")"}),

        // An enumeration value without a case fails at its own field, before later fields.
        failsOn("AttachAddressTypeFour", "ESEvent_screensharing_attach",
                payload("screensharing_attach", 0, {set("/source_address_type", "4")}),
                Kind::dataCorrupted, "source_address_type"),
        failsOn("SshLoginResultTypeTen", "ESEvent_openssh_login",
                payload("openssh_login", 0, {set("/result_type", "10")}), Kind::dataCorrupted,
                "result_type"),
        failsOn("XpcDomainTypeZero", "ESEvent_xpc_connect",
                payload("xpc_connect", 0, {set("/service_domain_type", "0")}), Kind::dataCorrupted,
                "service_domain_type"),
        failsOn("XpcDomainTypeNine", "ESEvent_xpc_connect",
                payload("xpc_connect", 0, {set("/service_domain_type", "9")}), Kind::dataCorrupted,
                "service_domain_type"),
        failsOn("XpcDomainTypeAsName", "ESEvent_xpc_connect",
                payload("xpc_connect", 0,
                        {set("/service_domain_type", R"("ES_XPC_DOMAIN_TYPE_SYSTEM")")}),
                Kind::typeMismatch, "service_domain_type"),
        failsOn("FlowProtocolFiveBeforeMissingDirection", "ESEvent_networkflow",
                payload("networkflow", 0, {set("/flow_protocol", "5"), remove("/direction")}),
                Kind::dataCorrupted, "flow_protocol"),
        failsOn("FlowTypeZero", "ESEvent_networkflow",
                payload("networkflow", 0, {set("/flow_type", "0")}), Kind::dataCorrupted,
                "flow_type"),
        failsOn("PasswordAccountTypeTwo", "ESEvent_od_modify_password",
                payload("od_modify_password", 0, {set("/account_type", "2")}), Kind::dataCorrupted,
                "account_type"),
        failsOn("AttributeRecordTypeTwoBeforeMissingName", "ESEvent_od_attribute_value_add",
                payload("od_attribute_value_add", 0,
                        {set("/record_type", "2"), remove("/attribute_name")}),
                Kind::dataCorrupted, "record_type"),
        failsOn("GroupMemberTypeThree", "ESEvent_od_group_add",
                payload("od_group_add", 0, {set("/member/member_type", "3")}), Kind::dataCorrupted,
                "member.member_type"),

        // Newer systems write an audit token as an array: refused where it stands.
        failsOn("FlowInstigatorTokenAsArray", "ESEvent_networkflow",
                payload("networkflow", 0,
                        {set("/instigator/audit_token", "[501,501,20,501,20,4242,100017,18733]")}),
                Kind::typeMismatch, "instigator.audit_token"),
        failsOn("RemediatedTokenAsArray", "ESEvent_xp_malware_remediated",
                payload("xp_malware_remediated", 0,
                        {set("/remediated_process_audit_token",
                             "[501,501,20,501,20,4242,100017,18733]")}),
                Kind::typeMismatch, "remediated_process_audit_token"),
        failsOn("FlowPortAsNumber", "ESEvent_networkflow",
                payload("networkflow", 0, {set("/remote_port", "443")}), Kind::typeMismatch,
                "remote_port"),

        // Records of one shape: each looks only for its own keys, required where its own is.
        failsOn("LockWithUidInsteadOfSessionId", "ESEvent_lw_session_lock",
                payload("login_logout", 0), Kind::keyNotFound, "<root>", "graphical_session_id"),
        failsOn("LogoutWithSessionIdInsteadOfUid", "ESEvent_login_logout",
                payload("lw_session_lock", 0), Kind::keyNotFound, "<root>", "uid"),
        failsOn("SshLogoutAddressNull", "ESEvent_openssh_logout",
                payload("openssh_logout", 0, {set("/source_address", "null")}), Kind::valueNotFound,
                "source_address"),
        failsOn("AttachWithoutAuthenticationType", "ESEvent_screensharing_attach",
                payload("screensharing_attach", 2, {remove("/authentication_type")}),
                Kind::keyNotFound, "<root>", "authentication_type"),
        failsOn("SuWithoutFromUidAndArgc", "ESEvent_su",
                payload("su", 0, {remove("/from_uid"), remove("/argc")}), Kind::keyNotFound,
                "<root>", "from_uid"),
        readsOn("LaunchItemRemoveIgnoresExecutablePath", "ESEvent_btm_launch_item_remove",
                payload("btm_launch_item_add", 0), {R"("item":{"item_type":4)"},
                {"executable_path"}),
        readsOn("ProfileRemoveIgnoresIsUpdate", "ESEvent_profile_remove", payload("profile_add", 1),
                {R"("identifier":"com.sample.proxy")"}, {"is_update"}),
        failsOn("GroupRemoveFromSetPayload", "ESEvent_od_group_remove", payload("od_group_set", 0),
                Kind::keyNotFound, "<root>", "member"),
        failsOn("GroupSetFromAddPayload", "ESEvent_od_group_set", payload("od_group_add", 0),
                Kind::keyNotFound, "<root>", "members"),
        failsOn("GroupSetMembersAsArray", "ESEvent_od_group_set",
                payload("od_group_set", 0,
                        {set("/members", R"([{"member_type":0,"member_array":["alice"]}])")}),
                Kind::typeMismatch, "members"),
        failsOn("DisableUserFromGroupPayload", "ESEvent_od_disable_user",
                payload("od_create_group", 0), Kind::keyNotFound, "<root>", "user_name"),
        failsOn("CreateGroupFromUserPayload", "ESEvent_od_create_group",
                payload("od_disable_user", 0), Kind::keyNotFound, "<root>", "group_name"),
        failsOn("ValueAddFromSetPayload", "ESEvent_od_attribute_value_add",
                payload("od_attribute_set", 0), Kind::keyNotFound, "<root>", "attribute_value"),
        readsOn("SetFromValueAddPayload", "ESEvent_od_attribute_set",
                payload("od_attribute_value_add", 0),
                {R"("attribute_name":"dsAttrTypeStandard:AuthenticationAuthority","node_name")"},
                {"attribute_value"})),
    caseName);

}  // namespace
}  // namespace model_test
