/*
 * Checks DatabaseManager's setup against real SQLite files in a scratch folder. Each test calls
 * the private setupDatabase through the fixture, then reads the result through sqlite3 directly.
 * It checks the events table's columns, its stored statement and its rows, and the single line
 * setup prints on success or on each kind of failure. The failure table prepares the folder so
 * that one step fails, and records whether the manager keeps its db handle afterwards.
 */
#include "duskhollow/dormant/database_manager.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "../scratch.hpp"

namespace duskhollow {

namespace fs = std::filesystem;
using ::testing::ElementsAre;

// Reaches the private setup, which a run would only ever reach through shared() and its fixed
// path, so that every test stays inside its scratch folder.
class DatabaseManagerTest : public testing::Test {
 protected:
  static void setupDatabase(DatabaseManager& manager, const std::string& path) {
    manager.setupDatabase(path);
  }

  // Runs the statement on the connection and gives each row's columns joined by "|".
  static std::vector<std::string> query(sqlite3* db, const std::string& sql) {
    std::vector<std::string> rows;
    char* message = nullptr;
    // Called once per row. A NULL column shows as the text NULL, and returning 0 lets sqlite3_exec
    // go on to the next row.
    auto collect = [](void* sink, int count, char** values, char**) {
      std::string row;
      for (int i = 0; i < count; ++i) {
        if (i > 0) row += '|';
        row += values[i] != nullptr ? values[i] : "NULL";
      }
      static_cast<std::vector<std::string>*>(sink)->push_back(row);
      return 0;
    };
    // An error is reported but does not stop the test, and the rows collected before it are still
    // returned.
    int result = sqlite3_exec(db, sql.c_str(), collect, &rows, &message);
    EXPECT_EQ(result, SQLITE_OK) << (message != nullptr ? message : "");
    // sqlite3_free ignores a null pointer, so this frees something only when sqlite3_exec set an
    // error message.
    sqlite3_free(message);
    return rows;
  }

  // The same on a read-only connection of its own.
  static std::vector<std::string> queryFile(const std::string& path, const std::string& sql) {
    sqlite3* db = nullptr;
    // A read-only open never creates the file, so a path that setup did not write fails this check
    // instead of leaving an empty database behind.
    EXPECT_EQ(sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    std::vector<std::string> rows = query(db, sql);
    sqlite3_close(db);
    return rows;
  }

  dhtest::ScratchFolder scratch_;
  // Gathers the lines setup prints; every test compares them whole.
  dhtest::CapturedLines printed_;
};

namespace {

// cid|name|type|notnull|dflt_value|pk
const std::vector<std::string> kEventsColumns = {
    "0|id|INTEGER|0|NULL|1",
    "1|event_type|TEXT|0|NULL|0",
    "2|details|TEXT|0|NULL|0",
    "3|timestamp|DATETIME|0|CURRENT_TIMESTAMP|0",
};

// SQLite keeps the statement as given, less "IF NOT EXISTS" and the closing ";".
const std::string kStoredEventsTable =
    "CREATE TABLE events (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    event_type TEXT,\n"
    "    details TEXT,\n"
    "    timestamp DATETIME DEFAULT CURRENT_TIMESTAMP\n"
    ")";

}  // namespace

TEST_F(DatabaseManagerTest, AFreshPathGetsItsFoldersAndTheEventsTable) {
  // Neither var nor tmp exists yet, so setup must create both folders.
  const std::string path = scratch_ / "var/tmp/events.sqlite";
  {
    DatabaseManager manager;
    setupDatabase(manager, path);
    EXPECT_NE(manager.db, nullptr);
  }
  EXPECT_THAT(printed_.lines(), ElementsAre("Database setup complete."));
  EXPECT_TRUE(fs::is_directory(scratch_ / "var/tmp"));
  // The manager's scope has ended, and a separate read-only connection finds four columns and no
  // rows.
  EXPECT_EQ(queryFile(path, "PRAGMA table_info(events)"), kEventsColumns);
  EXPECT_THAT(queryFile(path, "SELECT sql FROM sqlite_master WHERE name = 'events'"),
              ElementsAre(kStoredEventsTable));
  EXPECT_THAT(queryFile(path, "SELECT count(*) FROM events"), ElementsAre("0"));
}

TEST_F(DatabaseManagerTest, ASecondSetupKeepsTheTableAndItsRows) {
  const std::string path = scratch_ / "events.sqlite";
  {
    DatabaseManager first;
    setupDatabase(first, path);
    // This row gets id 1, which the second manager must still see.
    query(first.db, "INSERT INTO events (event_type, details) VALUES ('exec', 'kept')");
  }
  DatabaseManager second;
  // Setup on an existing file prints its line again and leaves the table and its rows as they
  // were.
  setupDatabase(second, path);

  EXPECT_THAT(printed_.lines(),
              ElementsAre("Database setup complete.", "Database setup complete."));
  EXPECT_THAT(query(second.db, "SELECT id, event_type, details FROM events"),
              ElementsAre("1|exec|kept"));
  EXPECT_EQ(query(second.db, "PRAGMA table_info(events)"), kEventsColumns);
}

TEST_F(DatabaseManagerTest, ABareFileNameGoesInTheCurrentFolder) {
  const fs::path previousFolder = fs::current_path();
  // The bare name resolves against this folder. The previous folder is restored before the checks.
  fs::current_path(scratch_.path());
  {
    DatabaseManager manager;
    setupDatabase(manager, "events.sqlite");
  }
  fs::current_path(previousFolder);

  EXPECT_THAT(printed_.lines(), ElementsAre("Database setup complete."));
  EXPECT_EQ(queryFile(scratch_ / "events.sqlite", "PRAGMA table_info(events)"), kEventsColumns);
}

struct FailureCase {
  const char* name;
  std::function<void(const dhtest::ScratchFolder&)> prepare;
  std::string path;  // within the scratch folder
  std::string line;  // "<scratch>" stands for the scratch folder's path
  bool keepsHandle;  // whether db holds what the failed step left there
};

void PrintTo(const FailureCase& c, std::ostream* os) { *os << c.name; }

class SetupFailureTest : public DatabaseManagerTest,
                         public testing::WithParamInterface<FailureCase> {};

TEST_P(SetupFailureTest, PrintsItsLineAndStops) {
  const FailureCase& c = GetParam();
  c.prepare(scratch_);
  std::string line = c.line;
  // Only the first placeholder is replaced, and no line in the table has more than one.
  if (std::size_t at = line.find("<scratch>"); at != std::string::npos) {
    line.replace(at, std::string("<scratch>").size(), scratch_.path().string());
  }

  DatabaseManager manager;
  setupDatabase(manager, scratch_ / c.path);

  EXPECT_THAT(printed_.lines(), ElementsAre(line));
  // Failures before the open leave db null, while failures at or after the open leave a handle.
  EXPECT_EQ(manager.db != nullptr, c.keepsHandle);
}

void writeText(const dhtest::ScratchFolder& scratch) {
  dhtest::writeFile(scratch / "file", "text");
}

// A regular file named file blocks mkdir whether it is the database's folder or above it, so
// nothing is opened. A folder at the database path fails the open itself. The 512 bytes of x open
// but fail at the first statement, so both of those cases keep a handle.
INSTANTIATE_TEST_SUITE_P(
    DatabaseManager, SetupFailureTest,
    testing::Values(
        FailureCase{"AFolderUnderARegularFile", writeText, "file/sub/events.sqlite",
                    "Failed to create directory: mkdir(<scratch>/file/sub): Not a directory",
                    false},
        FailureCase{"TheFolderIsARegularFile", writeText, "file/events.sqlite",
                    "Failed to create directory: mkdir(<scratch>/file): Not a directory", false},
        FailureCase{
            "ThePathIsAFolder",
            [](const dhtest::ScratchFolder& s) { fs::create_directory(s / "events.sqlite"); },
            "events.sqlite", "Failed to open database: unable to open database file", true},
        FailureCase{"TheFileIsNoDatabase",
                    [](const dhtest::ScratchFolder& s) {
                      dhtest::writeFile(s / "events.sqlite", std::string(512, 'x'));
                    },
                    "events.sqlite", "Failed to create table: file is not a database", true}),
    [](const testing::TestParamInfo<FailureCase>& info) { return info.param.name; });

}  // namespace duskhollow
