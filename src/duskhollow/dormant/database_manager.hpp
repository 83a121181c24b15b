// The event database that no run opens: one SQLite file holding the table "events", set up when
// the shared instance is first read. Nothing writes or reads rows. Not thread-safe, except
// shared(), whose creation runs once however many threads race to it.
#pragma once

#include <string>

struct sqlite3;

namespace duskhollow {

inline constexpr char kEventDatabasePath[] = "/private/var/tmp/esfevents.sqlite";

class DatabaseManager {
 public:
  // Created on first access with the database set up at kEventDatabasePath, which creates that
  // file; never destroyed, so its connection stays open for the life of the process.
  static DatabaseManager& shared();

  DatabaseManager() = default;
  ~DatabaseManager();
  DatabaseManager(const DatabaseManager&) = delete;
  DatabaseManager& operator=(const DatabaseManager&) = delete;

  // Nothing calls it, and it records nothing.
  void logEvent(const std::string& eventType, const std::string& details);

  // The open connection, if any; closed when the manager goes.
  sqlite3* db = nullptr;

 private:
  friend class DatabaseManagerTest;

  // Creates the path's folder, opens the database into db and creates the table if it is missing;
  // prints one line saying how that went. Runs once per manager.
  void setupDatabase(const std::string& path);
};

}  // namespace duskhollow
