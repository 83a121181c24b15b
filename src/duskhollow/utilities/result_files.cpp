#include "duskhollow/utilities/result_files.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/json_object_file.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "platform/process.hpp"
#include "platform/tool_paths.hpp"

namespace duskhollow {

namespace {

// The longest suffix of a run's result files: "_extra_esf.json".
constexpr std::size_t kLongestResultSuffix = 15;

struct OpenResultFile {
  explicit OpenResultFile(const std::string& path) : file(path) {}
  std::mutex mutex;  // guards file and closed: calls on one path take turns
  detail::JsonObjectFile file;
  bool closed = false;  // taken out of the table; a caller that waited looks the path up again
};

class OpenResultFiles {
 public:
  std::shared_ptr<OpenResultFile> get(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<OpenResultFile>& entry = files_[path];
    if (!entry) entry = std::make_shared<OpenResultFile>(path);
    return entry;
  }
  // An entry's own lock is taken under the table's, never the other way round.
  void close(const std::vector<std::string>& paths) {
    std::lock_guard lock(mutex_);
    for (const std::string& path : paths) {
      auto found = files_.find(path);
      if (found == files_.end()) continue;
      {
        std::lock_guard entryLock(found->second->mutex);
        found->second->file.close();
        found->second->closed = true;
      }
      files_.erase(found);
    }
  }

 private:
  std::mutex mutex_;  // guards files_
  std::unordered_map<std::string, std::shared_ptr<OpenResultFile>> files_;
};

OpenResultFiles& openResultFiles() {
  static OpenResultFiles files;
  return files;
}

template <class Store>
void withResultFile(const std::string& path, Store&& store) {
  for (;;) {
    std::shared_ptr<OpenResultFile> entry = openResultFiles().get(path);
    std::vector<std::string> printed;
    {
      std::lock_guard lock(entry->mutex);
      if (entry->closed) continue;
      printed = store(entry->file);
    }
    for (const std::string& line : printed) printLine(line);
    return;
  }
}

// True when zip ran to a clean end, so the archive holds what exists of the files.
bool runZip(const std::string& archivePath, const std::vector<std::string>& names) {
  platform::LaunchOptions options;
  options.executable = platform::toolPath(platform::Tool::zip);
  options.arguments = {"-r", archivePath};
  options.arguments.insert(options.arguments.end(), names.begin(), names.end());
  platform::Result<std::unique_ptr<platform::Process>> zip = platform::Process::launch(options);
  if (!zip) {
    printLine("Failed to zip results: " + zip.error().message());
    return false;
  }
  int status = zip.value()->wait();
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

void appendToJSONFile(const std::map<std::string, std::string>& toolOutputs,
                      const std::string& logPath) {
  withResultFile(logPath, [&](detail::JsonObjectFile& file) { return file.store(toolOutputs); });
}

void appendToJSONFile(std::string_view key, std::string_view value, const std::string& logPath) {
  withResultFile(logPath, [&](detail::JsonObjectFile& file) { return file.store(key, value); });
}

void closeResultFiles(const std::vector<std::string>& paths) { openResultFiles().close(paths); }

std::string resultFileStem(std::string_view stem) {
  return fittingFileStem(stem, kLongestResultSuffix);
}

void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping) {
  if (resultPaths.empty()) return;
  closeResultFiles(resultPaths);
  std::error_code ignored;
  std::filesystem::path previousFolder = std::filesystem::current_path(ignored);

  std::vector<std::string> names;
  names.reserve(resultPaths.size());
  for (const std::string& path : resultPaths) names.push_back(lastPathComponent(path));
  // zip stores names as given: run it inside the folder so the entries carry bare names.
  [[maybe_unused]] int changed = ::chdir(deletingLastPathComponent(resultPaths.front()).c_str());

  // Without a complete archive the files are the only copy of what was collected: keep them.
  bool archived = runZip(archivePath, names);
  if (removeFilesAfterZipping && archived) {
    for (const std::string& path : resultPaths) {
      std::error_code error;
      if (!std::filesystem::exists(path, error)) continue;
      std::filesystem::remove_all(path, error);
      if (error) printLine("Failed to remove: " + path + " - " + error.message());
    }
  }
  if (!previousFolder.empty()) std::filesystem::current_path(previousFolder, ignored);
}

}  // namespace duskhollow
