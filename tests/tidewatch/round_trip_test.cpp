// Reading what the writer wrote gives the same values, and writing those again the same bytes;
// for every record kind of the model.
#include <gtest/gtest.h>

#include "model_test_support.hpp"

namespace model_test {
namespace {

// One row names the record kind, as registered in recordReaders(), and the fixture to read first.
struct RoundTripCase {
  std::string record;
  std::string fixture;
  // The fixture holds exactly the record's keys, none null: the written form has the same
  // members and values, order apart.
  bool exactKeys;
};

// gtest prints a parameter through this overload; the fixture name alone is enough to tell the
// rows apart.
void PrintTo(const RoundTripCase& c, std::ostream* out) { *out << c.fixture; }

class RoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(RoundTrip, ReadingTheWrittenFormGivesTheSameValuesAndBytes) {
  const RoundTripCase& c = GetParam();
  // An unknown record name fails the row here, before the lookup result is used below.
  auto reader = recordReaders().find(c.record);
  ASSERT_NE(reader, recordReaders().end()) << "no record kind " << c.record;
  const std::string fixture = readFixture(c.fixture);

  const Outcome first = reader->second(fixture);
  ASSERT_FALSE(first.failure) << first.failure->text();
  // The second read starts from the first read's written text, not from the fixture. Both dump and
  // written must therefore stay unchanged after one more pass through the writer.
  const Outcome second = reader->second(first.written);
  ASSERT_FALSE(second.failure) << second.failure->text();
  EXPECT_EQ(second.dump, first.dump);
  EXPECT_EQ(second.written, first.written);
  // The process fixture with nulls and unknown keys is written without them, as the reading rows
  // expect. It cannot match its fixture member for member, so its row, like the thread-state one,
  // skips this check.
  if (c.exactKeys) {
    EXPECT_TRUE(sameJson(first.written, fixture)) << first.written;
  }
}

INSTANTIATE_TEST_SUITE_P(
    EveryRecord, RoundTrip,
    ::testing::Values(RoundTripCase{"AuditToken", "audit_token.json", true},
                      RoundTripCase{"Stat", "stat.json", true},
                      RoundTripCase{"Stat", "stat_reordered_odd_times.json", true},
                      RoundTripCase{"ESFile", "file.json", true},
                      RoundTripCase{"ESProcess", "process_full.json", true},
                      RoundTripCase{"ESProcess", "process_minimal.json", true},
                      RoundTripCase{"ESProcess", "process_nulls_and_unknown_keys.json", false},
                      RoundTripCase{"Statfs", "statfs.json", true},
                      RoundTripCase{"ESFD", "fd_with_pipe.json", true},
                      RoundTripCase{"ESFD", "fd_without_pipe.json", true},
                      RoundTripCase{"AttrList", "attrlist.json", true},
                      RoundTripCase{"ESThreadState", "thread_state_extra_keys.json", false},
                      RoundTripCase{"ESAuthenticationOd", "authentication_od.json", true},
                      RoundTripCase{"ESAuthenticationTouchId", "authentication_touchid.json", true},
                      RoundTripCase{"ESAuthenticationToken", "authentication_token.json", true},
                      RoundTripCase{"ESAuthenticationAutoUnlock", "authentication_auto_unlock.json",
                                    true},
                      RoundTripCase{"ESBTMLaunchItem", "btm_launch_item.json", true},
                      RoundTripCase{"ESAuthResult", "auth_result.json", true},
                      RoundTripCase{"ESProfile", "profile.json", true},
                      RoundTripCase{"ESSudoRejectInfo", "sudo_reject_info.json", true},
                      RoundTripCase{"ESODMemberID", "od_member_id.json", true},
                      RoundTripCase{"ESODMemberIDArray", "od_member_id_array.json", true}),
    [](const auto& info) {
      // The test name is the fixture name up to its first dot, with underscores removed:
      // stat_reordered_odd_times.json gives statreorderedoddtimes. Names come from fixtures rather
      // than records because the Stat, ESProcess and ESFD records each appear in more than one
      // row.
      std::string name = info.param.fixture.substr(0, info.param.fixture.find('.'));
      std::erase(name, '_');
      return name;
    });

}  // namespace
}  // namespace model_test
