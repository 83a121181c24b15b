// Helpers shared by the event-model tests: fixtures, JSON edits, a structural dump of a record for
// comparing values, and one parameterised reading test that every record family fills with cases.
#pragma once

#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <rapidjson/pointer.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "tidewatch/model/code_signing_flags.hpp"
#include "tidewatch/model/enumeration.hpp"
#include "tidewatch/model/event.hpp"
#include "tidewatch/model/json_coding.hpp"

namespace model_test {

inline std::string readFixture(const std::string& name) {
  std::ifstream in(std::string(DH_FIXTURES_DIR) + "/model/" + name, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + name);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// The lines of tests/fixtures/events/<event name>.jsonl, one recorded message each.
inline std::vector<std::string> readEventFixture(std::string_view eventName) {
  const std::string path =
      std::string(DH_FIXTURES_DIR) + "/events/" + std::string(eventName) + ".jsonl";
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("missing fixture " + path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(line);
  }
  return lines;
}

// A change to a fixture: the value at a JSON pointer replaced by some JSON text, or removed.
struct Edit {
  std::string pointer;
  std::optional<std::string> json;  // nullopt removes the member or element
};

inline Edit set(std::string pointer, std::string json) {
  return {std::move(pointer), std::move(json)};
}
inline Edit remove(std::string pointer) { return {std::move(pointer), std::nullopt}; }

inline std::string applyEdits(const std::string& text, const std::vector<Edit>& edits) {
  if (edits.empty()) return text;
  rapidjson::Document document;
  document.Parse(text.c_str());
  if (document.HasParseError()) throw std::runtime_error("fixture is not JSON");
  for (const Edit& edit : edits) {
    rapidjson::Pointer pointer(edit.pointer.c_str());
    if (!pointer.IsValid()) throw std::runtime_error("bad pointer " + edit.pointer);
    if (edit.json) {
      rapidjson::Document value(&document.GetAllocator());
      value.Parse(edit.json->c_str());
      if (value.HasParseError()) throw std::runtime_error("bad edit value " + *edit.json);
      pointer.Set(document, value);
    } else if (!pointer.Erase(document)) {
      throw std::runtime_error("nothing to remove at " + edit.pointer);
    }
  }
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetString();
}

// The JSON text with every object member that holds null removed, at any depth.
inline std::string withoutNulls(const std::string& text) {
  rapidjson::Document document;
  document.Parse(text.c_str());
  if (document.HasParseError()) throw std::runtime_error("not JSON: " + text);
  const std::function<void(rapidjson::Value&)> strip = [&](rapidjson::Value& value) {
    if (value.IsObject()) {
      for (auto member = value.MemberBegin(); member != value.MemberEnd();) {
        if (member->value.IsNull()) {
          member = value.EraseMember(member);
        } else {
          strip(member->value);
          ++member;
        }
      }
    } else if (value.IsArray()) {
      for (auto& element : value.GetArray()) strip(element);
    }
  };
  strip(document);
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
  document.Accept(writer);
  return buffer.GetString();
}

// Same JSON values, whatever the order of object members.
inline bool sameJson(const std::string& a, const std::string& b) {
  rapidjson::Document left, right;
  left.Parse(a.c_str());
  right.Parse(b.c_str());
  return !left.HasParseError() && !right.HasParseError() && left == right;
}

// A structural text of a value, built from the field lists and independent of the JSON writer:
// two values with the same dump hold the same fields, cases and integers.
inline void dump(std::string& out, std::int64_t value) { out += std::to_string(value); }
inline void dump(std::string& out, bool value) { out += value ? "true" : "false"; }
inline void dump(std::string& out, const std::string& value) {
  out += "'";
  for (unsigned char c : value) {
    if (c >= 0x20 && c < 0x7f && c != '\\' && c != '\'') {
      out += static_cast<char>(c);
    } else {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", c);
      out += escaped;
    }
  }
  out += "'";
}
inline void dump(std::string& out, tidewatch::CodeSigningFlags value) {
  out += "flags:" + std::to_string(value.rawValue());
}
template <tidewatch::ModelEnumeration E>
void dump(std::string& out, E value) {
  out +=
      std::string(tidewatch::caseName(value)) + ":" + std::to_string(tidewatch::toInteger(value));
}
template <class T>
void dump(std::string& out, const std::optional<T>& value);
void dump(std::string& out, const tidewatch::ESEvent& event);
template <class T>
void dump(std::string& out, const std::vector<T>& values);
template <class R>
requires requires { R::fieldKeys(); }
void dump(std::string& out, const R& record) {
  out += "{";
  R::visitFields(record, [&](tidewatch::detail::FieldKey key, const auto& member) {
    out += std::string(key.name()) + "=";
    dump(out, member);
    out += ";";
    return true;
  });
  out += "}";
}
template <class T>
void dump(std::string& out, const std::optional<T>& value) {
  if (value) {
    dump(out, *value);
  } else {
    out += "<empty>";
  }
}
template <class T>
void dump(std::string& out, const std::vector<T>& values) {
  out += "[";
  for (const T& value : values) {
    dump(out, value);
    out += ",";
  }
  out += "]";
}
inline void dump(std::string& out, const tidewatch::ESEvent& event) {
  out += std::string(event.key().rawValue()) + ":";
  std::visit([&](const auto& record) { dump(out, record); }, event.payload());
}
template <class T>
std::string dump(const T& value) {
  std::string out;
  dump(out, value);
  return out;
}

// What reading a text as one record kind gave: the failure, or the value's dump and written text.
struct Outcome {
  std::optional<tidewatch::ReadingFailure> failure;
  std::string dump;
  std::string written;
};

using RecordReader = std::function<Outcome(std::string_view)>;

template <class R>
Outcome readAndWrite(std::string_view text) {
  tidewatch::JsonDecoder decoder;
  tidewatch::JsonEncoder encoder;
  auto result = decoder.decode<R>(text);
  if (!result) return {result.error(), {}, {}};
  return {std::nullopt, dump(result.value()), std::string(encoder.encode(result.value()))};
}

// Every record kind by name, for the tables; each test file registers the kinds it defines.
inline std::map<std::string, RecordReader>& recordReaders() {
  static std::map<std::string, RecordReader> readers;
  return readers;
}

template <class R>
bool registerRecord(const std::string& name) {
  recordReaders()[name] = &readAndWrite<R>;
  return true;
}

// One row of a reading table: a fixture with edits, or a literal text, and the exact outcome.
struct ReadingCase {
  std::string name;  // test name
  std::string record;
  std::string fixture;  // empty: read `text` as it stands
  std::vector<Edit> edits;
  std::string text;
  // Failure expected: its kind, the path as ReadingFailure::pathText(), the missing key.
  std::optional<tidewatch::ReadingFailure::Kind> kind;
  std::string path;
  std::string key;
  // Success expected: texts the written form must hold, and texts it must not.
  std::vector<std::string> writtenHolds;
  std::vector<std::string> writtenLacks;
};

inline ReadingCase fails(std::string name, std::string record, std::string fixture,
                         std::vector<Edit> edits, tidewatch::ReadingFailure::Kind kind,
                         std::string path, std::string key = "") {
  return {std::move(name),
          std::move(record),
          std::move(fixture),
          std::move(edits),
          "",
          kind,
          std::move(path),
          std::move(key),
          {},
          {}};
}

inline ReadingCase failsOn(std::string name, std::string record, std::string text,
                           tidewatch::ReadingFailure::Kind kind, std::string path,
                           std::string key = "") {
  return {std::move(name), std::move(record), "", {}, std::move(text), kind,
          std::move(path), std::move(key),    {}, {}};
}

inline ReadingCase reads(std::string name, std::string record, std::string fixture,
                         std::vector<Edit> edits, std::vector<std::string> holds = {},
                         std::vector<std::string> lacks = {}) {
  return {std::move(name),
          std::move(record),
          std::move(fixture),
          std::move(edits),
          "",
          std::nullopt,
          "",
          "",
          std::move(holds),
          std::move(lacks)};
}

inline ReadingCase readsOn(std::string name, std::string record, std::string text,
                           std::vector<std::string> holds = {},
                           std::vector<std::string> lacks = {}) {
  return {std::move(name),  std::move(record), "", {}, std::move(text), std::nullopt, "", "",
          std::move(holds), std::move(lacks)};
}

inline void PrintTo(const ReadingCase& c, std::ostream* out) { *out << c.name; }

class ReadingTable : public ::testing::TestWithParam<ReadingCase> {};

inline std::string caseName(const ::testing::TestParamInfo<ReadingCase>& info) {
  return info.param.name;
}

}  // namespace model_test
