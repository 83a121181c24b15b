/*
 * Coding for the payloads of file access events, from open through fsgetpath.
 */
#include "tidewatch/model/payloads/file_access.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// close also has was_mapped_writable, which may be absent, fcntl adds cmd, and lookup has a
// source_dir with a relative_target string instead of a target.
TIDEWATCH_CODING(ESEvent_open)
TIDEWATCH_CODING(ESEvent_close)
TIDEWATCH_CODING(ESEvent_write)
TIDEWATCH_CODING(ESEvent_truncate)
TIDEWATCH_CODING(ESEvent_dup)
TIDEWATCH_CODING(ESEvent_fcntl)
TIDEWATCH_CODING(ESEvent_lookup)
TIDEWATCH_CODING(ESEvent_access)
TIDEWATCH_CODING(ESEvent_stat)
TIDEWATCH_CODING(ESEvent_chdir)
TIDEWATCH_CODING(ESEvent_chroot)
TIDEWATCH_CODING(ESEvent_readlink)
TIDEWATCH_CODING(ESEvent_readdir)
TIDEWATCH_CODING(ESEvent_fsgetpath)

}  // namespace tidewatch
