// Test support: a stand-in unified log store in a private temporary folder, named by the store's
// environment variable for the lifetime of the object. Not thread-safe: write before polling.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/log_store.hpp"
#include "scoped_variable.hpp"
#include "scratch_folder.hpp"

namespace dhtest {

struct StoreEntry {
  std::string id;
  double date;  // seconds since 1970
  std::string message;
  std::string kind = "log";
  std::string subsystem = "com.example.agent";
  std::string category = "general";
};

class LogStoreFile {
 public:
  LogStoreFile() : path_(folder_ / "store.jsonl"), variable_(platform::kLogStoreVariable, path_) {}

  const std::string& path() const { return path_; }

  // Rewrites the store with these entries, in this order.
  void write(const std::vector<StoreEntry>& entries) const {
    std::ofstream out(path_, std::ios::trunc);
    for (const StoreEntry& entry : entries) out << line(entry) << '\n';
  }
  void append(const StoreEntry& entry) const {
    std::ofstream out(path_, std::ios::app);
    out << line(entry) << '\n';
  }

  static std::string line(const StoreEntry& entry) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("id");
    writer.String(entry.id.c_str());
    writer.Key("date");
    writer.Double(entry.date);
    writer.Key("subsystem");
    writer.String(entry.subsystem.c_str());
    writer.Key("category");
    writer.String(entry.category.c_str());
    writer.Key("message");
    writer.String(entry.message.c_str());
    writer.Key("kind");
    writer.String(entry.kind.c_str());
    writer.EndObject();
    return buffer.GetString();
  }

 private:
  ScratchFolder folder_;
  std::string path_;
  ScopedVariable variable_;
};

}  // namespace dhtest
