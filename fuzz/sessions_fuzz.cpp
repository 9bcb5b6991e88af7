// Every agent's session reader over one input: the first byte picks the reader (Claude Code,
// Codex, Copilot CLI or Gemini CLI on a session file, a Cursor composer or bubble value,
// OpenCode's message rows, one OpenCode 1.x part or 2.x message, a zstd-compressed Codex
// rollout, or OpenCode's JSON storage files), the rest is the file, value, rows or files. Readers skip or refuse bad input; they
// never crash or recurse deeply. The calls' times are then read as --since reads them.
#include <unistd.h>

#include <sqlite3.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/sessions/call_time.hpp"
#include "cmd/sessions/opencode_messages.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "util/sqlite.hpp"

namespace {

const std::filesystem::path& scratch_file() {
  static const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("vesk-sessions-fuzz-" + std::to_string(::getpid()) + ".jsonl");
  return path;
}

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc).write(text.data(), static_cast<std::streamsize>(text.size()));
}

void parse_file(const vesk::SessionProvider& provider, std::string_view text,
                const std::filesystem::path& path = scratch_file()) {
  write_file(path, text);
  vesk::SessionWarnings warnings;
  auto calls = provider.parse_session(vesk::SessionFile{.path = path, .session_id = "fuzz", .modified = {},
                                                        .agent = provider.agent_kind()},
                                      warnings);
  // The times the readers took from the file are read as the --since window reads them.
  if (calls) vesk::drop_calls_before(*calls, vesk::SessionTime{});
}

// The pieces of `text` cut at each "\x01", at most `count` of them (the last keeps the rest).
std::vector<std::string_view> cut_pieces(std::string_view text, std::size_t count) {
  std::vector<std::string_view> pieces;
  while (pieces.size() + 1 < count) {
    std::size_t cut = text.find('\x01');
    if (cut == std::string_view::npos) break;
    pieces.push_back(text.substr(0, cut));
    text.remove_prefix(cut + 1);
  }
  pieces.push_back(text);
  return pieces;
}

// OpenCode's JSON storage: the first piece is a message file, the others its parts.
void parse_opencode_storage(std::string_view text) {
  static const std::filesystem::path storage =
      std::filesystem::temp_directory_path() / ("vesk-opencode-storage-fuzz-" + std::to_string(::getpid()));
  static const std::filesystem::path messages = storage / "message" / "ses_fuzz";
  static const std::filesystem::path parts = storage / "part" / "msg_fuzz";
  std::filesystem::remove_all(parts);
  std::filesystem::create_directories(messages);
  std::filesystem::create_directories(parts);
  std::vector<std::string_view> pieces = cut_pieces(text, 4);
  write_file(messages / "msg_fuzz.json", pieces[0]);
  for (std::size_t i = 1; i < pieces.size(); ++i) write_file(parts / ("prt_" + std::to_string(i) + ".json"), pieces[i]);
  vesk::SessionWarnings warnings;
  (void)vesk::make_opencode_storage_provider(storage)->parse_session(
      vesk::SessionFile{.path = messages, .session_id = "ses_fuzz", .modified = {}, .agent = vesk::AgentKind::OpenCode},
      warnings);
}

// OpenCode keeps a conversation's messages in a database: the input, cut at each "\x01",
// gives an assistant row's tool calls, then a tool row's call id and its content.
void parse_opencode_rows(std::string_view text) {
  static const std::filesystem::path db_path =
      std::filesystem::temp_directory_path() / ("vesk-opencode-fuzz-" + std::to_string(::getpid()) + ".db");
  static vesk::sqlite::Connection db = [] {
    std::filesystem::remove(db_path);
    auto opened = vesk::sqlite::Connection::open(db_path.string(), SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
    if (!opened) std::abort();
    std::ifstream schema("tests/fixtures/sessions/opencode/schema.sql");
    std::string sql((std::istreambuf_iterator<char>(schema)), std::istreambuf_iterator<char>());
    if (sql.empty()) {
      sql = "CREATE TABLE conversations (id TEXT PRIMARY KEY, title TEXT, created_at TEXT, updated_at TEXT);"
            "CREATE TABLE messages (id TEXT PRIMARY KEY, conversation_id TEXT, role TEXT, content TEXT,"
            " tool_calls TEXT, tool_call_id TEXT, created_at TEXT);";
    }
    // A scratch database: no journal and no syncs, so each input costs microseconds.
    if (!opened->execute_batch("PRAGMA journal_mode=OFF; PRAGMA synchronous=OFF; " + sql)) std::abort();
    return std::move(*opened);
  }();
  std::vector<std::string_view> parts = cut_pieces(text, 3);
  parts.resize(3);
  (void)db.execute("DELETE FROM messages");
  auto insert = db.prepare(
      "INSERT INTO messages (id, conversation_id, role, content, tool_calls, tool_call_id, created_at) "
      "VALUES (?1, 'fuzz', ?2, ?3, ?4, ?5, '2025-01-01T00:00:00Z')");
  if (!insert) std::abort();
  auto row = [&](std::string_view id, std::string_view role, std::string_view content,
                 std::optional<std::string> calls, std::optional<std::string> call_id) {
    (void)insert->reset();
    (void)insert->bind(1, id);
    (void)insert->bind(2, role);
    (void)insert->bind(3, content);
    (void)insert->bind(4, calls);
    (void)insert->bind(5, call_id);
    (void)insert->execute();
  };
  row("m1", "assistant", "", std::string(parts[0]), std::nullopt);
  row("m2", "tool", parts[2], std::nullopt, std::string(parts[1]));
  vesk::SessionWarnings warnings;
  (void)vesk::make_opencode_provider(db_path)->parse_session(
      vesk::SessionFile{.path = db_path, .session_id = "fuzz", .modified = {}, .agent = vesk::AgentKind::OpenCode},
      warnings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::filesystem::path dir = scratch_file().parent_path();
  switch (data[0] % 11) {
    case 0: parse_file(*vesk::make_claude_provider(dir), text); break;
    case 1: parse_file(*vesk::make_codex_provider(dir), text); break;
    case 2: parse_file(*vesk::make_copilot_provider(dir), text); break;
    case 3: parse_file(*vesk::make_gemini_provider(dir), text); break;
    case 4: (void)vesk::cursor_calls_from_value(text, "composer.fuzz"); break;
    case 5: parse_opencode_rows(text); break;
    case 6: (void)vesk::cursor_call_from_bubble(text, "fuzz"); break;
    case 7: (void)vesk::opencode_call_from_part(text, "1", "fuzz"); break;
    case 8: (void)vesk::opencode_calls_from_message(text, "1", "fuzz"); break;
    case 9: {
      // A compressed Codex rollout: the bytes are the .zst file as found.
      static const std::filesystem::path compressed = dir / ("vesk-sessions-fuzz-" + std::to_string(::getpid()) + ".jsonl.zst");
      parse_file(*vesk::make_codex_provider(dir), text, compressed);
      break;
    }
    default: parse_opencode_storage(text); break;
  }
  return 0;
}
