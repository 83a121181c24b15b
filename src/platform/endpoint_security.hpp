// The Endpoint Security client as the dormant monitors hold it: an opaque handle and its release.
// This host has no Endpoint Security, so no client is ever made and releasing one does nothing.
#pragma once

namespace platform {

struct EsClient;

inline void es_delete_client(EsClient* /*client*/) {}

}  // namespace platform
