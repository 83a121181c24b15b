/*
 * Coding for the file provider update and materialize payloads.
 */
#include "tidewatch/model/payloads/file_provider.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// Update keeps target_path as text, while materialize holds a target file.
TIDEWATCH_CODING(ESEvent_file_provider_update)
TIDEWATCH_CODING(ESEvent_file_provider_materialize)

}  // namespace tidewatch
