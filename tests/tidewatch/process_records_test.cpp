/*
 * Checks how process records, and the stat, file, tty and audit-token records inside them, are
 * read and written. The table builds each row from a fixture plus JSON-pointer edits made with set
 * and remove. The first faulty field in field order decides the expected failure; reading rows
 * instead list text the written form must hold or lack. Two direct tests decode fixtures with
 * JsonDecoder and check field values. They also check that JsonEncoder writes keys in the order
 * fieldKeys gives.
 */
#include "tidewatch/model/process_records.hpp"

#include <gtest/gtest.h>

#include <ranges>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using Kind = tidewatch::ReadingFailure::Kind;
using tidewatch::CodeSigningFlags;
using tidewatch::ESProcess;
using tidewatch::JsonDecoder;
using tidewatch::JsonEncoder;

// Faults in an otherwise sound process: the first faulty field in field order decides.
INSTANTIATE_TEST_SUITE_P(
    Process, ReadingTable,
    ::testing::Values(
        fails("AuditTokenEmpty", "ESProcess", "process_full.json", {set("/audit_token", "{}")},
              Kind::keyNotFound, "audit_token", "asid"),
        fails("PpidAbsentWithLaterKeysAbsent", "ESProcess", "process_full.json",
              {remove("/ppid"), remove("/cdhash"), remove("/executable")}, Kind::keyNotFound,
              "<root>", "ppid"),
        fails("FlagsAsHexString", "ESProcess", "process_full.json",
              {set("/codesigning_flags", "\"0x1\"")}, Kind::typeMismatch, "codesigning_flags"),
        fails("PlatformBinaryAsNumber", "ESProcess", "process_full.json",
              {set("/is_platform_binary", "0")}, Kind::typeMismatch, "is_platform_binary"),
        fails("CdhashNull", "ESProcess", "process_full.json", {set("/cdhash", "null")},
              Kind::valueNotFound, "cdhash"),
        fails("SigningIdNumber", "ESProcess", "process_full.json", {set("/signing_id", "7")},
              Kind::typeMismatch, "signing_id"),
        fails("ExecutableWithoutStat", "ESProcess", "process_full.json",
              {remove("/executable/stat")}, Kind::keyNotFound, "executable", "stat"),
        fails("ExecutableMtimeNumber", "ESProcess", "process_full.json",
              {set("/executable/stat/st_mtimespec", "1709288122")}, Kind::typeMismatch,
              "executable.stat.st_mtimespec"),
        fails("TtyEmptyObject", "ESProcess", "process_full.json", {set("/tty", "{}")},
              Kind::keyNotFound, "tty", "path"),
        fails("StartTimeNumber", "ESProcess", "process_full.json", {set("/start_time", "12")},
              Kind::typeMismatch, "start_time"),
        fails("ParentTokenPidTooLarge", "ESProcess", "process_full.json",
              {set("/parent_audit_token/pid", "9223372036854775808")}, Kind::dataCorrupted,
              "parent_audit_token.pid"),
        fails("ProcessIsArray", "ESProcess", "process_full.json", {set("", "[1]")},
              Kind::typeMismatch, "<root>"),
        fails("StatIsNull", "ESFile", "file.json", {set("/stat", "null")}, Kind::valueNotFound,
              "stat"),
        fails("StatLacksLastField", "Stat", "stat.json", {remove("/st_atimespec")},
              Kind::keyNotFound, "<root>", "st_atimespec"),
        fails("NearMissOfALongKey", "ESProcess", "process_full.json",
              {remove("/executable/stat/st_blksize"), set("/executable/stat/st_blksizf", "4096")},
              Kind::keyNotFound, "executable.stat", "st_blksize"),
        fails("NearMissOfAShortKey", "AuditToken", "audit_token.json",
              {remove("/pid"), set("/pie", "1"), set("/pidd", "1"), set("/pi", "1")},
              Kind::keyNotFound, "<root>", "pid"),
        fails("TokenPidAsString", "AuditToken", "audit_token.json", {set("/pid", "\"12\"")},
              Kind::typeMismatch, "pid"),
        fails("PathTruncatedAsString", "ESFile", "file.json", {set("/path_truncated", "\"false\"")},
              Kind::typeMismatch, "path_truncated"),
        reads("WithoutOptionalFields", "ESProcess", "process_minimal.json", {}, {},
              {"\"signing_id\"", "\"team_id\"", "\"tty\""}),
        reads("NullOptionalsAndUnknownKeys", "ESProcess", "process_nulls_and_unknown_keys.json", {},
              {"\"team_id\":\"ABCDE12345\""},
              {"\"signing_id\"", "\"tty\"", "unknown", "\"extra\"", "null"}),
        reads("EmptyTeamIdIsAValue", "ESProcess", "process_full.json", {},
              {"\"team_id\":\"\"", "\"tty\":{\"path\":\"/dev/ttys003\",\"stat\":{"}),
        reads("UnnamedAndNegativeFlags", "ESProcess", "process_full.json",
              {set("/codesigning_flags", "-9223372036854775808")},
              {"\"codesigning_flags\":-9223372036854775808"}),
        reads("ReorderedStatWithOddTimes", "Stat", "stat_reordered_odd_times.json", {},
              {"\"st_mtimespec\":\"not a date\"",
               "\"st_atimespec\":\"2024-13-45T99:99:99Z \xc3\xa9\\\\\\\"x\""})),
    caseName);

TEST(ProcessRecord, ReadsEveryFieldItsWriterWrites) {
  JsonDecoder decoder;
  auto process = decoder.decode<ESProcess>(readFixture("process_full.json"));
  // decode's result converts to false on failure and carries the error. Each assertion stops the
  // test before value() is used on a failed read.
  ASSERT_TRUE(process) << process.error().text();
  const ESProcess& p = process.value();
  EXPECT_EQ(p.audit_token.pid, 4242);
  EXPECT_EQ(p.parent_audit_token.pid, 1);
  EXPECT_EQ(p.responsible_audit_token.pidversion, 18733);
  // codesigning_flags is compared as a CodeSigningFlags built from the raw number, not from named
  // flags.
  EXPECT_EQ(p.codesigning_flags, CodeSigningFlags(570522385));
  EXPECT_TRUE(p.is_platform_binary);
  EXPECT_FALSE(p.is_es_client);
  EXPECT_EQ(p.signing_id, "com.apple.mdworker_shared");
  // An empty team_id is a present value, unlike the absent team_id of the minimal fixture checked
  // below.
  EXPECT_EQ(p.team_id, "");
  // Asserted first so that the next line never dereferences an empty tty.
  ASSERT_TRUE(p.tty);
  EXPECT_EQ(p.tty->path, "/dev/ttys003");
  // The inode number exceeds 2^32, so st_ino must keep at least 64 bits through reading.
  EXPECT_EQ(p.executable.stat.st_ino, 1152921500312130837);
  EXPECT_EQ(p.executable.stat.st_mode, 33261);
  EXPECT_EQ(p.start_time, "2024-03-01T10:15:22.654321000Z");

  auto minimal = decoder.decode<ESProcess>(readFixture("process_minimal.json"));
  ASSERT_TRUE(minimal) << minimal.error().text();
  // Optional fields absent from the fixture read as empty, not as default values.
  EXPECT_FALSE(minimal.value().signing_id);
  EXPECT_FALSE(minimal.value().team_id);
  EXPECT_FALSE(minimal.value().tty);
}

// Key order is checked on the minimal process, whose written form holds no signing_id, team_id or
// tty, as the WithoutOptionalFields row expects.
TEST(ProcessRecord, WritesKeysInFieldOrder) {
  JsonDecoder decoder;
  JsonEncoder encoder;
  auto process = decoder.decode<ESProcess>(readFixture("process_minimal.json"));
  ASSERT_TRUE(process) << process.error().text();
  const std::string written(encoder.encode(process.value()));
  // Starting at 0 still works for the first key. The written object begins with a brace, so its
  // first key sits at position 1 or later.
  std::size_t previous = 0;
  // fieldKeys is mapped to its key names through a pointer to the name member.
  for (std::string_view key :
       ESProcess::fieldKeys() | std::views::transform(&tidewatch::detail::FieldKey::name)) {
    if (key == "signing_id" || key == "team_id" || key == "tty") continue;
    // The quotes and trailing colon make the search hit a key. It will not hit a string value
    // equal to the name, or a longer key that starts or ends with it.
    const std::size_t at = written.find(std::string("\"").append(key).append("\":"));
    ASSERT_NE(at, std::string::npos) << key;
    // Strictly greater, so each key must appear after the one before it in field order.
    EXPECT_GT(at, previous) << key;
    previous = at;
  }
}

}  // namespace
}  // namespace model_test
