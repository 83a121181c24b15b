/*
 * Coding for the memory-mapping, kernel-extension, I/O Kit and mount payloads.
 */
#include "tidewatch/model/payloads/memory_kernel_mount.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// mount, unmount and remount each hold only a Statfs record, so their JSON has the same shape.
TIDEWATCH_CODING(ESEvent_mmap)
TIDEWATCH_CODING(ESEvent_mprotect)
TIDEWATCH_CODING(ESEvent_kextload)
TIDEWATCH_CODING(ESEvent_kextunload)
TIDEWATCH_CODING(ESEvent_iokit_open)
TIDEWATCH_CODING(ESEvent_mount)
TIDEWATCH_CODING(ESEvent_unmount)
TIDEWATCH_CODING(ESEvent_remount)

}  // namespace tidewatch
