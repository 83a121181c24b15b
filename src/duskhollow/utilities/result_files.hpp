// Result files (one JSON object of text values, pretty-printed, one member per line) and the zip
// archive of a run. Failures are printed as the run's lines and never reach the caller.
// Thread-safety: calls on different files may run at once; each file has one writer.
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
