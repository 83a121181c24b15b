// Payload records of directory-service account and attribute events.
// PLACEHOLDER: fields to be declared.
#pragma once

#include <cstdint>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

struct ESEvent_od_create_user {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_delete_user {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_disable_user {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_enable_user {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_create_group {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_delete_group {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_modify_password {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_attribute_value_add {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_attribute_value_remove {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

struct ESEvent_od_attribute_set {
  TIDEWATCH_FIELDS((std::int64_t, placeholder));
};

}  // namespace tidewatch
