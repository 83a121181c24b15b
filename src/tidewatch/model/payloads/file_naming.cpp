/*
 * Coding for the create, rename, link, clone, copyfile, exchangedata and unlink payloads,
 * including their nested destination records.
 */
#include "tidewatch/model/payloads/file_naming.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// For both create and rename, nested records come innermost first: the new path, then the
// destination, then the event.
TIDEWATCH_CODING(ESEvent_create::create_destination_inner::create_new_path_inner)
TIDEWATCH_CODING(ESEvent_create::create_destination_inner)
TIDEWATCH_CODING(ESEvent_create)
TIDEWATCH_CODING(ESEvent_rename::rename_destination_inner::rename_new_path_inner)
TIDEWATCH_CODING(ESEvent_rename::rename_destination_inner)
TIDEWATCH_CODING(ESEvent_rename)
TIDEWATCH_CODING(ESEvent_link)
TIDEWATCH_CODING(ESEvent_clone)
TIDEWATCH_CODING(ESEvent_copyfile)
TIDEWATCH_CODING(ESEvent_exchangedata)
TIDEWATCH_CODING(ESEvent_unlink)

}  // namespace tidewatch
