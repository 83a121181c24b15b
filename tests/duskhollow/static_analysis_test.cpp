#include "duskhollow/utilities/static_analysis.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <rapidjson/document.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <map>
#include <ostream>
#include <sstream>
#include <stop_token>
#include <string>
#include <thread>
#include <vector>

#include "../support/scoped_current_folder.hpp"
#include "duskhollow/log_paths.hpp"
#include "run_support.hpp"

namespace {

namespace fs = std::filesystem;
using duskhollow::StaticResults;
using duskhollow::toolArgs;
using ::testing::ElementsAre;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

// A small shell script, "#!/bin/sh\nexit 0\n": its digests are fixed, and file, otool and nm say
// what it is not.
constexpr const char* kScriptBody = "exit 0";
// The digests of the script's content, which the md5 and sha256 entries must quote inside each
// tool's own line format.
constexpr const char* kScriptMD5 = "33e4fd94e2560e008e2c3b431d0e3419";
constexpr const char* kScriptSHA256 =
    "306c6ca7407560340797866e077e053627ad409277d1b9da58106fce4cf717cb";
constexpr const char* kIdentifier = "com.example.tool";
// Written into the sign marker and expected back unchanged from codesign's report and from
// staticAnalysis.
constexpr const char* kCDHash = "0123456789abcdef0123456789abcdef01234567";
// Passed to staticAnalysis; toolTimeLimitFor turns 60 into a 60-second limit for each tool.
constexpr std::int64_t kTimeout = 60;  // the run's timeout

// A missing file gives an empty table, so a test can tell "nothing stored" apart from a broken
// file. A parse error or a non-object adds a failure and returns empty. A non-string value is
// flagged and left out. GetStringLength keeps any byte the value holds, rather than cutting at a
// NUL.
std::map<std::string, std::string> readResultFile(const std::string& path) {
  if (!fs::exists(path)) return {};
  const std::string content = dhtest::readFile(path);
  rapidjson::Document document;
  document.Parse(content.c_str());
  std::map<std::string, std::string> table;
  if (document.HasParseError() || !document.IsObject()) {
    ADD_FAILURE() << "not a JSON object: " << content;
    return table;
  }
  for (const auto& member : document.GetObject()) {
    EXPECT_TRUE(member.value.IsString()) << member.name.GetString();
    if (member.value.IsString()) {
      table[member.name.GetString()] =
          std::string(member.value.GetString(), member.value.GetStringLength());
    }
  }
  return table;
}

// std::map iterates in sorted key order, which is why the ElementsAre lists of keys below are
// alphabetical and not in the order the tools run.
std::vector<std::string> keysOf(const std::map<std::string, std::string>& table) {
  std::vector<std::string> keys;
  for (const auto& [key, value] : table) keys.push_back(key);
  return keys;
}

// Splits at every single blank, so two adjacent blanks yield an empty word. In a stat line, word 2
// is the mode and word 7 the size, for example "-rwxr-xr-x" and "17".
std::vector<std::string> wordsOf(const std::string& line) {
  std::vector<std::string> words;
  std::stringstream stream(line);
  for (std::string word; std::getline(stream, word, ' ');) words.push_back(word);
  return words;
}

// Marks the sample signed for the codesign stand-in (see tools/README.md).
void sign(std::string samplePath, const std::string& identifier, const std::string& cdHash) {
  while (samplePath.size() > 1 && samplePath.back() == '/') samplePath.pop_back();
  // The marker holds the identifier, then the CDHash, each on its own line.
  dhtest::writeFile(samplePath + ".codesign", identifier + "\n" + cdHash + "\n");
}

// If PATH is unset, the result is just the tools folder followed by a colon.
std::string toolsFirstOnPath() {
  const char* path = std::getenv("PATH");
  return std::string(DH_TOOLS_DIR) + ":" + (path != nullptr ? path : "");
}

// Puts the stand-ins first on PATH, where /usr/bin/which finds them, points the "sa" result at a
// fresh folder and captures the printed lines.
class StaticAnalysisTest : public ::testing::Test {
 protected:
  // The whole map is saved and then replaced by the "sa" entry alone, so the analysis can write
  // only into the scratch folder. TearDown puts the saved map back.
  void SetUp() override {
    savedLogPaths_ = duskhollow::logPaths;
    duskhollow::logPaths = {{"sa", resultPath()}};
  }
  void TearDown() override { duskhollow::logPaths = savedLogPaths_; }

  // The small script as a sample in the folder, signed as kIdentifier and kCDHash when asked.
  std::string scriptSample(const std::string& name, bool isSigned) const {
    // 17 bytes in all: "#!/bin/sh\n" is 10 and "exit 0\n" is 7, which is the size that stat and
    // the size entry must report.
    const std::string sample = folder_ / name;
    testsupport::writeScript(sample, kScriptBody);
    if (isSigned) sign(sample, kIdentifier, kCDHash);
    return sample;
  }
  std::string resultPath() const { return folder_ / "run_sa.json"; }
  std::map<std::string, std::string> result() const { return readResultFile(resultPath()); }
  std::vector<std::string> lines() const { return captured_.lines(); }

  dhtest::ScratchFolder folder_;

 private:
  // As members, PATH and the line sink are set before SetUp and stay in place for the whole test.
  dhtest::ScopedVariable path_{"PATH", toolsFirstOnPath()};
  dhtest::CapturedLines captured_;
  std::map<std::string, std::string> savedLogPaths_;
};

// What every tool records for the signed script sample, whose path the tools echo as `echoed`.
void expectSignedScriptRecorded(std::map<std::string, std::string> table,
                                const std::string& echoed) {
  // Nine keys in all. "size" has no tool of its own: it is the eighth word of stat's line.
  EXPECT_THAT(keysOf(table), ElementsAre("codesign", "codesign_entitlements", "file", "md5",
                                         "nm_apis", "otool_shared_libs", "sha256", "size", "stat"));
  EXPECT_EQ(table["file"], "POSIX shell script, ASCII text executable");
  // md5 writes "MD5 (path) = digest", while shasum writes the digest, two blanks and then the
  // path. Both keep their trailing newline.
  EXPECT_EQ(table["md5"], "MD5 (" + echoed + ") = " + kScriptMD5 + "\n");
  EXPECT_EQ(table["sha256"], std::string(kScriptSHA256) + "  " + echoed + "\n");
  EXPECT_EQ(table["size"], "17");
  std::vector<std::string> statWords = wordsOf(table["stat"]);
  ASSERT_GE(statWords.size(), 8u);
  // The script is executable, and its size of 17 bytes shows up as stat's word 7.
  EXPECT_EQ(statWords[2], "-rwxr-xr-x");
  EXPECT_EQ(statWords[7], "17");
  EXPECT_THAT(table["stat"], EndsWith(" " + echoed + "\n"));
  // The report comes whole, untrimmed, from standard error.
  EXPECT_THAT(table["codesign"],
              StartsWith("Executable=" + echoed + "\nIdentifier=" + kIdentifier + "\nFormat="));
  EXPECT_THAT(table["codesign"], HasSubstr(std::string("\nCDHash=") + kCDHash + "\n"));
  EXPECT_EQ(table["codesign_entitlements"], "Executable=" + echoed + "\n");
  // otool and nm cannot read a shell script. Their complaints are still stored as those tools'
  // output.
  EXPECT_EQ(table["otool_shared_libs"], echoed + ": is not an object file\n");
  EXPECT_THAT(table["nm_apis"], HasSubstr(echoed + ": file format not recognized\n"));
}

TEST_F(StaticAnalysisTest, PlainExecutableRecordsEveryToolAndReturnsTheSignature) {
  const std::string sample = scriptSample("tool", true);

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, kIdentifier);
  EXPECT_EQ(cdHash, kCDHash);
  EXPECT_THAT(lines(), IsEmpty());
  expectSignedScriptRecorded(result(), sample);
}

// Given with a trailing slash, the bundle's path is used unchanged by file, stat and both codesign
// runs. md5, sha256, otool and nm get Contents/MacOS/My, the name before the first dot of
// "My.Tool.app". Because the sample already ends in "/", the expected executable path holds "//".
TEST_F(StaticAnalysisTest, BundleRunsTheFourBundleToolsOnItsMainExecutable) {
  const fs::path bundle = folder_.path() / "x" / "My.Tool.app";
  fs::create_directories(bundle / "Contents" / "MacOS");
  testsupport::writeScript(bundle / "Contents" / "MacOS" / "My", kScriptBody);
  const std::string sample = bundle.string() + "/";
  sign(sample, "com.example.my-tool", kCDHash);
  const std::string executable = sample + "/Contents/MacOS/My";

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  // The identifier stops at the first character outside its pattern: "com.example.my-tool" yields
  // "com.example.my".
  EXPECT_EQ(identifier, "com.example.my");  // the hyphen is no part of the identifier pattern
  EXPECT_EQ(cdHash, kCDHash);
  EXPECT_THAT(lines(), IsEmpty());
  auto table = result();
  EXPECT_EQ(table["file"], "directory");
  EXPECT_EQ(table["md5"], "MD5 (" + executable + ") = " + kScriptMD5 + "\n");
  EXPECT_EQ(table["sha256"], std::string(kScriptSHA256) + "  " + executable + "\n");
  EXPECT_EQ(table["otool_shared_libs"], executable + ": is not an object file\n");
  EXPECT_THAT(table["nm_apis"], HasSubstr(executable + ": file format not recognized\n"));
  // stat and both codesign runs look at the bundle itself, path unchanged.
  std::vector<std::string> statWords = wordsOf(table["stat"]);
  ASSERT_GE(statWords.size(), 8u);
  EXPECT_THAT(statWords[2], StartsWith("d"));
  // The path ends the line, blanks and all.
  EXPECT_THAT(table["stat"], EndsWith(" " + sample + "\n"));
  // For a directory, size is whatever stat's eighth word is, not a fixed number.
  EXPECT_EQ(table["size"], statWords[7]);
  EXPECT_THAT(table["codesign"], StartsWith("Executable=" + sample + "\n"));
  EXPECT_EQ(table["codesign_entitlements"], "Executable=" + sample + "\n");
}

// Neither "..." nor "/" yields a name for a main executable, so md5, sha256, otool and nm never
// run and no message is printed. Only five keys remain.
TEST_F(StaticAnalysisTest, DirectoryWithoutANameSkipsTheBundleToolsSilently) {
  fs::create_directory(folder_ / "...");
  for (const std::string& sample : {folder_ / "...", std::string("/")}) {
    SCOPED_TRACE(sample);
    // Removed before each sample, so the second table cannot keep entries from the first run.
    fs::remove(resultPath());

    auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

    EXPECT_EQ(identifier, "");
    EXPECT_EQ(cdHash, "");
    EXPECT_THAT(lines(), IsEmpty());
    auto table = result();
    EXPECT_THAT(keysOf(table),
                ElementsAre("codesign", "codesign_entitlements", "file", "size", "stat"));
    EXPECT_EQ(table["file"], "directory");
    EXPECT_EQ(table["codesign"], sample + ": code object is not signed at all\n");
  }
}

TEST_F(StaticAnalysisTest, FileTypeIsTheTextBetweenTheFirstTwoColons) {
  // A universal binary's header: file names its architectures after a further colon.
  const std::string sample = folder_ / "universal";
  // Raw bytes whose file description carries a further colon-separated part, which the stored type
  // must leave out.
  const unsigned char header[] = {0xca, 0xfe, 0xba, 0xbe, 0,    0,    0, 2, 1, 0,    0,   7, 0,
                                  0,    0,    3,    0,    0,    0x40, 0, 0, 0, 0x10, 0,   0, 0,
                                  0,    0x0e, 1,    0,    0,    0x0c, 0, 0, 0, 0,    0,   0, 0x80,
                                  0,    0,    0,    0,    0x10, 0,    0, 0, 0, 0,    0x0e};
  dhtest::writeFile(sample, std::string(reinterpret_cast<const char*>(header), sizeof header));

  duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(result()["file"], "Mach-O universal binary with 2 architectures");
}

// Every tool still runs and stores its complaint. No size is taken from stat's complaint, so
// "size" is the only key missing.
TEST_F(StaticAnalysisTest, MissingSampleRecordsEachComplaintAndNoSize) {
  const std::string sample = folder_ / "absent";

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, "");
  EXPECT_EQ(cdHash, "");
  EXPECT_THAT(lines(), IsEmpty());
  auto table = result();
  EXPECT_THAT(keysOf(table), ElementsAre("codesign", "codesign_entitlements", "file", "md5",
                                         "nm_apis", "otool_shared_libs", "sha256", "stat"));
  // file complains on standard output, so its complaint is taken as the file type.
  EXPECT_EQ(table["file"], "cannot open `" + sample + "' (No such file or directory)");
  // Complaints come from standard error, and each keeps its trailing newline.
  EXPECT_EQ(table["md5"], "md5: " + sample + ": No such file or directory\n");
  EXPECT_EQ(table["sha256"], "shasum: " + sample + ": No such file or directory\n");
  EXPECT_EQ(table["stat"], "stat: " + sample + ": stat: No such file or directory\n");
  EXPECT_EQ(table["codesign"], sample + ": No such file or directory\n");
  EXPECT_EQ(table["codesign_entitlements"], sample + ": No such file or directory\n");
  EXPECT_EQ(table["otool_shared_libs"],
            "error: otool: can't open file: " + sample + " (No such file or directory)\n");
  EXPECT_THAT(table["nm_apis"], HasSubstr("'" + sample + "': No such file"));
}

TEST_F(StaticAnalysisTest, UnsignedSampleRecordsTheComplaintAndReturnsNothing) {
  const std::string sample = scriptSample("tool", false);

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, "");
  EXPECT_EQ(cdHash, "");
  EXPECT_THAT(lines(), IsEmpty());
  auto table = result();
  EXPECT_EQ(table["codesign"], sample + ": code object is not signed at all\n");
  EXPECT_EQ(table["codesign_entitlements"], sample + ": code object is not signed at all\n");
  EXPECT_EQ(table["size"], "17");
}

// The folder holds md5, stat, codesign, shasum and nm, but no file or otool. The only message
// printed is file's failed launch with an empty path. otool is skipped without a word, and neither
// key is stored.
TEST_F(StaticAnalysisTest, ToolNotFoundIsSkippedSilentlyExceptFile) {
  // A PATH with neither file nor otool; the stand-ins use the host's tools whatever PATH says.
  const fs::path bin = folder_.path() / "bin";
  fs::create_directory(bin);
  for (const char* standIn : {"md5", "stat", "codesign"}) {
    fs::create_symlink(fs::path(DH_TOOLS_DIR) / standIn, bin / standIn);
  }
  fs::create_symlink("/usr/bin/shasum", bin / "shasum");
  fs::create_symlink("/usr/bin/nm", bin / "nm");
  dhtest::ScopedVariable narrowPath("PATH", bin.string());
  const std::string sample = scriptSample("tool", true);

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, kIdentifier);
  EXPECT_EQ(cdHash, kCDHash);
  // posix_spawn is named with an empty path because the lookup for file found nothing.
  EXPECT_THAT(lines(), ElementsAre("An error occurred: posix_spawn(): No such file or directory"));
  EXPECT_THAT(keysOf(result()), ElementsAre("codesign", "codesign_entitlements", "md5", "nm_apis",
                                            "sha256", "size", "stat"));
}

// DUSKHOLLOW_WHICH names a program that does not exist, so every lookup fails and no tool runs. No
// result file is created at all.
TEST_F(StaticAnalysisTest, WhichThatCannotRunSkipsEveryToolWithItsMessage) {
  const std::string which = folder_ / "no-which";
  dhtest::ScopedVariable whichTool("DUSKHOLLOW_WHICH", which);
  const std::string sample = scriptSample("tool", false);

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, "");
  EXPECT_EQ(cdHash, "");
  const std::string whichFailed =
      "An error occurred: posix_spawn(" + which + "): No such file or directory";
  // First file's failed lookup, then file's own launch with an empty path. The lookups for the
  // seven other tools follow: 1 + 1 + 7 = 9 lines.
  std::vector<std::string> expected = {
      whichFailed, "An error occurred: posix_spawn(): No such file or directory"};
  expected.insert(expected.end(), 7, whichFailed);
  EXPECT_EQ(lines(), expected);
  EXPECT_FALSE(fs::exists(resultPath()));
}

// Sample names that tools could misread: each tool gets a path that is no option, and every
// output, which echoes that path, is recorded and read as for any other name.
struct HostileName {
  const char* name;
  std::string fileName;
  // The relative case runs from the folder itself, which ScopedCurrentFolder below sets.
  bool relative;       // given from its own folder, as a relative path
  std::string echoed;  // the path as the tools' recorded output shows it, relative to the folder
};

void PrintTo(const HostileName& c, std::ostream* os) { *os << c.name; }

class HostileNameTest : public StaticAnalysisTest,
                        public ::testing::WithParamInterface<HostileName> {};

TEST_P(HostileNameTest, EveryToolRecordsAndTheSignatureIsFound) {
  const HostileName& c = GetParam();
  scriptSample(c.fileName, true);
  dhtest::ScopedCurrentFolder inFolder(folder_.path());
  // A relative name such as "--version" comes back from the tools as "./--version", so no tool
  // took it as an option.
  const std::string sample = c.relative ? c.fileName : folder_ / c.fileName;
  const std::string echoed = c.relative ? c.echoed : folder_ / c.echoed;

  auto [identifier, cdHash] = duskhollow::staticAnalysis(sample, kTimeout);

  EXPECT_EQ(identifier, kIdentifier);
  EXPECT_EQ(cdHash, kCDHash);
  EXPECT_THAT(lines(), IsEmpty());
  // The same nine-key table as for a plain name, with the echoed path in place of the sample.
  expectSignedScriptRecorded(result(), echoed);
}

INSTANTIATE_TEST_SUITE_P(
    Names, HostileNameTest,
    ::testing::Values(
        // Read as an option, it made file, shasum and nm print their versions.
        HostileName{"LeadingDash", "--version", true, "./--version"},
        // Cut at its first colon, file's line made this plain script a bundle.
        HostileName{"Colon", "evil: directory", false, "evil: directory"},
        HostileName{"Long", std::string(246, 'x'), false, std::string(246, 'x')},
        // Every output echoes the name, which comes back with U+FFFD in place of the bad byte.
        HostileName{"NotUTF8", "bad\xff", false, "bad\xEF\xBF\xBD"}),
    [](const auto& info) { return std::string(info.param.name); });

// md5 on a FIFO blocks until its 20 ms limit kills it, and because it printed nothing, nothing is
// stored. The same StaticResults then gets a longer limit and runs stat, which does not open the
// FIFO, so the analysis carries on after a kill.
TEST_F(StaticAnalysisTest, ToolThatNeverEndsIsKilledAndTheAnalysisGoesOn) {
  // md5 blocks opening a FIFO that no one writes to, and so would wait forever.
  const std::string sample = folder_ / "fifo";
  ASSERT_EQ(::mkfifo(sample.c_str(), 0600), 0);
  // The sample paths, the result file and the time limit for each tool.
  StaticResults results({sample}, resultPath(), std::chrono::milliseconds(20));

  results.runTool(toolArgs::md5, std::string(DH_TOOLS_DIR) + "/md5", {});
  EXPECT_FALSE(fs::exists(resultPath()));  // it printed nothing before it was killed

  results.toolTimeLimit = duskhollow::kShortestToolTimeLimit;
  results.runTool(toolArgs::stat, std::string(DH_TOOLS_DIR) + "/stat", {});
  // stat reports a FIFO's size as 0.
  EXPECT_EQ(result()["size"], "0");
  EXPECT_THAT(lines(), IsEmpty());
}

// An interrupt stops the tool that runs, far inside its time limit, and no tool runs after it.
TEST_F(StaticAnalysisTest, AnInterruptStopsTheRunningToolAndTheRest) {
  const std::string started = folder_ / "md5-started";
  // The marker shows that md5 has started. Its 600-second sleep is far longer than the shortest
  // limit, so only the interrupt can end it before the limit does.
  testsupport::writeScript(folder_ / "bin/md5",
                           "touch " + dhtest::shellQuoted(started) + "\nexec sleep 600");
  const char* path = std::getenv("PATH");
  dhtest::ScopedVariable md5First("PATH", (folder_ / "bin") + ":" + (path ? path : ""));
  std::stop_source interrupt;
  StaticResults results({scriptSample("tool", false)}, resultPath(),
                        duskhollow::kShortestToolTimeLimit, interrupt.get_token());
  // Waiting for the marker makes the stop arrive while md5 runs rather than before file. After 30
  // seconds the stop is requested anyway so the test cannot hang, and the ASSERT below then fails.
  std::thread interrupter([&] {
    const auto hangGuard = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (!fs::exists(started) && std::chrono::steady_clock::now() < hangGuard) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    interrupt.request_stop();
  });
  // Runs the tools one after another on this thread until the token is stopped.
  results.performStaticAnalysis();
  interrupter.join();

  ASSERT_TRUE(fs::exists(started));
  // file ran before md5, which printed nothing before it was stopped.
  EXPECT_THAT(keysOf(result()), ElementsAre("file"));
  EXPECT_THAT(lines(), IsEmpty());
}

TEST_F(StaticAnalysisTest, SetPathReturnsTheTrimmedPathOrNothing) {
  // setPath gives the lookup's answer without its trailing newline, and an empty text, with no
  // message, when nothing is found.
  StaticResults results({"unused"}, resultPath());
  EXPECT_EQ(results.setPath("md5"), std::string(DH_TOOLS_DIR) + "/md5");
  EXPECT_EQ(results.setPath("no-such-command-here"), "");
  EXPECT_THAT(lines(), IsEmpty());
}

// runTool on /bin/echo, which prints its arguments: the leading arguments, then the paths.
struct EchoCase {
  const char* name;
  toolArgs tool;
  std::vector<std::string> paths;
  std::map<std::string, std::string> recorded;
  std::string fileType;
  std::string fileSize;
};

void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

class RunToolTest : public StaticAnalysisTest, public ::testing::WithParamInterface<EchoCase> {};

TEST_P(RunToolTest, RecordsAndExtracts) {
  const EchoCase& c = GetParam();
  StaticResults results(c.paths, resultPath());

  results.runTool(c.tool, "/bin/echo", {});

  EXPECT_EQ(result(), c.recorded);
  EXPECT_EQ(results.fileType, c.fileType);
  EXPECT_EQ(results.fileSize, c.fileSize);
  EXPECT_THAT(lines(), IsEmpty());
}

// "/a/b:" and " Mach-O 64-bit\t" echo as one line whose text after the colon, trimmed, is both the
// stored file entry and fileType. "a::b" yields an empty type. Without a colon, the raw line is
// kept, newline and all, and no type is set. For stat, "1  2 -rw 1 u g 0 42" splits into 1, "", 2,
// -rw, 1, u, g, 0, 42, so word 7 is "0". Seven words give no size.
INSTANTIATE_TEST_SUITE_P(
    Table, RunToolTest,
    ::testing::Values(
        EchoCase{"FileTypeTrimmed",
                 toolArgs::file,
                 {"/a/b:", " Mach-O 64-bit\t"},
                 {{"file", "Mach-O 64-bit"}},
                 "Mach-O 64-bit",
                 ""},
        EchoCase{"FileTypeEmptyBetweenColons", toolArgs::file, {"a::b"}, {{"file", ""}}, "", ""},
        EchoCase{"FileWithoutColonKeepsItsOutput",
                 toolArgs::file,
                 {"no colon"},
                 {{"file", "no colon\n"}},
                 "",
                 ""},
        EchoCase{"StatEighthWord",
                 toolArgs::stat,
                 {"1 2 -rw 1 u g 0 42 rest"},
                 {{"stat", "1 2 -rw 1 u g 0 42 rest\n"}, {"size", "42"}},
                 "",
                 "42"},
        EchoCase{"StatDoubleBlankIsAnEmptyWord",
                 toolArgs::stat,
                 {"1  2 -rw 1 u g 0 42"},
                 {{"stat", "1  2 -rw 1 u g 0 42\n"}, {"size", "0"}},
                 "",
                 "0"},
        EchoCase{"StatTooFewWords",
                 toolArgs::stat,
                 {"1 2 3 4 5 6 7"},
                 {{"stat", "1 2 3 4 5 6 7\n"}},
                 "",
                 ""},
        EchoCase{"OtherToolGetsItsLeadingArguments",
                 toolArgs::codesign_entitlements,
                 {"s"},
                 {{"codesign_entitlements", "-d --entitlements - s\n"}},
                 "",
                 ""}),
    [](const auto& info) { return std::string(info.param.name); });

// shift drops codesign's single leading argument, so $1 and $2 are the two paths.
TEST_F(StaticAnalysisTest, RunToolPrefersStandardOutputThenStandardErrorThenNothing) {
  const std::string script = folder_ / "speaks";
  // Prints its first path to standard output and its second to standard error.
  testsupport::writeScript(script, "shift\nprintf '%s' \"$1\"\nprintf '%s' \"$2\" >&2");
  StaticResults results({}, resultPath());

  // An empty standard output means standard error's text is stored. Identifier and CDHash are
  // taken from its lines either way.
  results.runTool(toolArgs::codesign, script, {"", "Identifier=a.b\nCDHash=00ff\n"});
  EXPECT_EQ(result(),
            (std::map<std::string, std::string>{{"codesign", "Identifier=a.b\nCDHash=00ff\n"}}));
  EXPECT_EQ(results.signingIdentifier, "a.b");
  EXPECT_EQ(results.cdHash, "00ff");

  // Standard output wins; the signature is still read from standard error.
  results.runTool(toolArgs::codesign, script, {"out", "Identifier=c\nCDHash=0A\n"});
  EXPECT_EQ(result()["codesign"], "out");
  EXPECT_EQ(results.signingIdentifier, "c");
  EXPECT_EQ(results.cdHash, "0A");

  // A report without them empties both; a silent tool records nothing and changes nothing.
  results.runTool(toolArgs::codesign, script, {"", "no signature"});
  EXPECT_EQ(results.signingIdentifier, "");
  EXPECT_EQ(results.cdHash, "");
  results.runTool(toolArgs::md5, script, {"", ""});
  EXPECT_EQ(result(), (std::map<std::string, std::string>{{"codesign", "no signature"}}));
  EXPECT_THAT(lines(), IsEmpty());
}

// The limit is the timeout in seconds, but at least 60. Negative and zero timeouts become 60. The
// largest int64 is compared as a double, and the literal rounds to that same double.
TEST(ToolTimeLimitTest, IsTheRunTimeoutButNeverLessThanAMinute) {
  const std::pair<std::int64_t, double> rows[] = {
      {-5, 60}, {0, 60},      {60, 60},
      {61, 61}, {3600, 3600}, {std::numeric_limits<std::int64_t>::max(), 9223372036854775807.0}};
  for (const auto& [timeout, seconds] : rows) {
    EXPECT_EQ(duskhollow::toolTimeLimitFor(timeout).count(), seconds) << timeout;
  }
}

// Each tool's description is its key in the result file. returnArgs gives the arguments that come
// before the paths, and most tools have none.
TEST(ToolArgsTest, KeysAndLeadingArguments) {
  struct Row {
    toolArgs tool;
    const char* key;
    std::vector<std::string> arguments;
  };
  const Row rows[] = {
      {toolArgs::file, "file", {}},
      {toolArgs::md5, "md5", {}},
      {toolArgs::sha256, "sha256", {"-a", "256"}},
      {toolArgs::stat, "stat", {}},
      {toolArgs::codesign, "codesign", {"-dvvv"}},
      {toolArgs::otool_shared_libs, "otool_shared_libs", {"-L"}},
      {toolArgs::codesign_entitlements, "codesign_entitlements", {"-d", "--entitlements", "-"}},
      {toolArgs::nm_apis, "nm_apis", {"-u"}},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(row.tool.description(), row.key);
    EXPECT_EQ(row.tool.returnArgs(), row.arguments) << row.key;
  }
}

}  // namespace
