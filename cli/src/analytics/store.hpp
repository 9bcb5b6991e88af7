#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "analytics/recording.hpp"
#include "util/clock.hpp"
#include "util/error.hpp"
#include "util/sqlite.hpp"

namespace vesk {

// The store's path: "VESK_ANALYTICS_DB" when set, else "analytics.db" in the cache directory.
Result<std::string> analytics_db_path();

// Opens the analytics store, migrated to the current schema. Owned by the caller.
Result<sqlite::Connection> open_analytics_db();

// Opens the store for the next row written, so that the schema and the write-ahead log index
// are read while the command works (`prepare_row_here`). Only a store that is there already: opening ahead creates none.
void open_analytics_db_ahead();

// Masks, while the command works, the command line a row is about to record: the row's
// writer takes the result instead of masking that line itself.
void mask_command_ahead(const std::string& command_line);

// Writes one row and prunes old rows once a day. Never reports a failure: the row is dropped.
void insert_savings_row(const SavingsRow& row);

// Deletes rows older than 90 days when the last pruning is more than a day before `now`.
void prune_if_due(sqlite::Connection& db, std::int64_t now);

}  // namespace vesk
