/*
 * Coding for login-window session payloads and for login and logout through the login program.
 */
#include "tidewatch/model/payloads/login.hpp"

#include "tidewatch/model/detail/record_coding.hpp"

namespace tidewatch {

// The four lw_session records all have the same shape, with a username and a graphical_session_id.
TIDEWATCH_CODING(ESEvent_lw_session_login)
TIDEWATCH_CODING(ESEvent_lw_session_logout)
TIDEWATCH_CODING(ESEvent_lw_session_lock)
TIDEWATCH_CODING(ESEvent_lw_session_unlock)
TIDEWATCH_CODING(ESEvent_login_login)
TIDEWATCH_CODING(ESEvent_login_logout)

}  // namespace tidewatch
