// Result files (one JSON object of text values, pretty-printed, one member per line) and the zip
// archive of a run. Failures are printed as the run's lines and never reach the caller.
// Storing a pair costs time independent of the file's size, and a reader opening the file between
// two calls sees a complete object. Thread-safety: calls on one file take turns, calls on
// different files run at once; zipResults changes the process's working folder while it runs.
#pragma once

#include <map>
#include <string>
#include <vector>

namespace duskhollow {

void appendToJSONFile(const std::map<std::string, std::string>& toolOutputs,
                      const std::string& logPath);

void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping);

}  // namespace duskhollow
