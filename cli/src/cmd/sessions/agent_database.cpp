/*
 * Opens an agent's database file read-only with a busy timeout. It turns SQLite errors into flat,
 * single-message errors and checks a row column's storage type.
 */
#include "cmd/sessions/agent_database.hpp"

#include <sqlite3.h>

namespace vesk {

Result<sqlite::Connection> open_agent_database(const std::filesystem::path& path) {
  // Without SQLITE_OPEN_CREATE, a missing file is an error rather than a new, empty database.
  auto connection = sqlite::Connection::open(path.string(), SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX);
  if (!connection) return std::unexpected(flat_database_error(connection.error()));
  if (auto timeout = connection->set_busy_timeout(AGENT_DATABASE_BUSY_MS); !timeout) {
    return std::unexpected(flat_database_error(timeout.error()));
  }
  return connection;
}

Error flat_database_error(const Error& error) { return Error(error.chain_text()); }

bool column_is_text(const sqlite::Statement& row, int column, bool null_allowed) {
  sqlite::ColumnType type = row.column_type(column);
  return type == sqlite::ColumnType::Text || (null_allowed && type == sqlite::ColumnType::Null);
}

}  // namespace vesk
