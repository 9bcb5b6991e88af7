// OpenCode before its SQLite database kept JSON files under storage/ in its data folder:
// message/<session>/<message>.json and part/<message>/<part>.json, each part holding what a
// 1.x part row's data holds. Ids grow with time, so file names give the order.
#include <algorithm>

#include <fmt/format.h>

#include "cmd/sessions/opencode_messages.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "util/bounded_json.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

// One message or part file above it is skipped with a warning; what a session reads in all is
// held to the session file limit.
constexpr std::uintmax_t STORAGE_FILE_MAX_BYTES = 10485760;

// The ".json" files directly in `dir` that lie inside `root`, by name.
std::vector<fs::path> json_files_by_name(const fs::path& dir, const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code ec;
  fs::directory_iterator entries(dir, ec);
  for (fs::directory_iterator end; !ec && entries != end; entries.increment(ec)) {
    const fs::path& path = entries->path();
    std::error_code file_ec;
    if (path.extension() != ".json" || !fs::is_regular_file(path, file_ec) || !inside_root_or_unknown(path, root)) {
      continue;
    }
    files.push_back(path);
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A message's creation time ("time": {"created": ms}) as the 1.x rows give it; empty when absent.
std::string message_time(const std::string& text) {
  std::optional<nlohmann::json> message = parse_bounded_json(text);
  if (!message || !message->is_object()) return {};
  auto time = message->find("time");
  if (time == message->end() || !time->is_object()) return {};
  auto created = time->find("created");
  if (created == time->end() || !created->is_number_integer()) return {};
  return std::to_string(created->get<std::int64_t>());
}

class OpenCodeStorageProvider final : public SessionProvider {
 public:
  explicit OpenCodeStorageProvider(fs::path storage_dir)
      : storage_dir_(std::move(storage_dir)), root_(containment_root(storage_dir_)) {}

  AgentKind agent_kind() const override { return AgentKind::OpenCode; }

  // A session is its folder of messages.
  Result<std::vector<SessionFile>> find_sessions(const SessionFilter& filter) const override {
    std::error_code ec;
    fs::directory_iterator entries(storage_dir_ / "message", ec);
    if (ec) return std::unexpected(Error::from_error_code(ec).context("cannot list OpenCode's storage folder"));
    std::vector<SessionFile> sessions;
    for (fs::directory_iterator end; entries != end; entries.increment(ec)) {
      if (ec) break;
      const fs::path& folder = entries->path();
      std::error_code dir_ec;
      if (!fs::is_directory(folder, dir_ec) || !inside_root_or_unknown(folder, root_)) continue;
      auto modified = modification_time(folder);
      if (!modified || (filter.since && *modified < *filter.since)) continue;
      sessions.push_back(SessionFile{.path = folder, .session_id = session_id_from_stem(folder),
                                     .modified = *modified, .agent = AgentKind::OpenCode});
    }
    order_sessions(sessions, filter);
    return sessions;
  }

  Result<std::vector<SessionToolCall>> parse_session(const SessionFile& session,
                                                     SessionWarnings& warnings) const override {
    std::vector<SessionToolCall> calls;
    std::uintmax_t left = SESSION_FILE_MAX_BYTES;
    std::size_t too_large = 0;
    auto read = [&](const fs::path& file) -> Result<std::optional<std::string>> {
      if (auto size = check_size_limit(file, STORAGE_FILE_MAX_BYTES); !size) {
        if (is_over_size_limit(size.error())) ++too_large;
        return std::optional<std::string>();
      }
      auto text = read_utf8_file(file, STORAGE_FILE_MAX_BYTES);
      if (!text) return std::optional<std::string>();  // one unreadable file costs its call only
      if (text->size() > left) {
        return std::unexpected(over_size_limit(
            fmt::format("its files together, over the {} limit", limit_text(SESSION_FILE_MAX_BYTES))));
      }
      left -= text->size();
      return std::optional<std::string>(std::move(*text));
    };
    for (const fs::path& message : json_files_by_name(session.path, root_)) {
      auto message_text = read(message);
      if (!message_text) return std::unexpected(std::move(message_text.error()));
      std::string time = *message_text ? message_time(**message_text) : std::string();
      fs::path parts = storage_dir_ / "part" / message.stem();
      for (const fs::path& part : json_files_by_name(parts, root_)) {
        auto part_text = read(part);
        if (!part_text) return std::unexpected(std::move(part_text.error()));
        if (!*part_text) continue;
        if (auto call = opencode_call_from_part(**part_text, time, session.session_id)) calls.push_back(std::move(*call));
      }
    }
    if (too_large > 0) {
      warnings.push_back(fmt::format("warning: skipped {} file{} of OpenCode session {} in {}: over the {} limit\n",
                                     too_large, too_large == 1 ? "" : "s", session.session_id,
                                     storage_dir_.string(), limit_text(STORAGE_FILE_MAX_BYTES)));
    }
    return calls;
  }

 private:
  fs::path storage_dir_;
  fs::path root_;
};

}  // namespace

std::optional<fs::path> opencode_storage_dir() {
  std::optional<fs::path> data = opencode_data_dir();
  if (!data) return std::nullopt;
  std::error_code ec;
  if (!fs::is_directory(*data / "storage" / "message", ec)) return std::nullopt;
  return *data / "storage";
}

std::unique_ptr<SessionProvider> make_opencode_storage_provider(fs::path storage_dir) {
  return std::make_unique<OpenCodeStorageProvider>(std::move(storage_dir));
}

}  // namespace vesk
