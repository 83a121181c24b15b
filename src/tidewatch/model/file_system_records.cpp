/*
 * Defines the JSON reader and writer of each shared file-system record, including the nested
 * pipe_inner.
 */
#include "tidewatch/model/file_system_records.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(Statfs)
TIDEWATCH_CODING(ESFD::pipe_inner)
TIDEWATCH_CODING(ESFD)
TIDEWATCH_CODING(AttrList)
TIDEWATCH_CODING(ESThreadState)

}  // namespace tidewatch
