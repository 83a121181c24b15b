#include "duskhollow/utilities/result_files.hpp"

#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/json_object_file.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "platform/error.hpp"
#include "platform/own_file.hpp"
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

// The bare names of the result files that are files of ours. They stay ours until zip has read
// them: nobody else can replace a file of ours in a folder such as /tmp, whose sticky bit keeps
// others from renaming or removing what they do not own.
std::vector<std::string> ownResultFiles(const std::vector<std::string>& resultPaths,
                                        std::vector<std::string>& ownPaths) {
  std::vector<std::string> names;
  for (const std::string& path : resultPaths) {
    if (!platform::isOwnFile(path)) continue;
    ownPaths.push_back(path);
    names.push_back(lastPathComponent(path));
  }
  return names;
}

// The archive, new and ours, at the first free path.
platform::Result<std::pair<std::string, platform::OwnFile>> createArchive(
    const ArchivePaths& archivePaths) {
  platform::Error taken{"open", archivePaths(0), EEXIST};
  for (int attempt = 0;; ++attempt) {
    std::string path = archivePaths(attempt);
    if (path.empty()) return taken;
    auto created = platform::openOwnFile(path, platform::OwnFileMode::createNew);
    if (created) return std::pair{std::move(path), std::move(created).value()};
    if (created.error().code != EEXIST) return created.error();
    taken = created.error();
  }
}

// True when zip ran to a clean end, so the archive holds the named files. An archive that zip did
// not complete goes again.
bool runZip(const ArchivePaths& archivePaths, const std::vector<std::string>& names) {
  auto archive = createArchive(archivePaths);
  if (!archive) {
    printLine("Failed to zip results: " + archive.error().message());
    return false;
  }
  const auto& [archivePath, archiveFile] = archive.value();
  platform::LaunchOptions options;
  options.executable = platform::toolPath(platform::Tool::zip);
  // "-" makes zip write the archive to its standard output, the archive file, and its own lines
  // to standard error. In a process group of its own, an interrupt typed at the terminal does
  // not cut the archive short.
  options.arguments = {"-r", "-"};
  options.arguments.insert(options.arguments.end(), names.begin(), names.end());
  options.output = platform::StreamMode::descriptor;
  options.outputDescriptor = archiveFile.fd.get();
  options.ownProcessGroup = true;
  platform::Result<std::unique_ptr<platform::Process>> zip = platform::Process::launch(options);
  bool archived = false;
  if (!zip) {
    printLine("Failed to zip results: " + zip.error().message());
  } else {
    int status = zip.value()->wait();
    archived = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  }
  if (!archived) ::unlink(archivePath.c_str());
  return archived;
}

}  // namespace

void appendToJSONFile(const std::map<std::string, std::string>& toolOutputs,
                      const std::string& logPath) {
  withResultFile(logPath, [&](detail::JsonObjectFile& file) { return file.store(toolOutputs); });
}

void appendToJSONFile(std::string_view key, std::string_view value, const std::string& logPath) {
  withResultFile(logPath, [&](detail::JsonObjectFile& file) { return file.store(key, value); });
}

ResultFileWriter::ResultFileWriter(std::string logPath) : path_(std::move(logPath)) {}

void ResultFileWriter::append(std::string_view key, std::string_view quotedValue) {
  withResultFile(path_, [&](detail::JsonObjectFile& file) {
    return file.storeQuoted(key, quotedValue, !checked_);
  });
  checked_ = true;
}

void closeResultFiles(const std::vector<std::string>& paths) { openResultFiles().close(paths); }

std::string resultFileStem(std::string_view stem) {
  return fittingFileStem(stem, kLongestResultSuffix);
}

void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping) {
  zipResults(
      resultPaths, [&](int attempt) { return attempt == 0 ? archivePath : std::string(); },
      removeFilesAfterZipping);
}

void zipResults(const std::vector<std::string>& resultPaths, const ArchivePaths& archivePaths,
                bool removeFilesAfterZipping) {
  if (resultPaths.empty()) return;
  closeResultFiles(resultPaths);
  std::error_code ignored;
  std::filesystem::path previousFolder = std::filesystem::current_path(ignored);

  // zip stores names as given: run it inside the folder so the entries carry bare names. Outside
  // it, the same names could be other files altogether.
  const std::string folder = deletingLastPathComponent(resultPaths.front());
  if (::chdir(folder.c_str()) != 0) {
    printLine("Failed to zip results: " + platform::Error{"chdir", folder, errno}.message());
    return;
  }

  std::vector<std::string> ownPaths;
  const std::vector<std::string> names = ownResultFiles(resultPaths, ownPaths);
  // Without a complete archive the files are the only copy of what was collected: keep them.
  const bool archived = !names.empty() && runZip(archivePaths, names);
  if (removeFilesAfterZipping && archived) {
    for (const std::string& path : ownPaths) {
      std::error_code error;
      std::filesystem::remove(path, error);
      if (error) printLine("Failed to remove: " + path + " - " + error.message());
    }
  }
  if (!previousFolder.empty()) std::filesystem::current_path(previousFolder, ignored);
}

}  // namespace duskhollow
