// Records shared by the payloads of file-system and process events: Statfs, ESFD (with its pipe),
// AttrList and ESThreadState. Plain values, built by reading JSON; fields in reading order.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tidewatch/model/fields.hpp"

namespace tidewatch {

// Statistics of a mounted file system, with the names of the BSD structure.
struct Statfs {
  TIDEWATCH_FIELDS((std::int64_t, f_bsize), (std::int64_t, f_iosize), (std::int64_t, f_blocks),
                   (std::int64_t, f_bfree), (std::int64_t, f_bavail), (std::int64_t, f_files),
                   (std::int64_t, f_ffree), (std::vector<std::int64_t>, f_fsid),
                   (std::int64_t, f_owner), (std::int64_t, f_type), (std::int64_t, f_flags),
                   (std::int64_t, f_fssubtype), (std::string, f_fstypename),
                   (std::string, f_mntonname), (std::string, f_mntfromname));
};

// An open file descriptor; `pipe` is not tied to `fdtype`.
struct ESFD {
  struct pipe_inner {
    TIDEWATCH_FIELDS((std::int64_t, pipe_id));
  };
  TIDEWATCH_FIELDS((std::int64_t, fd), (std::int64_t, fdtype), (std::optional<pipe_inner>, pipe));
};

struct AttrList {
  TIDEWATCH_FIELDS((std::int64_t, bitmapcount), (std::int64_t, commonattr), (std::int64_t, volattr),
                   (std::int64_t, dirattr), (std::int64_t, fileattr), (std::int64_t, forkattr));
};

// Only the flavor of a thread state is held; the state's other keys are not.
struct ESThreadState {
  TIDEWATCH_FIELDS((std::int64_t, flavor));
};

}  // namespace tidewatch
