/*
 * Exercises the SQLite wrapper against a real database file at the fixture's db_path_. It covers
 * opening a connection, binding and reading back each column type, error values that carry
 * SQLite's own messages, and transactions that roll back unless committed. Each test gets its
 * Connection from open() and builds its own table t. count_rows reads that table through
 * query_int64.
 */
#include "util/sqlite.hpp"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include "analytics_test_support.hpp"

namespace vesk {
namespace {

using sqlite::ColumnType;
using sqlite::Connection;
using sqlite::Transaction;

// Read-write, and the file is created when absent, so the first open in a test makes the database.
constexpr int kFlags = SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE;

class SqliteTest : public testing::AnalyticsStoreTest {
 protected:
  Connection open() {
    auto db = Connection::open(db_path_, kFlags);
    EXPECT_TRUE(db) << db.error().chain_text();
    return std::move(*db);
  }
  std::int64_t count_rows(Connection& db) {
    return db.query_int64("SELECT COUNT(*) FROM t").value();
  }
};

TEST_F(SqliteTest, OpenFailuresAreErrorValues) {
  // The parent folder does not exist, so SQLite cannot create the file; the error text names the
  // path first and then gives SQLite's message.
  auto missing_dir = Connection::open((dir_ / "no" / "such.db").string(), kFlags);
  ASSERT_FALSE(missing_dir);
  EXPECT_EQ(missing_dir.error().chain_text(), "failed to open database " +
                                                  (dir_ / "no" / "such.db").string() +
                                                  ": unable to open database file");

  // A three-byte path with a NUL in the middle is refused by the wrapper itself, and the error
  // text carries no SQLite message.
  auto with_nul = Connection::open(std::string_view("a\0b", 3), kFlags);
  ASSERT_FALSE(with_nul);
  EXPECT_EQ(with_nul.error().chain_text(), "failed to open database: path contains a NUL byte");
}

TEST_F(SqliteTest, BindsAndReadsEveryColumnType) {
  Connection db = open();
  // execute_batch runs both statements in the string, so the table and its index both exist
  // afterwards.
  ASSERT_TRUE(db.execute_batch("CREATE TABLE t (a, b, c, d); CREATE INDEX i ON t(a);"));
  auto insert = db.prepare("INSERT INTO t VALUES (?1, ?2, ?3, ?4)");
  ASSERT_TRUE(insert);
  std::optional<std::string> absent;
  ASSERT_TRUE(insert->bind(1, std::int64_t{-7}));
  ASSERT_TRUE(insert->bind(2, 2.5));
  // Eight bytes with an embedded NUL: the length comes from the string_view, and the read-back
  // below must keep all eight.
  ASSERT_TRUE(insert->bind(3, std::string_view("h\xC3\xA9llo\0x", 8)));
  // An empty optional binds SQL NULL, which reads back as ColumnType::Null.
  ASSERT_TRUE(insert->bind(4, absent));
  ASSERT_TRUE(insert->execute());
  // The statement runs again after a reset with its bindings kept.
  insert->reset();
  ASSERT_TRUE(insert->execute());

  auto select = db.prepare("SELECT a, b, c, d FROM t");
  ASSERT_TRUE(select);
  // step() yields true while a row is ready; the two inserts give two rows, so the third step
  // reports the end with false.
  ASSERT_EQ(select->step().value(), true);
  EXPECT_EQ(select->column_count(), 4);
  EXPECT_EQ(select->column_type(0), ColumnType::Integer);
  EXPECT_EQ(select->column_int64(0), -7);
  EXPECT_EQ(select->column_type(1), ColumnType::Real);
  EXPECT_EQ(select->column_double(1), 2.5);
  EXPECT_EQ(select->column_type(2), ColumnType::Text);
  EXPECT_EQ(select->column_text(2), std::string("h\xC3\xA9llo\0x", 8));
  EXPECT_EQ(select->column_type(3), ColumnType::Null);
  EXPECT_EQ(select->step().value(), true);
  EXPECT_EQ(select->step().value(), false);
}

TEST_F(SqliteTest, StatementErrorsCarrySqliteMessages) {
  Connection db = open();
  auto bad = db.prepare("SELEKT 1");
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().chain_text(), "failed to prepare statement: near \"SELEKT\": syntax error");

  ASSERT_TRUE(db.execute("CREATE TABLE t (a NOT NULL)"));
  auto insert = db.prepare("INSERT INTO t VALUES (?1)");
  ASSERT_TRUE(insert);
  // The statement has only parameter 1, so index 2 is out of range and the bind fails.
  EXPECT_FALSE(insert->bind(2, std::int64_t{1}));
  // ?1 was never bound, so SQLite inserts NULL and the NOT NULL column rejects it at execute time,
  // not at prepare time.
  auto failed = insert->execute();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().chain_text(),
            "failed to execute statement: NOT NULL constraint failed: t.a");

  // The second CREATE of the same table fails, so the batch as a whole reports failure.
  EXPECT_FALSE(db.execute_batch("CREATE TABLE u (x); CREATE TABLE u (x);"));
  // A query that returns no row is an error value, not zero.
  EXPECT_FALSE(db.query_int64("SELECT 1 WHERE 0"));
}

TEST_F(SqliteTest, TransactionRollsBackUnlessCommitted) {
  Connection db = open();
  ASSERT_TRUE(db.execute("CREATE TABLE t (a)"));
  {
    // The transaction is dropped at the closing brace without a commit, which rolls the insert
    // back.
    auto tx = Transaction::begin(db);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
  }
  EXPECT_EQ(count_rows(db), 0);
  {
    auto tx = Transaction::begin(db, Transaction::Kind::Immediate);
    ASSERT_TRUE(tx);
    ASSERT_TRUE(db.execute("INSERT INTO t VALUES (1)"));
    ASSERT_TRUE(tx->commit());
    // A transaction that has been committed cannot be committed again.
    EXPECT_FALSE(tx->commit());
  }
  EXPECT_EQ(count_rows(db), 1);
  // A nested begin fails, and the outer transaction is unaffected.
  auto outer = Transaction::begin(db);
  ASSERT_TRUE(outer);
  // Only one transaction may be open on a connection at a time.
  EXPECT_FALSE(Transaction::begin(db));
  EXPECT_TRUE(outer->commit());
}

}  // namespace
}  // namespace vesk
