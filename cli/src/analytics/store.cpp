#include "analytics/store.hpp"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "secrets/secret_mask.hpp"
#include "cache/cache_dir.hpp"
#include "util/never_destroyed.hpp"
#include "util/pages_ahead.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

constexpr int kOpenFlags =
    SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
static_assert(kOpenFlags == 0x8046);

constexpr int kBusyTimeoutMs = 5000;
constexpr std::size_t kMaxCommandBytes = 500;
constexpr std::int64_t kPruneIntervalSeconds = 86400;
constexpr std::int64_t kRetentionSeconds = 7776000;
constexpr off_t kLogTruncateBytes = 256 * 1024;

constexpr const char* kSchemaV1 =
    "CREATE TABLE IF NOT EXISTS token_savings (\n"
    "                id INTEGER PRIMARY KEY AUTOINCREMENT,\n"
    "                timestamp INTEGER NOT NULL,\n"
    "                command_type TEXT NOT NULL,\n"
    "                original_cmd TEXT NOT NULL,\n"
    "                raw_tokens INTEGER NOT NULL,\n"
    "                compressed_tokens INTEGER NOT NULL,\n"
    "                savings_pct REAL NOT NULL,\n"
    "                duration_ms INTEGER NOT NULL,\n"
    "                project_path TEXT NOT NULL,\n"
    "                mode TEXT,\n"
    "                language TEXT,\n"
    "                parse_tier TEXT\n"
    "            );\n"
    "            CREATE INDEX IF NOT EXISTS idx_ts_timestamp ON token_savings(timestamp);\n"
    "            CREATE INDEX IF NOT EXISTS idx_ts_command_type ON token_savings(command_type);\n"
    "            PRAGMA user_version = 1;";

constexpr const char* kSchemaV2 =
    "CREATE TABLE IF NOT EXISTS analytics_meta (\n"
    "                key TEXT PRIMARY KEY,\n"
    "                value INTEGER\n"
    "            );\n"
    "            PRAGMA user_version = 2;";

constexpr std::string_view kInsertRow =
    "INSERT INTO token_savings (timestamp, command_type, original_cmd, raw_tokens, "
    "compressed_tokens, savings_pct, duration_ms, project_path, mode, language, parse_tier)\n"
    "             VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11)";

// Owner-only access, but only for a regular file: a symbolic link or a device at the
// configured path is left alone. The descriptor is opened without following links and
// checked again, so a swap between the check and the change cannot redirect it.
void restrict_to_owner(const std::string& path) {
  struct stat before {};
  if (::lstat(path.c_str(), &before) != 0 || !S_ISREG(before.st_mode)) return;
  int fd = ::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat opened {};
  if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && opened.st_dev == before.st_dev &&
      opened.st_ino == before.st_ino) {
    ::fchmod(fd, 0600);
  }
  ::close(fd);
}

// Connections that open a new store at the same moment race to switch its journal mode; the
// losers are told "database is locked" at once, without the busy handler, so they wait here.
Result<void> enable_write_ahead_log(sqlite::Connection& db) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    auto wal = db.execute("PRAGMA journal_mode=WAL;");
    if (wal || (sqlite3_errcode(db.handle()) & 0xff) != SQLITE_BUSY ||
        std::chrono::steady_clock::now() > deadline) {
      return wal;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

Result<void> migrate(sqlite::Connection& db) {
  auto version = db.query_int64("PRAGMA user_version");
  if (!version)
    return std::unexpected(std::move(version.error()).context("failed to read schema version"));
  if (*version <= 0) {
    if (auto done = db.execute_batch(kSchemaV1); !done) {
      return std::unexpected(
          std::move(done.error()).context("failed to migrate analytics store to version 1"));
    }
  }
  if (*version <= 1) {
    if (auto done = db.execute_batch(kSchemaV2); !done) {
      return std::unexpected(
          std::move(done.error()).context("failed to migrate analytics store to version 2"));
    }
  }
  return {};
}

// A command line masked ahead, while the command ran, for the row that records it.
struct MaskedAhead {
  std::mutex mutex;
  std::optional<std::pair<std::string, std::string>> text_and_masked;
};

// Never destroyed, as the connection opened ahead.
MaskedAhead& masked_ahead() { return never_destroyed<MaskedAhead>(); }

// What a row stores of its command line: the masker's result, taken from the work done ahead
// when the line is the one it was done for.
std::string stored_command(const std::string& command_line) {
  {
    MaskedAhead& ahead = masked_ahead();
    std::lock_guard lock(ahead.mutex);
    if (ahead.text_and_masked && ahead.text_and_masked->first == command_line) {
      return ahead.text_and_masked->second;
    }
  }
  return mask_secrets(command_line);
}

// `prepared`: the insert statement of `db` prepared ahead, else none.
void insert_row(sqlite::Connection& db, std::optional<sqlite::Statement> prepared,
                const SavingsRow& row) {
  // Callers pass lines they masked; the store masks again whatever a caller passes.
  std::string command = stored_command(row.original_cmd);
  Result<sqlite::Statement> statement =
      prepared ? Result<sqlite::Statement>(std::move(*prepared)) : db.prepare(kInsertRow);
  if (!statement) return;
  bool bound = statement->bind(1, row.timestamp) &&
               statement->bind(2, command_type_word(row.command_type)) &&
               statement->bind(3, cut_on_char_boundary(command, kMaxCommandBytes)) &&
               statement->bind(4, row.raw_tokens) && statement->bind(5, row.compressed_tokens) &&
               statement->bind(6, static_cast<double>(row.savings_pct)) &&
               statement->bind(7, row.duration_ms) &&
               statement->bind(8, std::string_view(row.project_path)) &&
               statement->bind(9, row.mode) && statement->bind(10, row.language) &&
               statement->bind(11, row.parse_tier);
  if (bound) (void)statement->execute();
}

}  // namespace

namespace {

// "VESK_ANALYTICS_DB" when it is set and valid UTF-8.
const char* configured_store_path() {
  const char* configured = std::getenv("VESK_ANALYTICS_DB");
  return configured != nullptr && is_valid_utf8(configured) ? configured : nullptr;
}

}  // namespace

Result<std::string> analytics_db_path() {
  if (const char* configured = configured_store_path()) return std::string(configured);
  auto dir = cache_dir();
  if (!dir) return std::unexpected(std::move(dir.error()));
  return (*dir / "analytics.db").string();
}

Result<sqlite::Connection> open_analytics_db() {
  map_sqlite_code_ahead();
  auto path = analytics_db_path();
  if (!path) return std::unexpected(std::move(path.error()));
  auto db = sqlite::Connection::open(*path, kOpenFlags);
  if (!db) return db;
  restrict_to_owner(*path);
  // Each row opens and closes its own connection; the checkpoint SQLite runs when the last
  // connection closes would sync the disk for every row. The log is checkpointed when it
  // fills up instead.
  if (auto set = db->set_checkpoint_on_close(false); !set)
    return std::unexpected(std::move(set.error()));
  if (auto set = db->set_busy_timeout(kBusyTimeoutMs); !set)
    return std::unexpected(std::move(set.error()));
  if (auto wal = enable_write_ahead_log(*db); !wal) {
    return std::unexpected(std::move(wal.error()).context("failed to enable write-ahead logging"));
  }
  // In write-ahead mode NORMAL syncs at checkpoints rather than on every commit: a row costs
  // no disk sync, writers hold the lock a fraction as long (a burst of processes stays well
  // inside the busy timeout), and a power loss can cost at most the last few rows.
  if (auto sync = db->execute("PRAGMA synchronous=NORMAL;"); !sync) {
    return std::unexpected(std::move(sync.error()).context("failed to set synchronous mode"));
  }
  if (auto migrated = migrate(*db); !migrated) return std::unexpected(std::move(migrated.error()));
  return db;
}

namespace {

// Reads the pages a new row's insert changes but for its command type's index: the ends of
// the table, of its time index and the table's sequence, which the connection's cache then
// holds for the insert while no other connection writes.
constexpr std::string_view kPagesOfANewRow =
    "SELECT (SELECT max(id) FROM token_savings), (SELECT max(timestamp) FROM token_savings), "
    "(SELECT seq FROM sqlite_sequence WHERE name = 'token_savings')";

constexpr std::string_view kLastPrune =
    "SELECT COALESCE((SELECT value FROM analytics_meta WHERE key = 'last_prune'), 0)";

// `last`: when the store was last pruned, as its meta table says.
void prune_if_due_since(sqlite::Connection& db, std::int64_t now, std::int64_t last) {
  // Wrapping subtraction: a corrupt last_prune must not overflow.
  auto elapsed =
      static_cast<std::int64_t>(static_cast<std::uint64_t>(now) - static_cast<std::uint64_t>(last));
  if (elapsed <= kPruneIntervalSeconds) return;

  std::int64_t cutoff = now - kRetentionSeconds;
  auto remove = db.prepare("DELETE FROM token_savings WHERE timestamp < ?1");
  if (!remove || !remove->bind(1, cutoff) || !remove->execute()) return;
  auto mark =
      db.prepare("INSERT OR REPLACE INTO analytics_meta (key, value) VALUES ('last_prune', ?1)");
  if (mark && mark->bind(1, now)) (void)mark->execute();
}

std::int64_t last_prune(sqlite::Connection& db) {
  auto last = db.query_int64(kLastPrune);
  return last ? *last : 0;
}

}  // namespace

void prune_if_due(sqlite::Connection& db, std::int64_t now) {
  prune_if_due_since(db, now, last_prune(db));
}

namespace {

// Every process opens the store as its first connection, which rebuilds the log index by
// reading the whole log and forgets what earlier processes checkpointed, so the log never
// restarts by itself and every row would read all rows ever written. Once the log passes a
// few hundred kilobytes it is checkpointed and truncated (two disk syncs per few dozen rows).
void keep_log_short(sqlite::Connection& db) {
  auto path = analytics_db_path();
  if (!path) return;
  struct stat log {};
  if (::stat((*path + "-wal").c_str(), &log) != 0 || log.st_size < kLogTruncateBytes) return;
  (void)db.execute("PRAGMA wal_checkpoint(TRUNCATE)");
}

// What a row's write needs of a store: its connection and, when readied while the command
// worked, the insert statement, the last pruning read and the log already kept short.
struct RowWriter {
  sqlite::Connection db;
  std::optional<sqlite::Statement> insert;
  std::optional<std::int64_t> last_prune;
  bool readied = false;
};

// The writer readied ahead, and the store it was opened on, until a row takes it; then the
// writer that wrote it, kept open so that the process's end closes it rather than the run.
struct OpenedAhead {
  std::mutex mutex;
  std::string path;
  std::optional<RowWriter> writer;
  std::optional<RowWriter> done;
};

// Never destroyed: a path that ends the process through exit() must not close it under a
// writer still at work.
OpenedAhead& opened_ahead() { return never_destroyed<OpenedAhead>(); }

// Where the store is, without creating the cache folder on the way.
std::string store_path_as_is() {
  if (const char* configured = configured_store_path()) return configured;
  std::filesystem::path folder = vesk_cache_folder();
  return folder.empty() ? std::string() : (folder / "analytics.db").string();
}

// The writer readied ahead on the store rows go to now, else a new connection.
std::optional<RowWriter> writer_for_row() {
  std::optional<RowWriter> ahead;
  std::string ahead_path;
  {
    OpenedAhead& opened = opened_ahead();
    std::lock_guard lock(opened.mutex);
    ahead = std::exchange(opened.writer, std::nullopt);
    ahead_path = std::move(opened.path);
  }
  if (ahead && ahead_path == store_path_as_is()) return ahead;
  auto db = open_analytics_db();
  if (!db) return std::nullopt;
  return RowWriter{std::move(*db), std::nullopt, std::nullopt, false};
}

// A readied writer stays open once its row is written: closing a write-ahead-log connection
// that does not checkpoint leaves the files as they are, which the process's end does too.
// It replaces (and closes) the one kept before, so at most one is open.
void keep_open(RowWriter writer) {
  OpenedAhead& opened = opened_ahead();
  std::lock_guard lock(opened.mutex);
  opened.done = std::move(writer);
}

}  // namespace

void open_analytics_db_ahead() {
  struct stat store {};
  std::string path = store_path_as_is();
  if (path.empty() || ::stat(path.c_str(), &store) != 0 || !S_ISREG(store.st_mode)) return;
  auto db = open_analytics_db();
  if (!db) return;
  // All of the row's write that does not depend on the row, done while the command works: a
  // long log checkpointed, the statement compiled, the last pruning and the pages read.
  keep_log_short(*db);
  RowWriter writer{std::move(*db), std::nullopt, std::nullopt, true};
  if (auto insert = writer.db.prepare(kInsertRow)) writer.insert = std::move(*insert);
  if (auto last = writer.db.query_int64(kLastPrune)) writer.last_prune = *last;
  (void)writer.db.execute(kPagesOfANewRow);
  OpenedAhead& opened = opened_ahead();
  std::lock_guard lock(opened.mutex);
  opened.writer = std::move(writer);
  opened.path = std::move(path);
}

void mask_command_ahead(const std::string& command_line) {
  std::string masked = mask_secrets(command_line);
  MaskedAhead& ahead = masked_ahead();
  std::lock_guard lock(ahead.mutex);
  ahead.text_and_masked.emplace(command_line, std::move(masked));
}

void insert_savings_row(const SavingsRow& row) {
  std::optional<RowWriter> writer = writer_for_row();
  if (!writer) return;
  insert_row(writer->db, std::exchange(writer->insert, std::nullopt), row);
  std::int64_t last = writer->last_prune ? *writer->last_prune : last_prune(writer->db);
  prune_if_due_since(writer->db, unix_now(), last);
  if (!writer->readied) {
    keep_log_short(writer->db);
    return;
  }
  keep_open(std::move(*writer));
}

}  // namespace vesk
