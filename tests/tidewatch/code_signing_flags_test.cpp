/*
 * Tests the code-signing flag set against its JSON form and its set algebra. Each table row is
 * decoded, compared on raw value, named description, signed state and emptiness, then encoded back
 * to the input text. The remaining tests pin which JSON kinds fail to decode, which flags the two
 * masks unite, and how the set operations and the reporting insert, remove and update act on the
 * bits.
 */
#include "tidewatch/model/code_signing_flags.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "model_test_support.hpp"

namespace model_test {
namespace {

using Flags = tidewatch::CodeSigningFlags;

// Expected description for -1, where every bit is set: each named flag appears once, joined by " |
// ", in the order description() must emit them.
const char* const kAllNames =
    "CS_VALID | CS_ADHOC | CS_GET_TASK_ALLOW | CS_INSTALLER | CS_HARD | CS_KILL | "
    "CS_CHECK_EXPIRATION | CS_RESTRICT | CS_ENFORCEMENT | CS_REQUIRE_LV | "
    "CS_ENTITLEMENTS_VALIDATED | CS_NVRAM_UNRESTRICTED | CS_EXEC_SET_HARD | CS_EXEC_SET_KILL | "
    "CS_EXEC_SET_ENFORCEMENT | CS_EXEC_INHERIT_SIP | CS_KILLED | CS_DYLD_PLATFORM | "
    "CS_PLATFORM_BINARY | CS_PLATFORM_PATH | CS_DEBUGGED | CS_SIGNED | CS_DEV_CODE | "
    "CS_DATAVAULT_CONTROLLER";

struct FlagsCase {
  const char* json;
  std::int64_t rawValue;
  const char* description;
  bool isSigned;
};

// Lets gtest name a failing row by its JSON text.
void PrintTo(const FlagsCase& c, std::ostream* out) { *out << c.json; }

class FlagsValue : public ::testing::TestWithParam<FlagsCase> {};

TEST_P(FlagsValue, ReadsKeepsAllBitsDescribesAndWritesBack) {
  const FlagsCase& c = GetParam();
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  auto flags = decoder.decode<Flags>(c.json);
  ASSERT_TRUE(flags) << flags.error().text();
  EXPECT_EQ(flags.value().rawValue(), c.rawValue);
  EXPECT_EQ(flags.value().description(), c.description);
  EXPECT_EQ(flags.value().isSigned(), c.isSigned);
  EXPECT_EQ(flags.value().isEmpty(), c.rawValue == 0);
  // Encoding must give back the input text unchanged, so -1 is written as -1 and 4294967296 keeps
  // its bit above the low 32.
  EXPECT_EQ(encoder.encode(flags.value()), c.json);
}

// 0x10 and 0x100000000 set only unnamed bits, so their description is empty while the raw value
// survives. 0x3F02 splits into seven names: 0x2 plus each bit from 0x100 through 0x2000.
INSTANTIATE_TEST_SUITE_P(
    Table, FlagsValue,
    ::testing::Values(FlagsCase{"0", 0, "", false},
                      FlagsCase{"536870912", 0x20000000, "CS_SIGNED", true},
                      FlagsCase{"16", 0x10, "", false},
                      FlagsCase{"16130", 0x3F02,
                                "CS_ADHOC | CS_HARD | CS_KILL | CS_CHECK_EXPIRATION | "
                                "CS_RESTRICT | CS_ENFORCEMENT | CS_REQUIRE_LV",
                                false},
                      FlagsCase{"2147483648", 0x80000000, "CS_DATAVAULT_CONTROLLER", false},
                      FlagsCase{"4294967296", 0x100000000, "", false},
                      FlagsCase{"-1", -1, kAllNames, true}));

TEST(CodeSigningFlags, ReadingNeedsANumber) {
  tidewatch::JsonDecoder decoder;
  // A quoted number is a JSON string, so it fails as a type mismatch, while null counts as no
  // value at all.
  auto text = decoder.decode<Flags>(R"("1")");
  ASSERT_FALSE(text);
  EXPECT_EQ(text.error().kind, tidewatch::ReadingFailure::Kind::typeMismatch);
  auto null = decoder.decode<Flags>("null");
  ASSERT_FALSE(null);
  EXPECT_EQ(null.error().kind, tidewatch::ReadingFailure::Kind::valueNotFound);
}

TEST(CodeSigningFlags, MasksUniteTheirFlags) {
  EXPECT_EQ(Flags::CS_ALLOWED_MACHO,
            (Flags{Flags::CS_ADHOC, Flags::CS_HARD, Flags::CS_KILL, Flags::CS_CHECK_EXPIRATION,
                   Flags::CS_RESTRICT, Flags::CS_ENFORCEMENT, Flags::CS_REQUIRE_LV}));
  EXPECT_EQ(Flags::CS_ENTITLEMENT_FLAGS,
            (Flags{Flags::CS_GET_TASK_ALLOW, Flags::CS_INSTALLER, Flags::CS_NVRAM_UNRESTRICTED,
                   Flags::CS_DATAVAULT_CONTROLLER}));
  // The four flags sum to 0x8000800C, and CS_DATAVAULT_CONTROLLER supplies 0x80000000, as in the
  // table.
  EXPECT_EQ(Flags::CS_ENTITLEMENT_FLAGS.rawValue(), 0x8000800C);
  EXPECT_EQ(Flags{}.rawValue(), 0);
}

TEST(CodeSigningFlags, SetOperationsWorkOnTheBits) {
  // With a = 1100 and b = 1010: union 1110, intersection 1000, symmetric difference 0110, a minus
  // b 0100. Each in-place form must leave the same bits as its returning form.
  const Flags a(0b1100), b(0b1010);
  EXPECT_EQ(a.unionWith(b).rawValue(), 0b1110);
  EXPECT_EQ(a.intersection(b).rawValue(), 0b1000);
  EXPECT_EQ(a.symmetricDifference(b).rawValue(), 0b0110);
  EXPECT_EQ(a.subtracting(b).rawValue(), 0b0100);
  Flags c = a;
  c.formUnion(b);
  EXPECT_EQ(c.rawValue(), 0b1110);
  c = a;
  c.formIntersection(b);
  EXPECT_EQ(c.rawValue(), 0b1000);
  c = a;
  c.formSymmetricDifference(b);
  EXPECT_EQ(c.rawValue(), 0b0110);
  c = a;
  c.subtract(b);
  EXPECT_EQ(c.rawValue(), 0b0100);
  EXPECT_TRUE(a.contains(Flags(0b0100)));
  EXPECT_FALSE(a.contains(b));
  EXPECT_TRUE(Flags(0b0100).isSubset(a));
  EXPECT_FALSE(b.isSubset(a));
  EXPECT_TRUE(a.isSuperset(Flags(0b1000)));
  EXPECT_TRUE(a.isDisjoint(Flags(0b0011)));
  EXPECT_FALSE(a.isDisjoint(b));
}

TEST(CodeSigningFlags, InsertRemoveAndUpdateReportWhatWasThere) {
  Flags flags = Flags::CS_VALID;
  // Reports inserted even though CS_VALID was already set, and hands back the argument. Inserting
  // the fully present CS_SIGNED again reports false.
  auto inserted = flags.insert(Flags{Flags::CS_VALID, Flags::CS_SIGNED});
  EXPECT_TRUE(inserted.inserted);
  EXPECT_EQ(inserted.memberAfterInsert, (Flags{Flags::CS_VALID, Flags::CS_SIGNED}));
  auto again = flags.insert(Flags::CS_SIGNED);
  EXPECT_FALSE(again.inserted);
  EXPECT_EQ(again.memberAfterInsert, Flags::CS_SIGNED);

  // remove and update both return the part of the argument that was already present, CS_SIGNED
  // here, or nullopt when none of it was.
  EXPECT_EQ(flags.remove(Flags{Flags::CS_SIGNED, Flags::CS_KILL}), Flags::CS_SIGNED);
  EXPECT_EQ(flags, Flags::CS_VALID);
  EXPECT_EQ(flags.remove(Flags::CS_SIGNED), std::nullopt);
  EXPECT_EQ(flags, Flags::CS_VALID);

  EXPECT_EQ(flags.update(Flags::CS_KILL), std::nullopt);
  EXPECT_EQ(flags.update(Flags{Flags::CS_KILL, Flags::CS_HARD}), Flags::CS_KILL);
  EXPECT_EQ(flags, (Flags{Flags::CS_VALID, Flags::CS_KILL, Flags::CS_HARD}));
}

}  // namespace
}  // namespace model_test
