// One result file: a pretty-printed JSON object of text values with one member per line, kept
// open between calls with what lets a pair be stored at a cost independent of the file's size
// (the file's identity and an index of where each member lies; no value is held in memory).
// Not thread-safe: one caller at a time.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "duskhollow/utilities/member_index.hpp"
#include "platform/error.hpp"
#include "platform/own_file.hpp"

namespace duskhollow::detail {

// Layout: "{}" when empty, else "{", one record per member, "\n}". A record is a newline, four
// spaces, `"key": "value"`, and a comma unless it is the last: byte for byte what a pretty-printing
// writer makes. A replaced member's record is overwritten with spaces, which then trail the line
// before it; once those spaces outweigh the members, the file is rewritten without them.
//
// A new member goes in with one write over the closing "\n}" that ends with new closing bytes.
// A replaced member's old record goes after that: blanked by one more write when it lies within
// one page, else by rewriting the file beside itself and renaming it over. A process killed at
// any moment thus leaves a valid object holding every pair stored by calls that returned; until
// the old record is gone the replaced key is there twice, the later member holding the new value.
// The one exception is the kernel's: Linux stops a write to a file between two pages when the
// process is killed, and no order of writes keeps a growing object closed across a page boundary,
// so an append that spans one can be cut there. Such a file holds every earlier member whole, and
// the next store moves it aside.
//
// The file is ours only through platform::openOwnFile: its temporary files are made new, with
// names cut to fit, and a file that no longer reads as an object of texts is moved aside to a
// free name ending in ".corrupt", never truncated in place.
class JsonObjectFile {
 public:
  explicit JsonObjectFile(std::string path);
  ~JsonObjectFile();

  // Store the pair(s); a key already present takes the new value. Return the lines to print: a
  // failure, or that an unreadable file was moved aside.
  std::vector<std::string> store(std::string_view key, std::string_view value);
  std::vector<std::string> store(const std::map<std::string, std::string>& pairs);

  // The same for a value already written as a JSON string value (quoted, escaped, valid UTF-8),
  // which goes into the file as it stands. With `checked` true the caller vouches that the file is
  // still the one held, as an earlier store checked it (see ResultFileWriter); else the file is
  // checked, and `checked` becomes true once it has been. A pair that fails before that leaves it.
  std::vector<std::string> storeQuoted(std::string_view key, std::string_view quotedValue,
                                       bool& checked);

  // Closes the file and forgets what was known of it; a later store reads it anew.
  void close() { forget(); }

  // Until a store has put the file's first version in place, the path is not ours: that version
  // goes to the path only where nothing stands, never over anything, so it needs no more room
  // than a file of its own. Whatever stands there is left as it is and fails the store with
  // "open(<path>): File exists"; the next store tries again.
  void createAtFirstStore() { createNew_ = true; }
  // Whether the path is still waiting for that first version.
  bool awaitsCreation() const { return createNew_; }

 private:
  // What tells the file we hold from another at the same path. Its size is size_.
  struct Identity {
    dev_t device = 0;
    ino_t inode = 0;
    nlink_t links = 0;
    bool operator==(const Identity&) const = default;
  };

  // One member framed for an append over the closing bytes: ",\n    " key ": " value "\n}".
  struct Member {
    std::string_view framed;
    std::size_t keyLength = 0;  // of the quoted key
    std::string_view text() const { return framed.substr(6, framed.size() - 8); }
    std::string_view key() const { return framed.substr(6, keyLength); }
  };
  struct Target {
    int fd;
    const std::string& path;
    bool live;  // the file at path_, which readers see; else a temporary file not yet renamed
  };
  class MemberBuffer;

  static Identity identityOf(const struct stat& status);

  std::vector<std::string> storeMembers(const Member* members, std::size_t count,
                                        bool checkIdentity = true);
  bool isCurrent() const;
  bool recordIdentity();
  std::optional<platform::Error> storeInPlace(const Member* members, std::size_t count);
  std::optional<platform::Error> rebuild(const Member* members, std::size_t count,
                                         std::vector<std::string>& printed);
  std::optional<platform::Error> importMembers(int source, Target target, bool& valid);
  std::optional<platform::Error> storeMember(Target target, const Member& member);
  std::optional<platform::Error> startEmpty(Target target);
  platform::Result<std::string> moveAside();
  std::optional<platform::Error> dropReplaced();
  void forget();
  void compactIfDue();
  bool compact();

  std::string path_;
  std::unique_ptr<MemberBuffer> buffer_;  // the member being stored, reused from call to call
  platform::FileDescriptor file_;         // the file at path_ while known_
  bool createNew_ = false;                // see createAtFirstStore
  bool known_ = false;  // identity_ and the fields below describe the file at path_
  Identity identity_;
  std::uint64_t size_ = 0;
  std::uint64_t liveBytes_ = 0;     // sum of the members' record lengths
  std::uint64_t garbageBytes_ = 0;  // spaces left by replaced members
  std::uint64_t retryCompactionAt_ = 0;
  std::vector<MemberSpan> replaced_;  // old records over a page boundary, still to be dropped
  MemberIndex index_;
};

}  // namespace duskhollow::detail
