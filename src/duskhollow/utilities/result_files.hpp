// Result files (one JSON object of text values, pretty-printed, one member per line) and the zip
// archive of a run. Failures are printed as the run's lines and never reach the caller.
// Storing a pair costs time independent of the file's size, and a reader opening the file between
// two calls sees a complete object. A file is kept open from its first store until
// closeResultFiles or zipResults lets it go. Thread-safety: calls on one file take turns, calls
// on different files run at once; zipResults changes the process's working folder while it runs.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace duskhollow {

void appendToJSONFile(const std::map<std::string, std::string>& toolOutputs,
                      const std::string& logPath);

// The same for one pair, without a table: what an event worker calls for every message.
void appendToJSONFile(std::string_view key, std::string_view value, const std::string& logPath);

// Closes the result files at these paths and forgets what the store knew of them; a later store
// opens and reads such a file anew. Waits for a store in progress on one of them.
void closeResultFiles(const std::vector<std::string>& paths);

// Closes the result files first (closeResultFiles), so a process that makes many runs keeps no
// descriptors of runs that are over.
void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping);

// The start of a run's result-file names (start time, "_", the sample's name), shortened as
// fittingFileStem says when it would not fit one path component together with the longest of
// the result files' suffixes ("_extra_esf.json", 15 bytes).
std::string resultFileStem(std::string_view stem);

}  // namespace duskhollow
