/*
 * Expands the record-coding macro once for each of the eight task-port, process-check, suspend,
 * remote-thread and trace payload records.
 */
#include "tidewatch/model/payloads/task_port.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

TIDEWATCH_CODING(ESEvent_get_task)
TIDEWATCH_CODING(ESEvent_get_task_read)
TIDEWATCH_CODING(ESEvent_get_task_inspect)
TIDEWATCH_CODING(ESEvent_get_task_name)
TIDEWATCH_CODING(ESEvent_proc_check)
TIDEWATCH_CODING(ESEvent_proc_suspend_resume)
TIDEWATCH_CODING(ESEvent_remote_thread_create)
TIDEWATCH_CODING(ESEvent_trace)

}  // namespace tidewatch
