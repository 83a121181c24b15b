// The fixed data of the Endpoint Security workers: the three event sets, each the names one worker
// asks eslogger for, and the two noise lists of the workers' filter. The sets are built on first
// use and only read afterwards, so any thread may use them; a worker builds its own noise lists.
#pragma once

#include <functional>
#include <set>
#include <string>

namespace duskhollow {

using EventSet = std::set<std::string>;

// 38 names: process life, sessions, privileges, background items, persistence, memory.
const EventSet& eventTypesMain();
// 47 names: file access and attributes, identity changes, task ports, sockets, signals.
const EventSet& eventTypesExtra();
// 16 names: directory-service changes, kernel extensions, dup and exchangedata.
const EventSet& eventTypesRare();

// Processes whose events are system noise, by signing identifier and by executable path; the
// program's own two names are among the identifiers. Compared as whole texts.
struct NoiseLists {
  std::set<std::string, std::less<>> ignoredSigningIDs;
  std::set<std::string, std::less<>> ignoredExecutablePaths;
};

NoiseLists makeNoiseLists();

}  // namespace duskhollow
