// Payload records of file attribute events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_setmode {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setflags {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setowner {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setacl {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_utimes {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setextattr {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_getextattr {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_deleteextattr {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_listextattr {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_getattrlist {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_setattrlist {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_searchfs {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
