// The reading and writing rules that every record follows, on a record that has a field of every
// kind, the renamed key included.
#include <gtest/gtest.h>

#include "model_test_support.hpp"
#include "tidewatch/model/detail/record_coding.hpp"
#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/process_records.hpp"

namespace model_test {

// A record with one field of each kind the coding handles: integer, boolean, text, optional text,
// integer array, optional text array, an optional nested record (AuditToken), an enumeration, a
// flag set, and an optional enumeration read under another key. The rows below rely on the field
// order as declared here.
struct Sample {
  // The third element of the last entry sets the JSON key to "protocol". The rows show that the
  // field name proto is then neither read nor written, and that "protocol" must match exactly.
  TIDEWATCH_FIELDS((std::int64_t, count), (bool, flag), (std::string, name),
                   (std::optional<std::string>, note), (std::vector<std::int64_t>, numbers),
                   (std::optional<std::vector<std::string>>, words),
                   (std::optional<tidewatch::AuditToken>, token), (tidewatch::ESSocketType, kind),
                   (tidewatch::CodeSigningFlags, flags),
                   (std::optional<tidewatch::ESIPProtocol>, proto, "protocol"));
};
TIDEWATCH_CODING(Sample)

namespace {

using Kind = tidewatch::ReadingFailure::Kind;

// A namespace-scope constant, so the registration runs during static initialisation, before any
// test. The rows then refer to the record by the name "Sample".
const bool kRegistered = registerRecord<Sample>("Sample");

// A sound object, with `insert` placed before its closing brace.
std::string sample(const std::string& insert = "") {
  // Holds the six required keys (count, flag, name, numbers, kind, flags) and none of the optional
  // ones. `insert` follows "flags":0 directly, so it must begin with a comma, as in
  // sample(R"(,"note":"a")").
  return R"({"count":1,"flag":true,"name":"n","numbers":[],"kind":1,"flags":0)" + insert + "}";
}

// A sound object whose member `key` holds `json` instead, at the same place.
std::string with(const std::string& key, const std::string& json) {
  std::string text = sample();
  // Adds 3 for the two quotes and the colon, landing on the value's first character. Example: in
  // {"count":1,... the key text starts at 1, so start = 1 + 5 + 3 = 9, the position of the 1.
  const std::size_t start = text.find("\"" + key + "\":") + key.size() + 3;
  // The value ends at the next comma or brace. This holds because every value in sample() is free
  // of commas; the replacement may contain them, as with [1,null].
  const std::size_t end = text.find_first_of(",}", start);
  return text.replace(start, end - start, json);
}

// Shorthand for the many rows that vary only the count field.
std::string count(const std::string& json) { return with("count", json); }

// Notable rows: a required key holding null fails as valueNotFound, not keyNotFound. Keys match
// only exactly, but after unescaping. The first of two duplicate keys wins, even when it is
// malformed. Integers must fit in signed 64 bits and carry no fraction or exponent, not even 1.0.
// Numbers the parser itself refuses fail at <root>. With sorted keys, the reported fault is the
// first in field order: name comes before kind, and the missing flag before kind:9.
INSTANTIATE_TEST_SUITE_P(
    Conventions, ReadingTable,
    ::testing::Values(
        readsOn("UnknownKeysOfAnyTypeAreIgnored", "Sample",
                sample(R"(,"extra":[1,null,{}],"other":null,"more":{"count":"x"})"),
                {R"("count":1)"}, {"extra", "other", "more", "null"}),
        failsOn("IntegerAsString", "Sample", count(R"("12")"), Kind::typeMismatch, "count"),
        failsOn("RequiredNullIsNotMissing", "Sample", count("null"), Kind::valueNotFound, "count"),
        failsOn("FirstOfTwoMissingKeys", "Sample", R"({"flag":true,"numbers":[],"kind":1})",
                Kind::keyNotFound, "<root>", "count"),
        failsOn("KeyInOtherCaseIsUnknown", "Sample",
                R"({"Count":1,"flag":true,"name":"n","numbers":[],"kind":1,"flags":0})",
                Kind::keyNotFound, "<root>", "count"),
        readsOn("EscapedKeyMatchesAfterUnescaping", "Sample",
                R"({"co\u0075nt":5,"flag":true,"name":"n","numbers":[],"kind":1,"flags":0})",
                {R"("count":5)"}),
        readsOn("OptionalNullIsEmptyAndNotWritten", "Sample",
                sample(R"(,"note":null,"words":null,"token":null,"protocol":null)"), {},
                {"note", "words", "token", "protocol", "null"}),
        readsOn("EmptyTextAndEmptyArrayAreValues", "Sample", sample(R"(,"note":"","words":[])"),
                {R"("note":"")", R"("words":[])", R"("numbers":[])"}),
        failsOn("OptionalRecordAsEmptyObject", "Sample", sample(R"(,"token":{})"),
                Kind::keyNotFound, "token", "asid"),
        failsOn("OptionalOfWrongType", "Sample", sample(R"(,"note":7)"), Kind::typeMismatch,
                "note"),
        failsOn("EnumerationWithoutCase", "Sample", with("kind", "7"), Kind::dataCorrupted, "kind"),
        failsOn("EnumerationAsString", "Sample", with("kind", R"("1")"), Kind::typeMismatch,
                "kind"),
        failsOn("EnumerationAsFraction", "Sample", with("kind", "1.0"), Kind::dataCorrupted,
                "kind"),
        readsOn("FlagSetKeepsUnnamedBits", "Sample", with("flags", "16"), {R"("flags":16)"}),
        failsOn("FlagSetAsString", "Sample", with("flags", R"("16")"), Kind::typeMismatch, "flags"),
        readsOn("RenamedKeyIsReadAndWritten", "Sample", sample(R"(,"protocol":17)"),
                {R"("protocol":17)"}, {R"("proto")"}),
        readsOn("FieldNameIsNotTheRenamedKey", "Sample", sample(R"(,"proto":17)"), {},
                {R"("proto)"}),
        readsOn("NearMissOfAnEightByteKeyIsUnknown", "Sample", sample(R"(,"protocoL":6)"), {},
                {"protocol"}),
        failsOn("RenamedKeyWithoutCase", "Sample", sample(R"(,"protocol":5)"), Kind::dataCorrupted,
                "protocol"),
        failsOn("ArrayElementOfWrongType", "Sample", with("numbers", R"(["1",2])"),
                Kind::typeMismatch, "numbers[0]"),
        failsOn("ArrayElementNull", "Sample", with("numbers", "[1,null]"), Kind::valueNotFound,
                "numbers[1]"),
        failsOn("ArrayAsObject", "Sample", with("numbers", "{}"), Kind::typeMismatch, "numbers"),
        failsOn("OptionalArrayElementNull", "Sample", sample(R"(,"words":["a",null])"),
                Kind::valueNotFound, "words[1]"),
        failsOn("BooleanAsNumber", "Sample", with("flag", "0"), Kind::typeMismatch, "flag"),
        failsOn("BooleanAsString", "Sample", with("flag", R"("true")"), Kind::typeMismatch, "flag"),
        failsOn("StringAsNumber", "Sample", with("name", "5"), Kind::typeMismatch, "name"),
        readsOn("LargestInteger", "Sample", count("9223372036854775807"),
                {R"("count":9223372036854775807)"}),
        readsOn("SmallestInteger", "Sample", count("-9223372036854775808"),
                {R"("count":-9223372036854775808)"}),
        readsOn("NegativeZero", "Sample", count("-0"), {R"("count":0)"}),
        failsOn("JustAboveTheRange", "Sample", count("9223372036854775808"), Kind::dataCorrupted,
                "count"),
        failsOn("AboveUnsignedRangeIsRefusedByTheParser", "Sample", count("18446744073709551616"),
                Kind::dataCorrupted, "<root>"),
        failsOn("JustBelowTheRangeIsRefusedByTheParser", "Sample", count("-9223372036854775809"),
                Kind::dataCorrupted, "<root>"),
        failsOn("IntegralFraction", "Sample", count("1.0"), Kind::dataCorrupted, "count"),
        failsOn("Exponent", "Sample", count("1e3"), Kind::dataCorrupted, "count"),
        failsOn("Fraction", "Sample", count("1.5"), Kind::dataCorrupted, "count"),
        readsOn("DuplicateKeyFirstWins", "Sample", sample(R"(,"count":2,"note":"a","note":"b")"),
                {R"("count":1)", R"("note":"a")"}, {R"("note":"b")"}),
        failsOn("DuplicateKeyFirstWinsEvenWhenMalformed", "Sample",
                R"({"count":"x","count":1,"flag":true,"name":"n","numbers":[],"kind":1,"flags":0})",
                Kind::typeMismatch, "count"),
        readsOn("EscapesAndNulInTextsSurvive", "Sample",
                with("name", R"("a\u0000b\n\"\\\/\u00e9\ud83d\ude00\t")"),
                {R"("name":"a\u0000b\n\"\\/)"
                 "\xc3\xa9\xf0\x9f\x98\x80"
                 R"(\t")"}),
        readsOn("KeysSortedAsTheEventToolPrintsThem", "Sample",
                R"({"count":3,"flag":true,"flags":0,"kind":2,"name":"n","note":null,"numbers":[4],)"
                R"("other":1,"protocol":6,"token":null,"words":[]})",
                {R"("count":3)", R"("kind":2)", R"("numbers":[4])", R"("protocol":6)",
                 R"("words":[])"},
                {"note", "token", "other"}),
        readsOn("KeysInNoOrder", "Sample",
                R"({"words":["w"],"kind":1,"name":"n","zz":0,"flags":0,"count":3,"numbers":[],)"
                R"("a":0,"flag":false})",
                {R"("count":3)", R"("flag":false)", R"("words":["w"])"}, {"zz", R"("a")"}),
        failsOn("FirstFaultInFieldOrderWhenKeysAreSorted", "Sample",
                R"({"count":1,"flag":true,"flags":0,"kind":9,"name":5,"numbers":[]})",
                Kind::typeMismatch, "name"),
        failsOn("MissingKeyBeforeALaterFaultWhenKeysAreSorted", "Sample",
                R"({"count":1,"flags":0,"kind":9,"name":"n","numbers":[]})", Kind::keyNotFound,
                "<root>", "flag"),
        failsOn("TextCutOffInsideAnObject", "Sample", R"({"count":1,"flag":tr)",
                Kind::dataCorrupted, "<root>"),
        failsOn("EmptyText", "Sample", "", Kind::dataCorrupted, "<root>"),
        failsOn("TrailingText", "Sample", sample() + " {}", Kind::dataCorrupted, "<root>"),
        failsOn("InvalidUtf8", "Sample", with("name", "\"\xff\""), Kind::dataCorrupted, "<root>"),
        failsOn("RootArray", "Sample", "[]", Kind::typeMismatch, "<root>"),
        failsOn("RootString", "Sample", R"("x")", Kind::typeMismatch, "<root>"),
        failsOn("RootNumber", "Sample", "3", Kind::typeMismatch, "<root>"),
        failsOn("RootNull", "Sample", "null", Kind::valueNotFound, "<root>")),
    caseName);

// The path runs from the root: the member "words", then an element with an empty key and index 2.
// lastPathText renders that last element as "Index 2". text() joins the kind, the path and the
// description.
TEST(ReadingFailure, CarriesPathElementsKeysAndPositionsFromTheRoot) {
  tidewatch::JsonDecoder decoder;
  // "a" and "b" read as strings; the 3 at index 2 is the first fault.
  auto result = decoder.decode<Sample>(sample(R"(,"words":["a","b",3])"));
  ASSERT_FALSE(result);
  const tidewatch::ReadingFailure& failure = result.error();
  // Each PathElement pairs a key with an optional index. An array position has an empty key and an
  // index, while a member has a key and no index.
  const std::vector<tidewatch::PathElement> expected = {{"words", std::nullopt}, {"", 2}};
  EXPECT_EQ(failure.path, expected);
  EXPECT_EQ(failure.lastPathText(), "Index 2");
  EXPECT_EQ(failure.expectedType, "string");
  EXPECT_EQ(failure.text(), "typeMismatch at words[2]: expected a string but found a number");
}

// The description wording for each kind of fault: out-of-range integer, fraction, enumeration
// value without a case, missing key, and null where a value is required.
TEST(ReadingFailure, DescriptionsNameWhatWentWrong) {
  tidewatch::JsonDecoder decoder;
  const std::pair<std::string, std::string> cases[] = {
      {count("9223372036854775808"), "9223372036854775808 is outside the signed 64-bit range"},
      {count("1.5"), "the number 1.5 has a fraction or an exponent where an integer is expected"},
      {sample(R"(,"protocol":5)"), "5 names no case of ESIPProtocol"},
      {R"({"flag":true})", "the object has no key \"count\""},
      {count("null"), "expected an integer but found null"},
  };
  // ASSERT inside the loop ends the test at the first text that unexpectedly reads, before error()
  // is called on a success.
  for (const auto& [text, description] : cases) {
    auto result = decoder.decode<Sample>(text);
    ASSERT_FALSE(result) << text;
    EXPECT_EQ(result.error().description, description);
  }
}

// One decoder is used for three texts. The deep path from the first failure must not leak into the
// second, shallower failure, and a sound text must still read after two failures.
TEST(JsonDecoder, ReusedDecoderForgetsThePreviousFailure) {
  tidewatch::JsonDecoder decoder;
  // The nested token has asid but a string pidversion, so reading fails two levels down, at
  // token.pidversion.
  auto deep = decoder.decode<Sample>(sample(R"(,"token":{"asid":1,"pidversion":"x"})"));
  ASSERT_FALSE(deep);
  EXPECT_EQ(deep.error().pathText(), "token.pidversion");
  auto shallow = decoder.decode<Sample>(count("null"));
  ASSERT_FALSE(shallow);
  EXPECT_EQ(shallow.error().pathText(), "count");
  // Success here shows that no state from the earlier failures stays behind to break a later read.
  EXPECT_TRUE(decoder.decode<Sample>(sample()));
}

}  // namespace
}  // namespace model_test
