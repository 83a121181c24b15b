// The last component of a path and the path without it, as the run names its files and the
// archiver finds their folder. Trailing "/" characters are disregarded.
#pragma once

#include <string>
#include <string_view>

namespace duskhollow {

// The part after the last "/" ("/Applications/Notes.app/" gives "Notes.app"); a path without
// "/" is its own last component; "/" gives "/".
std::string lastPathComponent(std::string_view path);

// The path before its last component ("/tmp/a_sa.json" gives "/tmp", "/a" gives "/"); a path
// without "/" gives "".
std::string deletingLastPathComponent(std::string_view path);

}  // namespace duskhollow
