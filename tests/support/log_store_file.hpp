// Test support: a stand-in unified log store in a private temporary folder, named by the store's
// environment variable for the lifetime of the object. Not thread-safe: write before polling.
#pragma once

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/log_store.hpp"

namespace dhtest {

// A folder of its own under the system's temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (std::filesystem::temp_directory_path() / "dh-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  std::string file(const std::string& name) const { return (path_ / name).string(); }

 private:
  std::filesystem::path path_;
};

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
  LogStoreFile() : path_(folder_.file("store.jsonl")) {
    setenv(platform::kLogStoreVariable, path_.c_str(), 1);
  }
  ~LogStoreFile() { unsetenv(platform::kLogStoreVariable); }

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
  TempFolder folder_;
  std::string path_;
};

}  // namespace dhtest
