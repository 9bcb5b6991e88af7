#pragma once

// The agents' own SQLite databases: opened read-only, never created, never locked for
// writing, and waited on for at most a second while an agent holds them.

#include <filesystem>

#include "util/error.hpp"
#include "util/sqlite.hpp"

namespace vesk {

inline constexpr int AGENT_DATABASE_BUSY_MS = 1000;

Result<sqlite::Connection> open_agent_database(const std::filesystem::path& path);

// The error as one message with its causes ("failed to prepare statement: no such table: x"),
// so that reports which print only an error's outermost message still name the cause.
Error flat_database_error(const Error& error);

// True when the current row's column is text, or NULL where `null_allowed`.
bool column_is_text(const sqlite::Statement& row, int column, bool null_allowed = false);

}  // namespace vesk
