// One result file: a pretty-printed JSON object of text values with one member per line, and what
// lets a pair be stored at a cost independent of the file's size (the file's identity and an index
// of where each member lies; no value is held in memory). Not thread-safe: one caller at a time.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duskhollow/utilities/member_index.hpp"
#include "platform/error.hpp"

namespace duskhollow::detail {

// Layout: "{}" when empty, else "{", one record per member, "\n}". A record is a newline, four
// spaces, `"key": "value"`, and a comma unless it is the last: byte for byte what a pretty-printing
// writer makes. A replaced member's record is overwritten with spaces, which then trail the line
// before it; once those spaces outweigh the members, the file is rewritten without them.
class JsonObjectFile {
 public:
  explicit JsonObjectFile(std::string path) : path_(std::move(path)) {}

  // Stores the pairs; a key already present takes the new value. Returns the line to print when a
  // pair could not be stored.
  std::optional<std::string> store(const std::map<std::string, std::string>& pairs);

 private:
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modifiedSeconds = 0;
    long modifiedNanoseconds = 0;
    bool operator==(const Identity&) const = default;
  };
  struct Member {
    std::string key;   // as written in the file: escaped, in quotes
    std::string text;  // key, ": ", value
  };
  struct Target {
    int fd;
    const std::string& path;
  };

  static std::optional<Member> makeMember(std::string_view key, std::string_view value);
  static std::optional<Identity> identityOf(int fd);

  std::optional<platform::Error> storeInPlace(int fd, const std::vector<Member>& members);
  std::optional<platform::Error> rebuild(int existing, const std::vector<Member>& members);
  std::optional<platform::Error> importMembers(int source, Target target, bool& valid);
  std::optional<platform::Error> storeMember(Target target, const Member& member);
  std::optional<platform::Error> startEmpty(Target target);
  void forget();
  void compactIfDue(int fd);
  bool compact(int fd);

  std::string path_;
  bool known_ = false;  // identity_ and the fields below describe the file at path_
  Identity identity_;
  std::uint64_t size_ = 0;
  std::uint64_t liveBytes_ = 0;     // sum of the members' record lengths
  std::uint64_t garbageBytes_ = 0;  // spaces left by replaced members
  std::uint64_t retryCompactionAt_ = 0;
  MemberIndex index_;
};

}  // namespace duskhollow::detail
