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

struct OpenResultFile {
  explicit OpenResultFile(const std::string& path) : file(path) {}
  std::mutex mutex;  // guards file: calls on one path take turns, calls on others run alongside
  detail::JsonObjectFile file;
};

std::shared_ptr<OpenResultFile> resultFile(const std::string& path) {
  static std::mutex mutex;  // guards files
  static std::unordered_map<std::string, std::shared_ptr<OpenResultFile>> files;
  std::lock_guard lock(mutex);
  std::shared_ptr<OpenResultFile>& entry = files[path];
  if (!entry) entry = std::make_shared<OpenResultFile>(path);
  return entry;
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
  std::shared_ptr<OpenResultFile> entry = resultFile(logPath);
  std::optional<std::string> failure;
  {
    std::lock_guard lock(entry->mutex);
    failure = entry->file.store(toolOutputs);
  }
  if (failure) printLine(*failure);
}

void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping) {
  if (resultPaths.empty()) return;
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
