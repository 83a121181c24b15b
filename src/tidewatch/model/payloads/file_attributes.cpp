/*
 * Coding for the payloads that set or read file attributes, and for searchfs.
 */
#include "tidewatch/model/payloads/file_attributes.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// setacl_acl_inner comes before ESEvent_setacl; in these files every nested record is listed
// before the record that holds it.
TIDEWATCH_CODING(ESEvent_setmode)
TIDEWATCH_CODING(ESEvent_setflags)
TIDEWATCH_CODING(ESEvent_setowner)
TIDEWATCH_CODING(ESEvent_setacl::setacl_acl_inner)
TIDEWATCH_CODING(ESEvent_setacl)
TIDEWATCH_CODING(ESEvent_utimes)
TIDEWATCH_CODING(ESEvent_setextattr)
TIDEWATCH_CODING(ESEvent_getextattr)
TIDEWATCH_CODING(ESEvent_deleteextattr)
TIDEWATCH_CODING(ESEvent_listextattr)
TIDEWATCH_CODING(ESEvent_getattrlist)
TIDEWATCH_CODING(ESEvent_setattrlist)
TIDEWATCH_CODING(ESEvent_searchfs)

}  // namespace tidewatch
