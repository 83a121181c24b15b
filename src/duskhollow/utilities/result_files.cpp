#include "duskhollow/utilities/result_files.hpp"

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/json_object_file.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "platform/bounded_lock.hpp"
#include "platform/error.hpp"
#include "platform/own_file.hpp"
#include "platform/process.hpp"
#include "platform/tool_paths.hpp"

namespace duskhollow {

struct detail::OpenResultFile {
  explicit OpenResultFile(const std::string& path) : file(path) {}
  std::mutex mutex;  // guards the members below: calls on one path take turns
  detail::JsonObjectFile file;
  bool closed = false;  // taken out of the table; a caller that waited looks the path up again
  // The entry may store (storeAccess): the path is the run's, or the file's first store makes it
  // so. Each entry asks until it may; the archive step closes every entry of its paths.
  bool accessKnown = false;
};

namespace {

using detail::OpenResultFile;

// The longest suffix of a run's result files: "_extra_esf.json".
constexpr std::size_t kLongestResultSuffix = 15;

class OpenResultFiles {
 public:
  std::shared_ptr<OpenResultFile> get(const std::string& path) {
    std::lock_guard lock(mutex_);
    std::shared_ptr<OpenResultFile>& entry = files_[path];
    if (!entry) entry = std::make_shared<OpenResultFile>(path);
    return entry;
  }
  // Takes the table for good, and with it every entry no store holds: no store can begin once
  // this returns. Gives the paths whose store is under way, or nothing when the table stays busy
  // (a close waiting for a long store); the table is then left as it is.
  std::optional<std::unordered_set<std::string>> closeForGood() {
    // Every other holder gives the table back at once, but for a close waiting for its store.
    if (!platform::lockWithin(mutex_)) return std::nullopt;
    std::unordered_set<std::string> busy;
    for (auto& [path, entry] : files_) {
      if (!entry->mutex.try_lock()) busy.insert(path);
    }
    return busy;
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

struct FileIdentity {
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

std::optional<FileIdentity> identityOf(int fd) {
  struct stat status;
  if (::fstat(fd, &status) != 0) return std::nullopt;
  return FileIdentity{status.st_dev, status.st_ino};
}

// Whether the path still names this very file, so that removing the path removes nothing of
// anyone else's; and, for isUnwritten, whether the file is still empty.
bool stillNames(const std::string& path, FileIdentity identity, struct stat& status) {
  return ::lstat(path.c_str(), &status) == 0 && S_ISREG(status.st_mode) &&
         FileIdentity{status.st_dev, status.st_ino} == identity;
}

bool stillNames(const std::string& path, FileIdentity identity) {
  struct stat status;
  return stillNames(path, identity, status);
}

bool isUnwritten(const std::string& path, FileIdentity identity) {
  struct stat status;
  return stillNames(path, identity, status) && status.st_size == 0;
}

// What a store of the run may do at a result path.
enum class StoreAccess {
  own,         // the path is the run's
  createNew,   // a file of the run's goes there only where nothing stands (unclaimed below)
  handedOver,  // the archive step has taken the path: nothing of the run's goes there any more
};

// What the run made of its own and has not dealt with yet: its reserved result files, each as the
// file made, the names it holds no file at yet, and the archive while zip writes it. Each file is
// recorded under the lock that made it, so that removeUnfinishedRunFiles, on the thread that ends
// the process, sees every file the run made or none is made after it looked.
struct RunFiles {
  std::mutex mutex;  // guards the members below
  std::unordered_map<std::string, FileIdentity> reserved;
  // The result paths of a run that could reserve nothing: none is the run's until it made a file
  // there itself, and whatever stands there meanwhile is someone else's.
  std::unordered_set<std::string> unclaimed;
  // The paths the archive step has taken, until a reservation takes them anew: what stands there
  // by then may be another run's, as the step removed the run's own files.
  std::unordered_set<std::string> handedOver;
  std::optional<std::pair<std::string, FileIdentity>> unfinishedArchive;

  StoreAccess accessTo(const std::string& path) const {
    if (handedOver.contains(path)) return StoreAccess::handedOver;
    return unclaimed.contains(path) ? StoreAccess::createNew : StoreAccess::own;
  }

  // With the lock held: a new file of ours at the path, reserved as it is made.
  platform::Result<platform::OwnFile> createReserved(const std::string& path) {
    auto created = platform::openOwnFile(path, platform::OwnFileMode::createNew);
    if (!created) return created.error();
    std::optional<FileIdentity> identity = identityOf(created.value().fd.get());
    if (!identity) {
      const int code = errno;
      ::unlink(path.c_str());
      return platform::Error{"fstat", path, code};
    }
    reserved[path] = *identity;
    return created;
  }

  // With the lock held: removes the path's file when it is still the reserved one and empty.
  // Nothing else there is the run's to remove.
  std::optional<platform::Error> removeIfUnwritten(const std::string& path) {
    auto found = reserved.find(path);
    if (found == reserved.end() || !isUnwritten(path, found->second)) return std::nullopt;
    reserved.erase(found);
    if (::unlink(path.c_str()) != 0 && errno != ENOENT)
      return platform::Error{"unlink", path, errno};
    return std::nullopt;
  }
};

RunFiles& runFiles() {
  static RunFiles files;
  return files;
}

StoreAccess storeAccess(const std::string& path) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  return run.accessTo(path);
}

// The failure of a store at a path the archive step has taken.
platform::Error handedOverError(const std::string& path) {
  return platform::Error{"open", path, ECANCELED};
}

// A file the run made at an unclaimed path: the path is the run's from now on. The file holds its
// first version, so it is no reservation that could be removed as never written.
void settleClaim(const std::string& path) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  run.unclaimed.erase(path);
}

// `held` keeps the path's entry from one call of a writer to the next, so that its stores need not
// look the path up; an entry closed meanwhile is let go and the path looked up again.
template <class Store>
void withResultFile(const std::string& path, std::shared_ptr<OpenResultFile>& held, Store&& store) {
  for (;; held.reset()) {
    if (!held) held = openResultFiles().get(path);
    std::vector<std::string> printed;
    {
      std::lock_guard lock(held->mutex);
      if (held->closed) continue;
      if (!held->accessKnown) {
        const StoreAccess access = storeAccess(path);
        // Asked again at the next store: only a reservation gives such a path back.
        if (access == StoreAccess::handedOver) {
          printed.push_back("Failed to write JSON data to file: " +
                            handedOverError(path).message());
        } else {
          if (access == StoreAccess::createNew) held->file.createAtFirstStore();
          held->accessKnown = true;
        }
      }
      if (held->accessKnown) {
        const bool creating = held->file.awaitsCreation();
        printed = store(held->file);
        // Before the entry is let go: the archive step, which waits for it, then finds the file.
        if (creating && !held->file.awaitsCreation()) settleClaim(path);
      }
    }
    for (const std::string& line : printed) printLine(line);
    return;
  }
}

template <class Store>
void withResultFile(const std::string& path, Store&& store) {
  std::shared_ptr<OpenResultFile> entry;
  withResultFile(path, entry, std::forward<Store>(store));
}

// The result files that are files of ours. They stay ours until zip has read them: nobody else
// can replace a file of ours in a folder such as /tmp, whose sticky bit keeps others from renaming
// or removing what they do not own.
struct OwnResultFiles {
  std::vector<std::string> written;  // in the order given: what the archive takes
  std::vector<std::string> names;    // their bare names
};

// Every collector's file holds its first bytes (an object's braces, a capture file's header) once
// it was written, so an empty one holds nothing to archive: the run's own reserved ones go, and
// one that is not the run's is someone else's. So is anything at a name the run never claimed.
OwnResultFiles ownResultFiles(const std::vector<std::string>& resultPaths) {
  OwnResultFiles files;
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  for (const std::string& path : resultPaths) {
    if (run.unclaimed.contains(path) || !platform::isOwnFile(path)) continue;
    std::error_code error;
    if (std::filesystem::file_size(path, error) == 0 && !error) continue;
    files.written.push_back(path);
    files.names.push_back(lastPathComponent(path));
  }
  return files;
}

void removeResultFiles(const std::vector<std::string>& paths) {
  for (const std::string& path : paths) {
    std::error_code error;
    std::filesystem::remove(path, error);
    if (error) printLine("Failed to remove: " + path + " - " + error.message());
  }
}

void removeUnwrittenResultFiles(const std::vector<std::string>& paths) {
  std::vector<std::string> printed;
  {
    RunFiles& run = runFiles();
    std::lock_guard lock(run.mutex);
    for (const std::string& path : paths) {
      if (std::optional<platform::Error> failed = run.removeIfUnwritten(path)) {
        printed.push_back("Failed to remove: " + path + " - " + std::strerror(failed->code));
      }
    }
  }
  // Never under the lock: a print may block for good on an output nobody reads, and a second
  // interrupt must still get the lock.
  for (const std::string& line : printed) printLine(line);
}

// Before any file is closed: a store that comes later finds the path handed over.
void handOverToArchive(const std::vector<std::string>& paths) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  run.handedOver.insert(paths.begin(), paths.end());
}

void forgetReservations(const std::vector<std::string>& paths) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  for (const std::string& path : paths) {
    run.reserved.erase(path);
    run.unclaimed.erase(path);
  }
}

// Where the files of an archive that failed stay: the one result path, or the beginning that all
// of them share (a run's prefix and "_") and "*".
std::string keptAt(const std::vector<std::string>& resultPaths) {
  if (resultPaths.size() == 1) return resultPaths.front();
  std::string_view shared = resultPaths.front();
  for (std::string_view path : resultPaths) {
    std::size_t same = 0;
    while (same < shared.size() && same < path.size() && shared[same] == path[same]) ++same;
    shared = shared.substr(0, same);
  }
  return std::string(shared) + "*";
}

// The archive, new and ours, at the first free path; known as unfinished from the moment it exists.
platform::Result<std::pair<std::string, platform::OwnFile>> createArchive(
    const ArchivePaths& archivePaths) {
  RunFiles& run = runFiles();
  platform::Error taken{"open", archivePaths(0), EEXIST};
  for (int attempt = 0;; ++attempt) {
    std::string path = archivePaths(attempt);
    if (path.empty()) return taken;
    std::lock_guard lock(run.mutex);
    auto created = platform::openOwnFile(path, platform::OwnFileMode::createNew);
    if (created) {
      if (std::optional<FileIdentity> identity = identityOf(created.value().fd.get())) {
        run.unfinishedArchive.emplace(path, *identity);
      }
      return std::pair{std::move(path), std::move(created).value()};
    }
    if (created.error().code != EEXIST) return created.error();
    taken = created.error();
  }
}

// Nothing when zip ran to a clean end, so the archive holds the named files; else why it did not.
// An archive that zip did not complete goes again.
std::optional<std::string> runZip(const ArchivePaths& archivePaths,
                                  const std::vector<std::string>& names,
                                  const std::stop_token& interrupt) {
  auto archive = createArchive(archivePaths);
  if (!archive) return archive.error().message();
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
  std::optional<std::string> failure;
  if (!zip) {
    failure = zip.error().message();
  } else if (const int status = zip.value()->wait(interrupt); WIFSIGNALED(status)) {
    failure = "zip was ended by signal " + std::to_string(WTERMSIG(status));
  } else if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    failure = "zip exited with status " + std::to_string(WEXITSTATUS(status));
  }
  // Under the lock: a process ending at once removes an unfinished archive, never a complete one.
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  run.unfinishedArchive.reset();
  if (failure) ::unlink(archivePath.c_str());
  return failure;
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

ResultFileWriter::~ResultFileWriter() = default;

void ResultFileWriter::append(std::string_view key, std::string_view quotedValue) {
  withResultFile(path_, entry_, [&](detail::JsonObjectFile& file) {
    return file.storeQuoted(key, quotedValue, checked_);
  });
}

void closeResultFiles(const std::vector<std::string>& paths) { openResultFiles().close(paths); }

std::optional<platform::Error> createResultFiles(const std::vector<std::string>& paths) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  for (std::size_t made = 0; made < paths.size(); ++made) {
    auto created = run.createReserved(paths[made]);
    if (created) continue;
    // Only what this call made goes: the rest is someone else's.
    for (std::size_t index = 0; index < made; ++index) run.removeIfUnwritten(paths[index]);
    return created.error();
  }
  for (const std::string& path : paths) run.handedOver.erase(path);
  return std::nullopt;
}

void createResultFilesAtFirstWrite(const std::vector<std::string>& paths) {
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  for (const std::string& path : paths) run.handedOver.erase(path);
  run.unclaimed.insert(paths.begin(), paths.end());
}

platform::Result<platform::OwnFile> openOwnResultFile(const std::string& path) {
  // Under the lock: once the archive step has taken the path, nothing of the run's opens there.
  RunFiles& run = runFiles();
  std::lock_guard lock(run.mutex);
  switch (run.accessTo(path)) {
    case StoreAccess::handedOver:
      return handedOverError(path);
    case StoreAccess::createNew: {
      // The collector writes into the very file made here: it needs no second one.
      auto created = run.createReserved(path);
      if (created) run.unclaimed.erase(path);
      return created;
    }
    case StoreAccess::own:
      break;
  }
  return platform::openOwnFile(path, platform::OwnFileMode::openOrCreate);
}

void removeUnfinishedRunFiles() {
  RunFiles& run = runFiles();
  // Nothing rather than a wait for good: the process ends either way.
  if (!platform::lockWithin(run.mutex)) return;
  if (run.unfinishedArchive &&
      stillNames(run.unfinishedArchive->first, run.unfinishedArchive->second)) {
    ::unlink(run.unfinishedArchive->first.c_str());
  }
  std::optional<std::unordered_set<std::string>> busy = openResultFiles().closeForGood();
  if (!busy) return;
  for (const auto& [path, identity] : run.reserved) {
    if (!busy->contains(path) && isUnwritten(path, identity)) ::unlink(path.c_str());
  }
}

std::string resultFileStem(std::string_view stem) {
  return fittingFileStem(stem, kLongestResultSuffix);
}

void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping, std::stop_token interrupt) {
  zipResults(
      resultPaths, [&](int attempt) { return attempt == 0 ? archivePath : std::string(); },
      removeFilesAfterZipping, std::move(interrupt));
}

void zipResults(const std::vector<std::string>& resultPaths, const ArchivePaths& archivePaths,
                bool removeFilesAfterZipping, std::stop_token interrupt) {
  if (resultPaths.empty()) return;
  handOverToArchive(resultPaths);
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

  const OwnResultFiles files = ownResultFiles(resultPaths);
  if (removeFilesAfterZipping) removeUnwrittenResultFiles(resultPaths);
  // Without a complete archive the files are the only copy of what was collected: keep them.
  if (!files.names.empty()) {
    if (std::optional<std::string> failure = runZip(archivePaths, files.names, interrupt)) {
      printLine("Failed to zip results: " + *failure + "; the result files are kept at " +
                keptAt(resultPaths));
    } else if (removeFilesAfterZipping) {
      removeResultFiles(files.written);
    }
  }
  forgetReservations(resultPaths);
  if (!previousFolder.empty()) std::filesystem::current_path(previousFolder, ignored);
}

}  // namespace duskhollow
