#pragma once

// What the file-based session stores share: locating the store, listing session files
// safely, their ids and times, the size limit and the newest-first order.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/sessions/session_model.hpp"
#include "util/error.hpp"

namespace vesk {

inline constexpr std::uintmax_t SESSION_FILE_MAX_BYTES = 104857600;

// The environment variable's value when it is set and valid UTF-8 (no fall-back when it
// names nothing), else the home directory joined with `home_relative`; kept only when it
// is an existing directory (`want_directory`) or regular file.
enum class StoreEntry { Directory, RegularFile };
std::optional<std::filesystem::path> locate_store(const char* variable,
                                                  std::initializer_list<std::string_view> home_relative,
                                                  StoreEntry want);

// The agent's own variable that moves its store (CLAUDE_CONFIG_DIR, CODEX_HOME, ...) and
// where the store lies inside it.
struct AgentStoreHome {
  const char* variable;
  std::initializer_list<std::string_view> relative;
};
// `locate_store`, with the agent's own variable consulted between vesk's and the home
// directory.
std::optional<std::filesystem::path> locate_store(const char* variable, AgentStoreHome agent_home,
                                                  std::initializer_list<std::string_view> home_relative,
                                                  StoreEntry want);

// The value of an environment variable when it is set and valid UTF-8.
std::optional<std::string> utf8_env(const char* variable);

// The file name without its extension; "unknown" when there is none or it is not UTF-8.
std::string session_id_from_stem(const std::filesystem::path& file);

// Modification time, symbolic links followed.
Result<SessionTime> modification_time(const std::filesystem::path& path);

// Canonical form of `dir`, or `dir` itself when it cannot be canonicalised.
std::filesystem::path containment_root(const std::filesystem::path& dir);
// True when canonicalising `path` fails or gives a path inside `root` (whole components).
bool inside_root_or_unknown(const std::filesystem::path& path, const std::filesystem::path& root);

// The files directly in `dir` that `accept` takes, with the outside-root and metadata warnings
// (`outside_warning` is the first one's text up to the path) and the `since` filter.
// Fails when `dir` cannot be listed.
Result<std::vector<SessionFile>> list_session_files(
    const std::filesystem::path& dir, const std::filesystem::path& root,
    std::string_view outside_warning, const SessionFilter& filter, AgentKind agent,
    const std::function<bool(const std::filesystem::path&)>& accept);
// The same for every file whose extension is exactly "jsonl".
Result<std::vector<SessionFile>> list_jsonl_sessions(const std::filesystem::path& dir,
                                                     const std::filesystem::path& root,
                                                     std::string_view outside_warning,
                                                     const SessionFilter& filter,
                                                     AgentKind agent);

// `list_jsonl_sessions` of every folder directly in `dir`, joined with `subfolder` when it is
// not empty: the transcripts an agent's subagents write beside their session's own. With
// `name_by_folder` a file takes the folder's name as its session id.
std::vector<SessionFile> list_nested_jsonl_sessions(const std::filesystem::path& dir,
                                                    std::string_view subfolder,
                                                    const std::filesystem::path& root,
                                                    std::string_view outside_warning,
                                                    const SessionFilter& filter, AgentKind agent,
                                                    bool name_by_folder);

// The whole file as UTF-8 text, at most `max_bytes` of it.
Result<std::string> read_utf8_file(const std::filesystem::path& path, std::uintmax_t max_bytes);

// Newest first, equal times in found order; then cut to one with `latest_only`.
void order_sessions(std::vector<SessionFile>& sessions, const SessionFilter& filter);

// A file left unread above `limit` bytes: "249.2 MiB, over the 100 MiB limit" (or the
// metadata error). The collector reports it as "warning: skipped {path}: {message}".
Result<void> check_size_limit(const std::filesystem::path& path, std::uintmax_t limit);

// An error with `message` ("decompressed, over the 100 MiB limit") that `is_over_size_limit`
// recognises.
Error over_size_limit(std::string message);
bool is_over_size_limit(const Error& error);
// "249.2 MiB"; a limit as "100 MiB".
std::string mebibytes(std::uintmax_t bytes);
std::string limit_text(std::uintmax_t limit);

}  // namespace vesk
