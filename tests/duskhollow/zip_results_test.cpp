#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "duskhollow/utilities/result_files.hpp"
#include "json_members.hpp"
#include "platform/process.hpp"
#include "scratch.hpp"
#include "undeletable.hpp"

namespace {

namespace fs = std::filesystem;
using dhtest::writeFile;
using duskhollow::zipResults;

class ZipResultsTest : public testing::Test {
 protected:
  void SetUp() override {
    previousFolder_ = fs::current_path();
    for (const char* name : {"1_tool_sa.json", "1_tool_packet.pcap", "1_tool_nw.json"}) {
      writeFile(results_ / name, name);
    }
  }
  void TearDown() override {
    unsetenv("DUSKHOLLOW_ZIP");
    fs::current_path(previousFolder_);
  }

  // A zip that writes its folder and arguments, one a line, and then ends as the command says.
  void useRecordingZip(const std::string& ending = "exit 0") {
    std::string script = elsewhere_ / "zip";
    writeFile(script, "#!/bin/sh\n{ pwd -P; printf '%s\\n' \"$@\"; } > " +
                          dhtest::shellQuoted(record_) + "\n" + ending + "\n");
    fs::permissions(script, fs::perms::owner_all);
    setenv("DUSKHOLLOW_ZIP", script.c_str(), 1);
  }
  std::vector<std::string> recorded() const { return dhtest::lines(dhtest::readFile(record_)); }

  dhtest::ScratchFolder results_;
  dhtest::ScratchFolder elsewhere_;
  dhtest::CapturedLines printed_;
  fs::path previousFolder_;
  std::string record_ = elsewhere_ / "record";
  std::string archive_ = elsewhere_ / "1_dh.zip";
};

TEST_F(ZipResultsTest, AnEmptyListRunsNothingAndPrintsNothing) {
  useRecordingZip();
  fs::current_path(elsewhere_.path());
  zipResults({}, archive_, true);
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_EQ(fs::current_path(), elsewhere_.path());
  EXPECT_EQ(printed_.lines(), std::vector<std::string>{});
}

struct ZipCase {
  const char* name;
  bool removeFilesAfterZipping;
  const char* zipEnding;  // how the zip script ends
  bool filesRemain;
  std::string failure;  // what the line says after "Failed to zip results: ", if there is one
};

void PrintTo(const ZipCase& c, std::ostream* out) { *out << c.name; }

class ZipCaseTest : public ZipResultsTest, public testing::WithParamInterface<ZipCase> {};

TEST_P(ZipCaseTest, ZipGetsBareNamesInOrderInsideTheFolderAndTheFolderIsRestored) {
  const ZipCase& c = GetParam();
  useRecordingZip(c.zipEnding);
  // A file reserved for a result and never written is empty. An empty file that is not the one
  // reserved is someone else's, just reserved: another run's at a name never reserved, or one
  // that took a reserved file's name.
  ASSERT_EQ(duskhollow::createResultFiles(
                {results_ / "1_tool_aul.json", results_ / "1_tool_main_esf.json"}),
            std::nullopt);
  writeFile(results_ / "1_tool_extra_esf.json", "");
  writeFile(results_ / "replacement", "");
  fs::rename(results_ / "replacement", results_ / "1_tool_main_esf.json");
  const std::vector<std::string> names = {
      "1_tool_sa.json",  "1_tool_missing.json", "1_tool_main_esf.json", "1_tool_extra_esf.json",
      "1_tool_aul.json", "1_tool_packet.pcap",  "1_tool_nw.json"};
  std::vector<std::string> paths;
  for (const std::string& name : names) paths.push_back(results_ / name);

  zipResults(paths, archive_, c.removeFilesAfterZipping);

  // zip writes the archive to its standard output, a file the call created; a name where nothing
  // is stays out, since a link could be planted there before zip reads it, and so does the empty
  // file, which holds nothing.
  const std::vector<std::string> expected = {fs::canonical(results_.path()).string(),
                                             "-r",
                                             "-",
                                             "1_tool_sa.json",
                                             "1_tool_packet.pcap",
                                             "1_tool_nw.json"};
  EXPECT_EQ(recorded(), expected);
  for (const char* name : {"1_tool_sa.json", "1_tool_packet.pcap", "1_tool_nw.json"}) {
    EXPECT_EQ(fs::exists(results_ / name), c.filesRemain) << name;
  }
  // The empty file reserved goes with removal on, whether or not the archive was made; the others
  // stay as they are.
  EXPECT_EQ(fs::exists(results_ / "1_tool_aul.json"), !c.removeFilesAfterZipping);
  EXPECT_TRUE(fs::exists(results_ / "1_tool_main_esf.json"));
  EXPECT_TRUE(fs::exists(results_ / "1_tool_extra_esf.json"));
  // An archive that zip did not complete is not left behind.
  EXPECT_EQ(fs::exists(archive_), c.failure.empty());
  EXPECT_EQ(fs::current_path(), previousFolder_);
  // The missing file is skipped without a word; a failed zip says so and where the files stay.
  std::vector<std::string> printed;
  if (!c.failure.empty()) {
    printed.push_back("Failed to zip results: " + c.failure + "; the result files are kept at " +
                      (results_ / "1_tool_*"));
  }
  EXPECT_EQ(printed_.lines(), printed);
}

INSTANTIATE_TEST_SUITE_P(Table, ZipCaseTest,
                         testing::Values(ZipCase{"RemovalOn", true, "exit 0", false, ""},
                                         ZipCase{"RemovalOff", false, "exit 0", true, ""},
                                         ZipCase{"ZipFailedSoTheFilesStay", true, "exit 12", true,
                                                 "zip exited with status 12"},
                                         ZipCase{"ZipKilledSoTheFilesStay", true, "kill -KILL $$",
                                                 true, "zip was ended by signal 9"}),
                         [](const auto& info) { return std::string(info.param.name); });

// A run that could reserve nothing makes each file new at its first store. Another run that took a
// name meanwhile keeps its file as it was: the store of that name fails as a write does, however
// it is stored, and the archive step neither archives nor removes it, nor anything at a name the
// run never wrote.
TEST_F(ZipResultsTest, WithoutAReservationOnlyWhatTheRunCreatedIsWrittenArchivedAndRemoved) {
  useRecordingZip();
  const std::string own = results_ / "2_tool_sa.json";
  const std::string ownCapture = results_ / "2_tool_packet.pcap";
  const std::string reservedByOther = results_ / "2_tool_aul.json";
  const std::string writtenByOther = results_ / "2_tool_main_esf.json";
  const std::string otherCapture = results_ / "2_tool_extra_esf.json";
  const std::string neverWritten = results_ / "2_tool_nw.json";
  const std::vector<std::string> paths = {
      own, ownCapture, reservedByOther, writtenByOther, otherCapture, neverWritten};
  duskhollow::createResultFilesAtFirstWrite(paths);
  const std::string otherObject = "{\n    \"other\": \"run\"\n}";
  writeFile(reservedByOther, "");
  writeFile(writtenByOther, otherObject);
  writeFile(otherCapture, "");

  duskhollow::appendToJSONFile("key", "first", own);
  duskhollow::appendToJSONFile("key", "second", own);
  duskhollow::appendToJSONFile({{"key", "value"}}, reservedByOther);
  {
    duskhollow::ResultFileWriter writer(writtenByOther);
    writer.append("key", "\"value\"");
  }
  auto capture = duskhollow::openOwnResultFile(ownCapture);
  ASSERT_TRUE(capture) << capture.error().message();
  EXPECT_TRUE(capture.value().created);
  auto taken = duskhollow::openOwnResultFile(otherCapture);
  ASSERT_FALSE(taken);
  EXPECT_EQ(taken.error().message(), "open(" + otherCapture + "): File exists");
  EXPECT_EQ(printed_.lines(),
            (std::vector<std::string>{
                "Failed to write JSON data to file: open(" + reservedByOther + "): File exists",
                "Failed to write JSON data to file: open(" + writtenByOther + "): File exists"}));
  EXPECT_EQ(dhtest::membersOf(dhtest::readFile(own)), (dhtest::Members{{"key", "second"}}));

  zipResults(paths, archive_, true);

  // The capture file the run made and never wrote goes as a reserved one does.
  EXPECT_EQ(recorded(), (std::vector<std::string>{fs::canonical(results_.path()).string(), "-r",
                                                  "-", "2_tool_sa.json"}));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(ownCapture));
  EXPECT_EQ(dhtest::readFile(reservedByOther), "");
  EXPECT_EQ(dhtest::readFile(writtenByOther), otherObject);
  EXPECT_EQ(dhtest::readFile(otherCapture), "");
  EXPECT_FALSE(fs::exists(neverWritten));
}

class StoreAfterTheArchiveStepTest : public ZipResultsTest,
                                     public testing::WithParamInterface<bool> {};

// Stores of a run that come after its archive step (from a work item given up as stuck, say), with
// the run's files archived and removed: another run that took a name since keeps its file byte for
// byte, and nothing is made where nothing stands, whether the run had reserved its names or not.
// Every such store fails as a write does.
TEST_P(StoreAfterTheArchiveStepTest, TouchesNothingAtTheRunsPaths) {
  const bool reserved = GetParam();
  useRecordingZip();
  const std::string taken = results_ / "3_tool_main_esf.json";
  const std::string free = results_ / "3_tool_aul.json";
  const std::string capture = results_ / "3_tool_packet.pcap";
  const std::vector<std::string> paths = {taken, free, capture};
  if (reserved) {
    ASSERT_EQ(duskhollow::createResultFiles(paths), std::nullopt);
  } else {
    duskhollow::createResultFilesAtFirstWrite(paths);
  }
  duskhollow::ResultFileWriter stuck(taken);
  stuck.append("before", "\"archive\"");
  duskhollow::appendToJSONFile("before", "archive", free);

  zipResults(paths, archive_, true);
  ASSERT_EQ(recorded(), (std::vector<std::string>{fs::canonical(results_.path()).string(), "-r",
                                                  "-", "3_tool_main_esf.json", "3_tool_aul.json"}));
  const std::string otherObject = "{\n    \"other\": \"run\"\n}";
  writeFile(taken, otherObject);

  stuck.append("after", "\"archive\"");
  stuck.endBurst();
  stuck.append("after", "\"archive\"");
  duskhollow::appendToJSONFile("after", "archive", taken);
  duskhollow::appendToJSONFile({{"after", "archive"}}, free);
  auto opened = duskhollow::openOwnResultFile(capture);

  EXPECT_EQ(dhtest::readFile(taken), otherObject);
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(results_.path())) {
    if (entry.path().filename().string().starts_with("3_")) left.push_back(entry.path());
  }
  EXPECT_EQ(left, std::vector<std::string>{taken});
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().message(), "open(" + capture + "): Operation canceled");
  const std::string failed = "Failed to write JSON data to file: open(";
  EXPECT_EQ(printed_.lines(), (std::vector<std::string>{failed + taken + "): Operation canceled",
                                                        failed + taken + "): Operation canceled",
                                                        failed + taken + "): Operation canceled",
                                                        failed + free + "): Operation canceled"}));

  // A run that reserves the name anew has it for its own.
  duskhollow::createResultFilesAtFirstWrite({free});
  duskhollow::appendToJSONFile("again", "stored", free);
  EXPECT_EQ(dhtest::membersOf(dhtest::readFile(free)), (dhtest::Members{{"again", "stored"}}));
}

INSTANTIATE_TEST_SUITE_P(Table, StoreAfterTheArchiveStepTest, testing::Bool(),
                         [](const auto& info) {
                           return std::string(info.param ? "Reserved" : "WithoutAReservation");
                         });

// In any other folder the bare names could be other files altogether.
TEST_F(ZipResultsTest, AResultsFolderThatCannotBeEnteredIsReportedAndNothingIsZipped) {
  useRecordingZip();
  const std::string missing = results_ / "missing";
  fs::current_path(elsewhere_.path());
  writeFile(elsewhere_ / "1_tool_sa.json", "from the caller's folder");

  zipResults({missing + "/1_tool_sa.json"}, archive_, true);

  EXPECT_EQ(printed_.lines(), std::vector<std::string>{"Failed to zip results: chdir(" + missing +
                                                       "): No such file or directory"});
  EXPECT_FALSE(fs::exists(record_));
  EXPECT_FALSE(fs::exists(archive_));
  EXPECT_TRUE(fs::exists(elsewhere_ / "1_tool_sa.json"));
  EXPECT_EQ(fs::current_path(), elsewhere_.path());
}

// A link or a folder planted at a result name neither goes into the archive nor is removed; a
// link planted at the archive name is not written through, and no archive is made.
TEST_F(ZipResultsTest, OnlyFilesOfOursAreArchivedAndRemovedAndTheArchiveIsNeverALink) {
  const std::string secret = elsewhere_ / "secret";
  writeFile(secret, "not for the archive");
  fs::create_symlink(secret, results_ / "1_tool_aul.json");
  fs::create_directory(results_ / "1_tool_main_esf.json");
  const std::vector<std::string> paths = {
      results_ / "1_tool_sa.json", results_ / "1_tool_main_esf.json", results_ / "1_tool_aul.json",
      results_ / "1_tool_nw.json"};

  const std::string linkTarget = elsewhere_ / "link-target";
  const std::string linkedArchive = elsewhere_ / "2_dh.zip";
  fs::create_symlink(linkTarget, linkedArchive);
  zipResults(paths, linkedArchive, true);
  EXPECT_EQ(printed_.lines(),
            std::vector<std::string>{"Failed to zip results: open(" + linkedArchive +
                                     "): File exists; the result files are kept at " +
                                     (results_ / "1_tool_*")});
  EXPECT_FALSE(fs::exists(linkTarget));
  EXPECT_TRUE(fs::exists(results_ / "1_tool_sa.json"));

  zipResults(paths, archive_, true);
  auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archive_});
  ASSERT_TRUE(listing.ok()) << listing.error().message();
  EXPECT_EQ(dhtest::lines(listing.value().standardOutput),
            (std::vector<std::string>{"1_tool_sa.json", "1_tool_nw.json"}));
  EXPECT_EQ(fs::status(archive_).permissions(), fs::perms::owner_read | fs::perms::owner_write);
  EXPECT_TRUE(fs::is_symlink(results_ / "1_tool_aul.json"));
  EXPECT_TRUE(fs::is_directory(results_ / "1_tool_main_esf.json"));
  EXPECT_EQ(dhtest::readFile(secret), "not for the archive");
}

TEST_F(ZipResultsTest, TheArchiveHoldsTheFilesThatExistUnderBareNamesInTheOrderGiven) {
  std::vector<std::string> paths = {results_ / "1_tool_sa.json", results_ / "1_tool_aul.json",
                                    results_ / "1_tool_packet.pcap", results_ / "1_tool_nw.json"};
  zipResults(paths, archive_, true);

  auto listing = platform::runTool("/usr/bin/unzip", {"-Z1", archive_});
  ASSERT_TRUE(listing.ok()) << listing.error().message();
  EXPECT_EQ(dhtest::lines(listing.value().standardOutput),
            (std::vector<std::string>{"1_tool_sa.json", "1_tool_packet.pcap", "1_tool_nw.json"}));
  EXPECT_TRUE(fs::is_empty(results_.path()));
  EXPECT_EQ(fs::current_path(), previousFolder_);
}

TEST_F(ZipResultsTest, AZipThatCannotBeLaunchedLeavesTheFilesAndSaysWhy) {
  setenv("DUSKHOLLOW_ZIP", "/nonexistent/zip", 1);
  zipResults({results_ / "1_tool_sa.json"}, archive_, true);
  EXPECT_TRUE(fs::exists(results_ / "1_tool_sa.json"));
  EXPECT_EQ(printed_.lines(),
            std::vector<std::string>{
                "Failed to zip results: posix_spawn(/nonexistent/zip): No such file or "
                "directory; the result files are kept at " +
                (results_ / "1_tool_sa.json")});
  EXPECT_EQ(fs::current_path(), previousFolder_);
}

TEST_F(ZipResultsTest, AFailedRemovalIsPrintedAndTheOtherFilesAreStillRemoved) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root can make a file of its own undeletable";
  useRecordingZip();
  std::string locked = results_ / "1_tool_locked.json";
  writeFile(locked, "x");
  dhtest::Undeletable undeletable(results_.path(), locked);
  if (undeletable.expectedError().empty()) GTEST_SKIP() << "no way to make a file undeletable here";

  zipResults({results_ / "1_tool_sa.json", locked, results_ / "1_tool_nw.json"}, archive_, true);

  EXPECT_EQ(printed_.lines(), std::vector<std::string>{"Failed to remove: " + locked + " - " +
                                                       undeletable.expectedError()});
  EXPECT_FALSE(fs::exists(results_ / "1_tool_sa.json"));
  EXPECT_FALSE(fs::exists(results_ / "1_tool_nw.json"));
  EXPECT_TRUE(fs::exists(locked));
}

}  // namespace
