// The driver against the eslogger stand-in: creation with the tool's list, the command it runs,
// eslogger's error output, start, stop and a driver that its creator lets go of.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "../support/adopted_orphans.hpp"
#include "../support/log_capture.hpp"
#include "driver_test_support.hpp"
#include "eslogger_standin.hpp"
#include "tidewatch/driver/tidewatch.hpp"

namespace {

using driver_test::DriverTranscript;
using driver_test::eventLine;
using driver_test::linesOf;
using driver_test::messageEntry;
using platform::LogLevel;
using tidewatch::Tidewatch;
using tidewatch::testing::EsloggerStandIn;
using Case = Tidewatch::Error::Case;
using Names = std::set<std::string>;
using Strings = std::vector<std::string>;

// Creates a driver that reports into the transcript. A failed creation is recorded with its
// error's description and returns null, so callers can ASSERT_TRUE on the result.
std::shared_ptr<Tidewatch> createFor(const Names& names, DriverTranscript& transcript,
                                     LogLevel level = LogLevel::info) {
  auto created = Tidewatch::create(names, transcript.messages(), transcript.errors(), level);
  EXPECT_TRUE(created.ok()) << created.error().description();
  return created.ok() ? created.value() : nullptr;
}

TEST(TidewatchTest, RunsTheToolForTheRequestedNamesItSupports) {
  EsloggerStandIn tool;
  tool.setRecording(eventLine(1) + "\n" + eventLine(2) + "\n");
  DriverTranscript transcript;
  // no_such_event is dropped; requestedEventNames keeps only the names the tool's list supports,
  // in order.
  auto driver = createFor({"settime", "exec", "no_such_event"}, transcript);
  ASSERT_TRUE(driver);
  EXPECT_EQ(driver->requestedEventNames(), (Strings{"exec", "settime"}));
  EXPECT_EQ(tool.calls(), (Strings{"--list-events"}));  // asked, not yet started
  EXPECT_FALSE(driver->isRunning());

  ASSERT_FALSE(driver->start().has_value());
  ASSERT_TRUE(transcript.awaitEntries(2));
  EXPECT_TRUE(driver->isRunning());
  driver->stop();
  EXPECT_FALSE(driver->isRunning());
  // One list run and one event run; the event run carries both names, exec before settime.
  EXPECT_EQ(tool.calls(), (Strings{"--list-events", "exec settime"}));
  EXPECT_EQ(transcript.entries(),
            (Strings{messageEntry(eventLine(1)), messageEntry(eventLine(2))}));
  // Both recorded lines are seen and none dropped; the last sequence number is 2.
  EXPECT_EQ(driver->eventsSeen(), 2);
  EXPECT_EQ(driver->eventsDropped(), 0);
  EXPECT_EQ(driver->lastGlobalSeqNum(), 2);
}

TEST(TidewatchTest, CreationFailsWithoutASupportedNameOrWithoutAPlausibleList) {
  EsloggerStandIn tool;
  // One creation that must fail, the error it must fail with, and how many times the tool may have
  // run by then.
  const struct {
    const char* name;
    Names requested;
    const char* list;      // null: the stand-in's own
    const char* toolPath;  // null: the stand-in
    Case error;
    std::size_t calls;
  } cases[] = {
      {"onlyUnsupportedNames",
       {"no_such_event", "networkflow"},
       nullptr,
       nullptr,
       Case::noValidRequestedEvents,
       1},
      {"noNames", {}, nullptr, nullptr, Case::noValidRequestedEvents, 1},
      {"listWithoutSetgid",
       {"exec"},
       "exec\nreaddir\n",
       nullptr,
       Case::cannotListTidewatchEvents,
       1},
      {"toolMissing",
       {"exec"},
       nullptr,
       "/nonexistent/eslogger",
       Case::cannotListTidewatchEvents,
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh tool per case keeps calls() counting only this case's runs.
    EsloggerStandIn tool;
    if (c.list) tool.setList(c.list);
    // DUSKHOLLOW_ESLOGGER chooses the program that is run as the tool.
    if (c.toolPath) tool.set("DUSKHOLLOW_ESLOGGER", c.toolPath);
    DriverTranscript transcript;
    auto created =
        Tidewatch::create(c.requested, transcript.messages(), transcript.errors(), LogLevel::info);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), Tidewatch::Error(c.error));
    EXPECT_EQ(tool.calls().size(), c.calls);
  }
}

// A list tool given up on is killed with its helper, which holds the list's pipe open as well.
TEST(TidewatchTest, CreationFailsWhenTheListToolPassesABoundAndLeavesNoProcessBehind) {
  dhtest::AdoptedOrphans orphans;
  EsloggerStandIn tool;
  const std::string pids = tool.directory() + "/pids";
  // The helper's process ids go to this file, which awaitEnds reads to learn how each process
  // ended.
  tool.set("ESLOGGER_STANDIN_LIST_HELPER", pids);
  DriverTranscript transcript;
  // Every attempt, whatever its limits, must fail as cannotListTidewatchEvents.
  auto createWith = [&](platform::RunLimits limits) {
    auto created =
        Tidewatch::create({"exec"}, transcript.messages(), transcript.errors(), LogLevel::info,
                          platform::QualityOfService::defaultClass, limits);
    ASSERT_FALSE(created.ok());
    EXPECT_EQ(created.error(), Tidewatch::Error(Case::cannotListTidewatchEvents));
  };
  {
    SCOPED_TRACE("without end, within the lookup's own limits");
    tool.set("ESLOGGER_STANDIN_LIST_ENDLESS", "1");
    createWith(tidewatch::ValidTidewatchEvents::kListLimits);
    // Two ends must be reported, one reaped by its parent and one killed by signal 9, so nothing
    // outlives the failed creation.
    EXPECT_EQ(orphans.awaitEnds(pids), (Strings{"reaped by its parent", "signal 9"}));
  }
  {
    SCOPED_TRACE("never ending");
    // Clearing the endless flag and hanging instead leaves only the time limit to end the list
    // run. withLimitLongEnough supplies that limit, while kMaxListBytes keeps the byte bound.
    tool.set("ESLOGGER_STANDIN_LIST_ENDLESS", "");
    tool.set("ESLOGGER_STANDIN_LIST_HANG", "1");
    orphans.withLimitLongEnough(pids, 2, [&](std::chrono::milliseconds limit) {
      createWith({tidewatch::ValidTidewatchEvents::kMaxListBytes, limit});
    });
    EXPECT_EQ(orphans.awaitEnds(pids), (Strings{"reaped by its parent", "signal 9"}));
  }
  // Failed creations deliver nothing to either handler.
  EXPECT_EQ(transcript.entries(), Strings{});
}

TEST(TidewatchTest, ErrorOutputBecomesTheErrorOfTheFirstCodeItHolds) {
  // Each row pairs the tool's error output with the error entry expected. Matching is
  // case-sensitive: the lowercase code falls through to internalError, which quotes the whole
  // output with newlines escaped, as does ERR_INTERNAL.
  const struct {
    std::string text;
    std::string error;
  } cases[] = {
      {"ES_NEW_CLIENT_RESULT_ERR_NOT_PERMITTED\n", "needTCCFullDiskAccess"},
      {"eslogger: ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED", "needRootPermission"},
      {"ES_NEW_CLIENT_RESULT_ERR_TOO_MANY_CLIENTS", "tooManyConnections"},
      {"ES_NEW_CLIENT_RESULT_ERR_INVALID_ARGUMENT", "invalidArgument"},
      {"ES_NEW_CLIENT_RESULT_ERR_NOT_ENTITLED", "needEntitlement"},
      // The code tested first wins, wherever it stands.
      {"ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED ES_NEW_CLIENT_RESULT_ERR_NOT_PERMITTED",
       "needTCCFullDiskAccess"},
      {"es_new_client_result_err_not_privileged\n",
       "internalError(message: "
       "\"es_new_client_result_err_not_privileged\\n\")"},
      {"Failed to create client:\nES_NEW_CLIENT_RESULT_ERR_INTERNAL\n",
       "internalError(message: \"Failed to create "
       "client:\\nES_NEW_CLIENT_RESULT_ERR_INTERNAL\\n\")"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EsloggerStandIn tool;
    DriverTranscript transcript;
    auto driver = createFor({"exec"}, transcript);
    ASSERT_TRUE(driver);
    // Set for the event stream only: --list-events would fail with them.
    tool.set("ESLOGGER_STANDIN_STDERR", c.text);
    // The tool writes the text to standard error and exits with status 1 once started.
    tool.set("ESLOGGER_STANDIN_EXIT", "1");
    ASSERT_FALSE(driver->start().has_value());
    ASSERT_TRUE(transcript.awaitEntries(1));
    driver->stop();
    // The error stops nothing and changes no counter.
    EXPECT_EQ(transcript.entries(), (Strings{"error " + c.error}));
    EXPECT_EQ(driver->eventsSeen(), 0);
    EXPECT_EQ(driver->eventsDropped(), 0);
  }
}

TEST(TidewatchTest, StartWhileRunningLaunchesNothingAndStopBeforeStartDoesNothing) {
  EsloggerStandIn tool;
  tool.setRecording(eventLine(1) + "\n");
  DriverTranscript transcript;
  // Trace level, so the driver's "stopping" lines, logged at trace, are captured.
  auto driver = createFor({"settime"}, transcript, LogLevel::trace);
  ASSERT_TRUE(driver);
  dh_testing::LogCapture log;
  driver->stop();
  ASSERT_FALSE(driver->start().has_value());
  ASSERT_TRUE(transcript.awaitEntries(1));
  ASSERT_FALSE(driver->start().has_value());
  driver->stop();
  driver->stop();
  // Two starts, yet only one event run.
  EXPECT_EQ(tool.calls(), (Strings{"--list-events", "settime"}));
  Strings own = linesOf(log.lines(), "org.duskhollow.Tidewatch.Tidewatch");
  // The line processor's own lines lie between; the driver's are these.
  std::erase_if(own, [](const std::string& line) {
    return line.find("Tidewatch input") != std::string::npos ||
           line.find("Event from Tidewatch") != std::string::npos ||
           line.find("Decoded JSON") != std::string::npos;
  });
  // Each of the three stops logs "stopping Tidewatch", but only the one that ends a running tool
  // adds "Tidewatch exiting". The second start adds "already running".
  EXPECT_EQ(
      own, (Strings{"trace [Tidewatch] stopping Tidewatch", "debug [Tidewatch] Executing Tidewatch",
                    "debug [Tidewatch] already running, returning without side-effect",
                    "trace [Tidewatch] stopping Tidewatch", "debug [Tidewatch] Tidewatch exiting",
                    "trace [Tidewatch] stopping Tidewatch"}));
}

TEST(TidewatchTest, DiagnosticsNameTheCommandAndTheErrorOutputAndAtInfoThereAreNone) {
  // At debug, the driver logs the command with the tool path and the names, the launch, the error
  // output and the exit. At info, nothing at all is logged.
  for (LogLevel level : {LogLevel::debug, LogLevel::info}) {
    EsloggerStandIn tool;
    dh_testing::LogCapture log;
    DriverTranscript transcript;
    auto driver = createFor({"exec", "fork"}, transcript, level);
    ASSERT_TRUE(driver);
    tool.set("ESLOGGER_STANDIN_STDERR", "ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED\n");
    tool.set("ESLOGGER_STANDIN_EXIT", "1");
    ASSERT_FALSE(driver->start().has_value());
    ASSERT_TRUE(transcript.awaitEntries(1));
    driver->stop();
    const Strings expected =
        level == LogLevel::info
            ? Strings{}
            : Strings{"debug command=[\"" + tool.path() +
                          "\", \"exec\", \"fork\"] [Tidewatch] Tidewatch command",
                      "debug [Tidewatch] Executing Tidewatch",
                      "debug error=ES_NEW_CLIENT_RESULT_ERR_NOT_PRIVILEGED\n [Tidewatch] "
                      "Tidewatch stderr",
                      "debug [Tidewatch] Tidewatch exiting"};
    EXPECT_EQ(linesOf(log.lines(), "org.duskhollow.Tidewatch.Tidewatch"), expected);
    // At info, the capture must hold no line from any source.
    if (level == LogLevel::info) {
      EXPECT_EQ(log.lines(), Strings{});
    }
  }
  EsloggerStandIn tool;
  dh_testing::LogCapture log;
  DriverTranscript transcript;
  // A creation with no supported name logs only "no valid requested events" at debug.
  EXPECT_FALSE(
      Tidewatch::create({"nothing"}, transcript.messages(), transcript.errors(), LogLevel::debug)
          .ok());
  EXPECT_EQ(linesOf(log.lines(), "org.duskhollow.Tidewatch.Tidewatch"),
            (Strings{"debug [Tidewatch] no valid requested events"}));
}

TEST(TidewatchTest, StopEndsAToolThatIgnoresSigtermWithSigkill) {
  EsloggerStandIn tool;
  tool.setRecording(eventLine(1) + "\n");
  tool.set("ESLOGGER_STANDIN_IGNORE_TERM", "1");
  DriverTranscript transcript;
  auto driver = createFor({"settime"}, transcript, LogLevel::debug);
  ASSERT_TRUE(driver);
  ASSERT_FALSE(driver->start().has_value());
  ASSERT_TRUE(transcript.awaitEntries(1));  // by then the tool ignores SIGTERM
  // Capture begins just before stop, so only the stop's own lines are compared.
  dh_testing::LogCapture log;
  driver->stop();  // returns: kStopGrace after SIGTERM comes SIGKILL
  EXPECT_FALSE(driver->isRunning());
  EXPECT_EQ(linesOf(log.lines(), "org.duskhollow.Tidewatch.Tidewatch"),
            (Strings{"debug [Tidewatch] Tidewatch outlasted SIGTERM, sending SIGKILL",
                     "debug [Tidewatch] Tidewatch exiting"}));
}

TEST(TidewatchTest, StartFailsWithTheLaunchErrorWhenTheToolIsGone) {
  EsloggerStandIn tool;
  // A private copy, executable by its owner, becomes the tool. The list run at creation still
  // works, and the copy can be deleted afterwards.
  const std::string copy = tool.directory() + "/eslogger";
  std::filesystem::copy_file(tool.path(), copy);
  std::filesystem::permissions(copy, std::filesystem::perms::owner_all);
  tool.set("DUSKHOLLOW_ESLOGGER", copy);
  DriverTranscript transcript;
  auto driver = createFor({"exec"}, transcript);
  ASSERT_TRUE(driver);
  // Deleting the copy between creation and start makes the launch fail.
  std::filesystem::remove(copy);
  std::optional<platform::Error> failure = driver->start();
  ASSERT_TRUE(failure.has_value());
  // The launch error names posix_spawn, the program path and the system's error text.
  EXPECT_EQ(failure->message(), "posix_spawn(" + copy + "): No such file or directory");
  EXPECT_FALSE(driver->isRunning());
  driver->stop();
}

// Tells when the handlers that hold it are released, which happens when their driver goes.
class ReleaseSignal {
 public:
  // Held by the handlers. Its destructor marks the signal released, so release means the last
  // holder of the shared Token is gone.
  struct Token {
    explicit Token(ReleaseSignal& signal) : signal(signal) {}
    // Notifies under the lock: once the waiter sees released_ it may return and destroy the
    // signal, so nothing of it may be touched after the lock is given up.
    ~Token() {
      std::lock_guard lock(signal.mutex_);
      signal.released_ = true;
      signal.changed_.notify_all();
    }
    // A reference, so the signal must outlive every Token.
    ReleaseSignal& signal;
  };
  // Waits up to 60 seconds. It returns true at once if already released, and false if the time
  // runs out first.
  bool awaitRelease() {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(60), [&] { return released_; });
  }

 private:
  // Guards released_, which changed_ signals whenever it is set.
  std::mutex mutex_;
  std::condition_variable changed_;
  bool released_ = false;
};

TEST(TidewatchTest, ADriverLetGoOfGoesOnDeliveringUntilTheToolEnds) {
  EsloggerStandIn tool;
  tool.setRecording(eventLine(1) + "\n" + eventLine(2) + "\n" + eventLine(3) + "\n");
  // The tool writes its recording in 700-byte chunks and exits 0, so events are still arriving
  // after the block below ends.
  tool.set("ESLOGGER_STANDIN_CHUNK", "700");
  tool.set("ESLOGGER_STANDIN_EXIT", "0");
  DriverTranscript transcript;
  ReleaseSignal released;
  // The messages handler captures a copy of token, so the Token lives as long as the driver keeps
  // its handlers.
  auto token = std::make_shared<ReleaseSignal::Token>(released);
  auto messages = transcript.messages();
  std::weak_ptr<Tidewatch> weak;
  {
    auto created = Tidewatch::create(
        {"settime"}, [token, messages](const tidewatch::ESMessage& m) { messages(m); },
        transcript.errors(), LogLevel::info);
    ASSERT_TRUE(created.ok());
    // weak observes the driver without keeping it alive. created holds the only strong reference
    // and drops it at the end of the block, with the tool still running.
    weak = created.value();
    ASSERT_FALSE(created.value()->start().has_value());
  }
  // With the test's own reference dropped, only the handler's copy keeps the Token, so its release
  // shows that the driver has let go of its handlers.
  token.reset();
  ASSERT_TRUE(released.awaitRelease());
  // By then the driver is destroyed, yet all three events were delivered while no caller held it.
  EXPECT_TRUE(weak.expired());
  EXPECT_EQ(transcript.entries(), (Strings{messageEntry(eventLine(1)), messageEntry(eventLine(2)),
                                           messageEntry(eventLine(3))}));
}

}  // namespace
