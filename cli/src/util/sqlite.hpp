#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "util/error.hpp"

struct sqlite3;
struct sqlite3_stmt;

namespace vesk::sqlite {

// SQLite's fundamental column types, as sqlite3_column_type reports them.
enum class ColumnType { Integer, Real, Text, Blob, Null };

class Statement;

// One open database connection; closed when released. Use it on one thread at a time.
class Connection {
 public:
  // sqlite3_open_v2 with the given SQLITE_OPEN_* flags. A path with a NUL byte is refused.
  static Result<Connection> open(std::string_view path, int flags);

  Result<void> set_busy_timeout(int milliseconds);
  // Whether closing the last connection to a write-ahead-log database checkpoints it.
  Result<void> set_checkpoint_on_close(bool enabled);
  // Runs every statement of `sql` in turn; rows they return are ignored.
  Result<void> execute_batch(const std::string& sql);
  Result<Statement> prepare(std::string_view sql);
  // Prepares `sql`, steps it to completion and discards any rows.
  Result<void> execute(std::string_view sql);
  // The first column of the first row of `sql`, read as an integer.
  Result<std::int64_t> query_int64(std::string_view sql);
  // Rows changed by the most recent INSERT, UPDATE or DELETE.
  std::int64_t changes() const;

  sqlite3* handle() const { return db_.get(); }

 private:
  struct Closer {
    void operator()(sqlite3* db) const;
  };
  explicit Connection(sqlite3* db) : db_(db) {}
  Error error(std::string_view what) const;

  std::unique_ptr<sqlite3, Closer> db_;
};

// A prepared statement of one connection; finalized when released.
class Statement {
 public:
  // Parameters count from 1, as in SQL ("?1").
  Result<void> bind(int index, std::int64_t value);
  Result<void> bind(int index, double value);
  Result<void> bind(int index, std::string_view value);
  Result<void> bind(int index, const std::optional<std::string>& value);
  Result<void> bind_null(int index);

  // Advances to the next row: true when a row is ready, false when the statement is done.
  Result<bool> step();
  // Steps until done, discarding rows.
  Result<void> execute();
  // Makes the statement runnable again; bindings are kept.
  void reset();

  // Columns count from 0. Read them only while a row is ready.
  int column_count() const;
  ColumnType column_type(int column) const;
  std::int64_t column_int64(int column) const;
  double column_double(int column) const;
  std::string column_text(int column) const;
  // The size in bytes of the column as text (a BLOB's own size), before it is copied out.
  std::size_t column_bytes(int column) const;

 private:
  friend class Connection;
  struct Finalizer {
    void operator()(sqlite3_stmt* statement) const;
  };
  Statement(sqlite3* db, sqlite3_stmt* statement) : db_(db), statement_(statement) {}
  Result<void> check_bind(int code, int index) const;
  Error error(std::string_view what) const;

  sqlite3* db_;
  std::unique_ptr<sqlite3_stmt, Finalizer> statement_;
};

// Begins on construction through `begin`; rolls back when released without commit.
class Transaction {
 public:
  enum class Kind { Deferred, Immediate };

  static Result<Transaction> begin(Connection& connection, Kind kind = Kind::Deferred);
  Transaction(Transaction&& other) noexcept;
  Transaction& operator=(Transaction&&) = delete;
  ~Transaction();

  Result<void> commit();

 private:
  explicit Transaction(Connection& connection) : connection_(&connection) {}
  Connection* connection_;  // null once committed, rolled back or moved from
};

}  // namespace vesk::sqlite
