/*
 * Wraps SQLite connections, prepared statements and transactions, so that each failure comes back
 * as an Error holding SQLite's message under a short context. A Connection opens the database
 * after configuring the library once, and it prepares Statements that keep its raw handle for
 * their messages. A Statement binds parameters by index, steps through rows and reads columns of
 * the current row. A Transaction begins on a Connection and rolls back from its destructor unless
 * commit ran first.
 */
#include "util/sqlite.hpp"

#include <fmt/format.h>
#include <sqlite3.h>

#include <utility>

namespace vesk::sqlite {
namespace {

Error sqlite_error(sqlite3* db, std::string_view what) {
  // A null handle means the open could not even allocate one, so there is no message to ask for.
  const char* message = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
  return Error(message).context(std::string(what));
}

// SQLite's defaults give every connection a lookaside pool of 100 slots of 1,200 bytes and, at
// its first read, the first 20 pages of its page cache, writing into each slot and page: about
// 200 KiB of fresh memory, a page fault per 4 KiB (tens of microseconds each on a virtual
// machine). vesk's connections run a few statements, the row writer's before every command's
// end: without the two, a row cost a millisecond less. Set once, before SQLite initialises.
void configure_library_once() {
  // The static runs the lambda once, at the first open; sqlite3_config is refused after SQLite has
  // initialised, and its results are ignored.
  static const bool configured = [] {
    (void)sqlite3_config(SQLITE_CONFIG_LOOKASIDE, 0, 0);
    (void)sqlite3_config(SQLITE_CONFIG_PAGECACHE, nullptr, 0, 0);
    return true;
  }();
  (void)configured;
}

}  // namespace

void Connection::Closer::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

Result<Connection> Connection::open(std::string_view path, int flags) {
  // The path reaches SQLite as a C string, where a NUL would cut it short without notice.
  if (path.find('\0') != std::string_view::npos) {
    return fail("failed to open database: path contains a NUL byte");
  }
  configure_library_once();
  sqlite3* raw = nullptr;
  int code = sqlite3_open_v2(std::string(path).c_str(), &raw, flags, nullptr);
  // SQLite hands out a handle even on failure; it must be closed either way.
  Connection connection(raw);
  if (code != SQLITE_OK) {
    return std::unexpected(sqlite_error(raw, fmt::format("failed to open database {}", path)));
  }
  return connection;
}

Error Connection::error(std::string_view what) const { return sqlite_error(db_.get(), what); }

Result<void> Connection::set_busy_timeout(int milliseconds) {
  if (sqlite3_busy_timeout(db_.get(), milliseconds) != SQLITE_OK) {
    return std::unexpected(error("failed to set busy timeout"));
  }
  return {};
}

Result<void> Connection::set_checkpoint_on_close(bool enabled) {
  // The option turns the checkpoint off, so enabled passes 0.
  if (sqlite3_db_config(db_.get(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, enabled ? 0 : 1, nullptr) !=
      SQLITE_OK) {
    return std::unexpected(error("failed to configure checkpoint on close"));
  }
  return {};
}

Result<void> Connection::execute_batch(const std::string& sql) {
  if (sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) {
    return std::unexpected(error("failed to execute statements"));
  }
  return {};
}

Result<Statement> Connection::prepare(std::string_view sql) {
  sqlite3_stmt* raw = nullptr;
  // Only the first statement is prepared; any text after it is ignored.
  int code = sqlite3_prepare_v2(db_.get(), sql.data(), static_cast<int>(sql.size()), &raw, nullptr);
  // Wrapped before the code is checked, so a statement that was partly made is finalised on every
  // path.
  Statement statement(db_.get(), raw);
  if (code != SQLITE_OK) return std::unexpected(error("failed to prepare statement"));
  // Text holding only whitespace or comments prepares without error but yields no statement.
  if (raw == nullptr) return fail("failed to prepare statement: no statement in text");
  return statement;
}

Result<void> Connection::execute(std::string_view sql) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  return statement->execute();
}

std::int64_t Connection::changes() const { return sqlite3_changes64(db_.get()); }

// Reads the first column of the first row; any further rows are never stepped.
Result<std::int64_t> Connection::query_int64(std::string_view sql) {
  auto statement = prepare(sql);
  if (!statement) return std::unexpected(std::move(statement.error()));
  auto has_row = statement->step();
  if (!has_row) return std::unexpected(std::move(has_row.error()));
  if (!*has_row) return fail("query returned no rows");
  return statement->column_int64(0);
}

void Statement::Finalizer::operator()(sqlite3_stmt* statement) const {
  sqlite3_finalize(statement);
}

Error Statement::error(std::string_view what) const { return sqlite_error(db_, what); }

Result<void> Statement::check_bind(int code, int index) const {
  if (code != SQLITE_OK) return std::unexpected(error(fmt::format("failed to bind ?{}", index)));
  return {};
}

Result<void> Statement::bind(int index, std::int64_t value) {
  return check_bind(sqlite3_bind_int64(statement_.get(), index, value), index);
}

Result<void> Statement::bind(int index, double value) {
  return check_bind(sqlite3_bind_double(statement_.get(), index, value), index);
}

Result<void> Statement::bind(int index, std::string_view value) {
  // SQLITE_TRANSIENT makes SQLite copy the bytes, so the view may end once bind returns.
  return check_bind(sqlite3_bind_text64(statement_.get(), index, value.data(), value.size(),
                                        SQLITE_TRANSIENT, SQLITE_UTF8),
                    index);
}

Result<void> Statement::bind(int index, const std::optional<std::string>& value) {
  // An empty optional binds SQL NULL, not empty text.
  if (!value) return bind_null(index);
  return bind(index, std::string_view(*value));
}

Result<void> Statement::bind_null(int index) {
  return check_bind(sqlite3_bind_null(statement_.get(), index), index);
}

Result<bool> Statement::step() {
  switch (sqlite3_step(statement_.get())) {
    case SQLITE_ROW:
      return true;
    case SQLITE_DONE:
      return false;
    default:
      // Any other result, busy included, becomes an error carrying the connection's message.
      return std::unexpected(error("failed to execute statement"));
  }
}

// Steps until SQLITE_DONE and drops any rows, so a statement that returns rows still runs to its
// end.
Result<void> Statement::execute() {
  while (true) {
    auto has_row = step();
    if (!has_row) return std::unexpected(std::move(has_row.error()));
    if (!*has_row) return {};
  }
}

// Rewinds the statement for another run; the result is ignored, and bound values stay until they
// are rebound.
void Statement::reset() { sqlite3_reset(statement_.get()); }

int Statement::column_count() const { return sqlite3_column_count(statement_.get()); }

ColumnType Statement::column_type(int column) const {
  switch (sqlite3_column_type(statement_.get(), column)) {
    case SQLITE_INTEGER:
      return ColumnType::Integer;
    case SQLITE_FLOAT:
      return ColumnType::Real;
    case SQLITE_TEXT:
      return ColumnType::Text;
    case SQLITE_BLOB:
      return ColumnType::Blob;
    default:
      return ColumnType::Null;
  }
}

std::int64_t Statement::column_int64(int column) const {
  return sqlite3_column_int64(statement_.get(), column);
}

double Statement::column_double(int column) const {
  return sqlite3_column_double(statement_.get(), column);
}

// A NULL column gives no text and reads as an empty string, the same as ''.
std::string Statement::column_text(int column) const {
  const unsigned char* text = sqlite3_column_text(statement_.get(), column);
  if (text == nullptr) return {};
  int size = sqlite3_column_bytes(statement_.get(), column);
  return std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size));
}

std::size_t Statement::column_bytes(int column) const {
  return static_cast<std::size_t>(sqlite3_column_bytes(statement_.get(), column));
}

Result<Transaction> Transaction::begin(Connection& connection, Kind kind) {
  // BEGIN IMMEDIATE takes the write lock at once, so a busy database fails here rather than at the
  // first write.
  auto begun = connection.execute(kind == Kind::Immediate ? "BEGIN IMMEDIATE" : "BEGIN");
  if (!begun)
    return std::unexpected(std::move(begun.error()).context("failed to begin transaction"));
  return Transaction(connection);
}

// The moved-from transaction loses its connection, so only the new one rolls back.
Transaction::Transaction(Transaction&& other) noexcept
    : connection_(std::exchange(other.connection_, nullptr)) {}

Transaction::~Transaction() {
  if (connection_ != nullptr) {
    // Nothing to report from a destructor; a failed rollback leaves SQLite to undo the
    // transaction when the connection closes.
    sqlite3_exec(connection_->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
  }
}

Result<void> Transaction::commit() {
  // Cleared before COMMIT runs: a second commit fails, and the destructor no longer rolls back.
  Connection* connection = std::exchange(connection_, nullptr);
  if (connection == nullptr) return fail("transaction already finished");
  auto committed = connection->execute("COMMIT");
  if (!committed) {
    // A failed COMMIT can leave the transaction open; this rollback ends it before the error is
    // returned.
    sqlite3_exec(connection->handle(), "ROLLBACK", nullptr, nullptr, nullptr);
    return std::unexpected(std::move(committed.error()).context("failed to commit transaction"));
  }
  return {};
}

}  // namespace vesk::sqlite
