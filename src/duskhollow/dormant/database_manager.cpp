/*
 * Sets up the SQLite event database on the shared manager's first use. setupDatabase creates the
 * folder, opens the file into db and creates the events table. It prints one line for whichever
 * step fails, or one line on success. The destructor closes db.
 */
#include "duskhollow/dormant/database_manager.hpp"

#include <sqlite3.h>

#include <filesystem>
#include <system_error>

#include "duskhollow/output.hpp"
#include "duskhollow/utilities/path_components.hpp"
#include "platform/error.hpp"

namespace duskhollow {

namespace {

// IF NOT EXISTS lets setup run against an existing file without error.
constexpr char kCreateEventsTable[] =
    "CREATE TABLE IF NOT EXISTS events (\n"
    "    id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "    event_type TEXT,\n"
    "    details TEXT,\n"
    "    timestamp DATETIME DEFAULT CURRENT_TIMESTAMP\n"
    ");";

}  // namespace

DatabaseManager& DatabaseManager::shared() {
  // The function-local static is initialised once; the instance is leaked, so no destructor closes
  // the connection at exit.
  static DatabaseManager* const instance = [] {
    auto* manager = new DatabaseManager();
    manager->setupDatabase(kEventDatabasePath);
    return manager;
  }();
  return *instance;
}

DatabaseManager::~DatabaseManager() {
  if (db != nullptr) sqlite3_close(db);
}

void DatabaseManager::logEvent(const std::string& /*eventType*/, const std::string& /*details*/) {}

void DatabaseManager::setupDatabase(const std::string& path) {
  std::string folder = deletingLastPathComponent(path);
  // A bare file name lives in the current folder, which needs no creating.
  if (folder.empty()) folder.push_back('.');
  std::error_code error;
  // This error_code overload reports failure instead of throwing; an already existing folder is
  // not an error.
  std::filesystem::create_directories(folder, error);
  if (error) {
    printLine("Failed to create directory: " +
              platform::Error{"mkdir", folder, error.value()}.message());
    return;
  }

  // A failed open still leaves a handle in db; the destructor closes it.
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) {
    printLine(std::string("Failed to open database: ") + sqlite3_errmsg(db));
    return;
  }
  if (sqlite3_exec(db, kCreateEventsTable, nullptr, nullptr, nullptr) != SQLITE_OK) {
    printLine(std::string("Failed to create table: ") + sqlite3_errmsg(db));
    return;
  }
  printLine("Database setup complete.");
}

}  // namespace duskhollow
