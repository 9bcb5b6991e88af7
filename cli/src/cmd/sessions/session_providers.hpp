#pragma once

// The six agents' session stores: where each lives, and the reader of each.

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

// "VESK_PROJECTS_DIR", else ~/.claude/projects.
std::optional<std::filesystem::path> claude_projects_dir();
// "VESK_CODEX_SESSIONS_DIR", else ~/.codex/sessions.
std::optional<std::filesystem::path> codex_sessions_dir();
// "VESK_COPILOT_DIR", else ~/.copilot/session-state.
std::optional<std::filesystem::path> copilot_session_dir();
// "VESK_GEMINI_DIR", else ~/.gemini/tmp.
std::optional<std::filesystem::path> gemini_tmp_dir();
// A database file in "VESK_OPENCODE_DIR", else OpenCode's own database (OPENCODE_DB, or
// opencode.db in its data folder), else one in the nearest ".opencode" upwards.
std::optional<std::filesystem::path> opencode_db_path();
// $XDG_DATA_HOME/opencode, else ~/.local/share/opencode (whether or not it exists).
std::optional<std::filesystem::path> opencode_data_dir();
// "storage" in OpenCode's data folder when it holds message folders: the JSON files of the
// releases before the database.
std::optional<std::filesystem::path> opencode_storage_dir();
// What the OpenCode reader reads: the database of opencode_db_path, except that the JSON
// storage goes before a project's ".opencode" database when OpenCode's own database is absent.
std::optional<std::filesystem::path> opencode_store_path();
// "VESK_CURSOR_DB_PATH", else User/globalStorage/state.vscdb in Cursor's configuration.
std::optional<std::filesystem::path> cursor_db_path();

// The calls of one Cursor composer value (its JSON document).
Result<std::vector<SessionToolCall>> cursor_calls_from_value(std::string_view value,
                                                             const std::string& session_id);

// The call of one of today's Cursor bubble values, when it holds one. `unparsed`, when given,
// counts a value that is no JSON.
std::optional<SessionToolCall> cursor_call_from_bubble(std::string_view value, const std::string& session_id,
                                                       std::size_t* unparsed = nullptr);

std::unique_ptr<SessionProvider> make_claude_provider(std::filesystem::path projects_dir);
std::unique_ptr<SessionProvider> make_codex_provider(std::filesystem::path sessions_dir);
std::unique_ptr<SessionProvider> make_copilot_provider(std::filesystem::path session_dir);
std::unique_ptr<SessionProvider> make_gemini_provider(std::filesystem::path tmp_dir);
// A database file, or the JSON storage folder.
std::unique_ptr<SessionProvider> make_opencode_provider(std::filesystem::path store_path);
std::unique_ptr<SessionProvider> make_opencode_storage_provider(std::filesystem::path storage_dir);
std::unique_ptr<SessionProvider> make_cursor_provider(std::filesystem::path db_path);

}  // namespace vesk
