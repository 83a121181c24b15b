// Payload records of the events that set or read a file's attributes (mode, flags, owner, access
// control list, times, extended attributes, attribute lists) and of a search by attributes.
#pragma once

#include <cstdint>
#include <string>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/file_system_records.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// Modes, flags and identifiers are carried as read, not interpreted.
struct ESEvent_setmode {
  TIDEWATCH_FIELDS((std::int64_t, mode), (ESFile, target));
};

struct ESEvent_setflags {
  TIDEWATCH_FIELDS((std::int64_t, flags), (ESFile, target));
};

struct ESEvent_setowner {
  TIDEWATCH_FIELDS((std::int64_t, uid), (std::int64_t, gid), (ESFile, target));
};

// `acl` is required even when the list is cleared; its `set` is not checked against
// `set_or_clear`.
struct ESEvent_setacl {
  struct setacl_acl_inner {
    TIDEWATCH_FIELDS((std::int64_t, set));
  };
  TIDEWATCH_FIELDS((ESFile, target), (ESSetOrClear, set_or_clear), (setacl_acl_inner, acl));
};

// Times stay the text that was read.
struct ESEvent_utimes {
  TIDEWATCH_FIELDS((ESFile, target), (std::string, atime), (std::string, mtime));
};

struct ESEvent_setextattr {
  TIDEWATCH_FIELDS((ESFile, target), (std::string, extattr));
};

struct ESEvent_getextattr {
  TIDEWATCH_FIELDS((ESFile, target), (std::string, extattr));
};

struct ESEvent_deleteextattr {
  TIDEWATCH_FIELDS((ESFile, target), (std::string, extattr));
};

struct ESEvent_listextattr {
  TIDEWATCH_FIELDS((ESFile, target));
};

struct ESEvent_getattrlist {
  TIDEWATCH_FIELDS((AttrList, attrlist), (ESFile, target));
};

struct ESEvent_setattrlist {
  TIDEWATCH_FIELDS((AttrList, attrlist), (ESFile, target));
};

// `target` is the volume searched.
struct ESEvent_searchfs {
  TIDEWATCH_FIELDS((AttrList, attrlist), (ESFile, target));
};

}  // namespace tidewatch
