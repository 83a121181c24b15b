// Result files (one JSON object of text values, pretty-printed, one member per line) and the zip
// archive of a run. Failures are printed as the run's lines and never reach the caller, except
// a reservation's, whose caller chooses the names to try.
// Storing a pair costs time independent of the file's size, and a reader opening the file between
// two calls sees a complete object. A file is kept open from its first store until
// closeResultFiles or zipResults lets it go. Thread-safety: calls on one file take turns, calls
// on different files run at once; zipResults changes the process's working folder while it runs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.hpp"
#include "platform/own_file.hpp"

namespace duskhollow {

namespace detail {
struct OpenResultFile;
}

void appendToJSONFile(const std::map<std::string, std::string>& toolOutputs,
                      const std::string& logPath);

// The same for one pair, without a table.
void appendToJSONFile(std::string_view key, std::string_view value, const std::string& logPath);

// A writer's own stream of single pairs into one result file, for a writer that stores its pairs
// in bursts: an event worker, a burst being the messages of one chunk of eslogger's output. Each
// pair is stored as appendToJSONFile stores it, by one write of its own, with every guarantee of
// that call; what the stream saves is the check that the file at the path is still the one held
// (one lstat), which is made at the first store of each burst rather than at every store.
//
// A file changed behind the writer's back (replaced, removed, linked, made longer or shorter) is
// thus noticed at the first store after endBurst() and read anew. The stores of the burst in which
// it changed go on into the file as it was held: into a replaced or removed file, so that they are
// not in the new one, or, for a file written to by someone else, at the offsets the store knows.
// Nobody but root can write a run's result file (the run's own, mode 0600, in /tmp); the check
// guards against the run's own mistakes, as the check at every store did.
//
// Not thread-safe: one writer. appendToJSONFile, closeResultFiles and zipResults on the same path
// may come from other threads; they take turns with the writer's stores.
class ResultFileWriter {
 public:
  explicit ResultFileWriter(std::string logPath);
  ~ResultFileWriter();
  ResultFileWriter(const ResultFileWriter&) = delete;
  ResultFileWriter& operator=(const ResultFileWriter&) = delete;

  // Stores the pair. The value is a text already written as a JSON string value, in its quotes
  // (what JsonEncoder::encodeAsJSONString gives), and is stored as it stands. Failures are printed
  // as appendToJSONFile prints them.
  void append(std::string_view key, std::string_view quotedValue);
  // The burst is over: the next store checks the file first.
  void endBurst() { checked_ = false; }

 private:
  const std::string path_;
  std::shared_ptr<detail::OpenResultFile> entry_;  // the store's entry for the path, once known
  bool checked_ = false;
};

// Closes the result files at these paths and forgets what the store knew of them; a later store
// opens and reads such a file anew. Waits for a store in progress on one of them.
void closeResultFiles(const std::vector<std::string>& paths);

// Makes each path a new, empty file of ours (platform::openOwnFile, createNew), all or none, so
// that a run writes only into files it created itself. When one cannot be made (EEXIST: something
// is there already), the ones this call made are removed again and that error is returned.
// The files made are reserved, each as it is made: each is known as the very file made (device
// and inode) until zipResults has dealt with its path, so that an empty one is removed only while
// it is still that file, never when another run's file took its name.
std::optional<platform::Error> createResultFiles(const std::vector<std::string>& paths);

// For a run that could reserve none of its names, though nobody holds them: no path is the run's
// until it has made a file there itself, and the run needs no more room to make one than a store
// needs for any file's first version. The first store of each path makes its file new:
// appendToJSONFile and ResultFileWriter write the first version beside the path and give it the
// name only where nothing stands (platform::renameWithoutReplacing); openOwnResultFile creates the
// file, reserved as createResultFiles reserves it. A name found taken meanwhile (another run
// reserved it) is a failed write of that store, reported as such ("open(<path>): File exists"),
// and the next store tries again. zipResults neither archives nor removes anything at a path the
// run never made a file at.
void createResultFilesAtFirstWrite(const std::vector<std::string>& paths);

// Opens a result file that its collector writes by itself (the capture file) as a file of ours
// (platform::openOwnFile): the one at the path, or a new one; for a path of
// createResultFilesAtFirstWrite, only a new one, which the call makes the run's. A path that
// zipResults has taken is refused, as stores are.
platform::Result<platform::OwnFile> openOwnResultFile(const std::string& path);

// For a process about to end at once (a second interrupt): removes the reserved result files that
// are still empty and still the files reserved, and an archive that zipResults has begun and not
// completed. The store is closed for good first, so no store can begin a file once it is looked
// at; a file whose store is under way stays. Capture files must have been written out before.
// Never gives back the locks it takes: every later store, reservation or archive waits for the
// process to end. Each lock is tried for platform::kEndingLockBound at most: one its holder keeps
// longer (a close waiting for a long store) leaves the files as they are.
void removeUnfinishedRunFiles();

// Packs the result files into a zip archive under their bare names, in the order given, and with
// removal on removes what the archive took. Closes the result files first (closeResultFiles), so a
// process that makes many runs keeps no descriptors of runs that are over.
// - From then on the paths are no longer the run's: a store that comes later (from a work item
//   given up as stuck, say) creates, writes and replaces nothing there, whoever's file stands there
//   by then, and fails as a write does, with "open(<path>): Operation canceled". A store under way
//   is waited for first. Only a later reservation of a path (createResultFiles,
//   createResultFilesAtFirstWrite) gives it back.
// - Only the result files that are files of ours (platform::isOwnFile) go in: anything else at a
//   result name may have been planted there, and zip would follow it. Nothing else is removed.
// - An empty file that is still the one createResultFiles reserved was never written: it stays out
//   of the archive and, with removal on, is removed whether or not the archive is made. Any other
//   empty file (not the run's) is neither archived nor removed.
// - The archive is a new file of ours, mode 0600, created at archivePath and never at a name
//   something already holds: zip writes into it through its standard output. With nothing to
//   archive no archive is made.
// - zip runs inside the folder of the first path; when that folder cannot be entered, the call
//   prints "Failed to zip results: " and the error, and archives and removes nothing.
// - A zip that fails ("zip exited with status N", "zip was ended by signal N"), or an archive that
//   cannot be created or written (the platform's error), keeps the files written and prints
//   "Failed to zip results: ", why, "; the result files are kept at " and the beginning all the
//   result paths share followed by "*" (for a run, /tmp/<start time>_<name>_*), or the one path.
// - A requested `interrupt` ends a zip that runs (SIGKILL to its group, which ends a stopped or
//   hung zip too): a zip ended by a signal, as above. zip has no time limit of its own, since a
//   large archive may take long.
void zipResults(const std::vector<std::string>& resultPaths, const std::string& archivePath,
                bool removeFilesAfterZipping, std::stop_token interrupt = {});

// The archive's path at the given attempt, 0 first, asked for the next attempt while the one
// before was taken; empty text when there is no further one.
using ArchivePaths = std::function<std::string(int attempt)>;

// The same, with the archive at the first of these paths that is free.
void zipResults(const std::vector<std::string>& resultPaths, const ArchivePaths& archivePaths,
                bool removeFilesAfterZipping, std::stop_token interrupt = {});

// The start of a run's result-file names (start time, "_", the sample's name), shortened as
// fittingFileStem says when it would not fit one path component together with the longest of
// the result files' suffixes ("_extra_esf.json", 15 bytes).
std::string resultFileStem(std::string_view stem);

}  // namespace duskhollow
