// Payload records of the events that create, name, copy, swap or remove file-system objects
// (create, rename, link, clone, copyfile, exchangedata, unlink), with their destination records.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "tidewatch/model/enumerations.hpp"
#include "tidewatch/model/fields.hpp"
#include "tidewatch/model/process_records.hpp"

namespace tidewatch {

// The destination is a union in the event, carried as two optional members beside
// `destination_type`; the kind does not decide which member is read or written, so a destination
// holding both, or neither, is carried as it came.
struct ESEvent_create {
  struct create_destination_inner {
    struct create_new_path_inner {
      TIDEWATCH_FIELDS((ESFile, dir), (std::string, filename), (std::int64_t, mode));
    };
    TIDEWATCH_FIELDS((std::optional<ESFile>, existing_file),
                     (std::optional<create_new_path_inner>, new_path));
  };
  TIDEWATCH_FIELDS((ESDestinationType, destination_type), (create_destination_inner, destination));
};

// As for create, with a new path that has no mode.
struct ESEvent_rename {
  struct rename_destination_inner {
    struct rename_new_path_inner {
      TIDEWATCH_FIELDS((ESFile, dir), (std::string, filename));
    };
    TIDEWATCH_FIELDS((std::optional<ESFile>, existing_file),
                     (std::optional<rename_new_path_inner>, new_path));
  };
  TIDEWATCH_FIELDS((ESFile, source), (ESDestinationType, destination_type),
                   (rename_destination_inner, destination));
};

struct ESEvent_link {
  TIDEWATCH_FIELDS((ESFile, source), (ESFile, target_dir), (std::string, target_filename));
};

// The same content as link, but the name of the new file is keyed "target_name".
struct ESEvent_clone {
  TIDEWATCH_FIELDS((ESFile, source), (ESFile, target_dir), (std::string, target_name));
};

// `target_file` is the file the copy overwrites, when there is one.
struct ESEvent_copyfile {
  TIDEWATCH_FIELDS((ESFile, source), (std::optional<ESFile>, target_file), (ESFile, target_dir),
                   (std::string, target_name), (std::int64_t, mode), (std::int64_t, flags));
};

struct ESEvent_exchangedata {
  TIDEWATCH_FIELDS((ESFile, file1), (ESFile, file2));
};

struct ESEvent_unlink {
  TIDEWATCH_FIELDS((ESFile, target), (ESFile, parent_dir));
};

}  // namespace tidewatch
