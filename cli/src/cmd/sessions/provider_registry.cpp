#include "cmd/sessions/provider_registry.hpp"

#include <algorithm>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <unordered_set>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "agent_vocabulary/agent_kind.hpp"

#include "cmd/sessions/call_time.hpp"
#include "cmd/sessions/session_providers.hpp"
#include "cmd/sessions/session_store_files.hpp"
#include "util/thread_pool.hpp"

namespace vesk {

namespace fs = std::filesystem;

namespace {

using Locator = std::optional<fs::path> (*)();
using Factory = std::unique_ptr<SessionProvider> (*)(fs::path);

struct ProviderEntry {
  AgentKind agent;
  Locator locate;
  Factory make;
};

// The registry's order, which is not the AgentKind order.
constexpr ProviderEntry PROVIDERS[] = {
    {AgentKind::ClaudeCode, claude_projects_dir, make_claude_provider},
    {AgentKind::Codex, codex_sessions_dir, make_codex_provider},
    {AgentKind::Copilot, copilot_session_dir, make_copilot_provider},
    {AgentKind::Cursor, cursor_db_path, make_cursor_provider},
    {AgentKind::Gemini, gemini_tmp_dir, make_gemini_provider},
    {AgentKind::OpenCode, opencode_store_path, make_opencode_provider},
};

struct SessionJob {
  const SessionProvider* provider;
  SessionFile session;
  std::optional<SessionTime> since;
};

struct ParsedSession {
  Result<std::vector<SessionToolCall>> calls = std::vector<SessionToolCall>{};
  std::vector<std::any> notes;
  SessionWarnings warnings;
};

ParsedSession parse_job(const SessionJob& job, const CallNoter& noter) {
  ParsedSession parsed;
  parsed.calls = job.provider->parse_session(job.session, parsed.warnings);
  // The window holds call by call: a session's file time says only when it was last written.
  if (parsed.calls && job.since) drop_calls_before(*parsed.calls, *job.since);
  if (parsed.calls && noter) {
    parsed.notes.reserve(parsed.calls->size());
    for (const SessionToolCall& call : *parsed.calls) parsed.notes.push_back(noter(call));
  }
  return parsed;
}

// Drops the calls already seen, and their notes with them.
void drop_seen_calls(SeenToolCalls& seen, std::vector<SessionToolCall>& calls,
                     std::vector<std::any>& notes) {
  bool noted = !notes.empty();
  std::size_t kept = 0;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    if (!is_first_tool_call(seen, calls[i])) continue;
    if (kept != i) {
      calls[kept] = std::move(calls[i]);
      if (noted) notes[kept] = std::move(notes[i]);
    }
    ++kept;
  }
  calls.resize(kept);
  if (noted) notes.resize(kept);
}

// The bytes a session's calls may take once read: its file's size (a compressed rollout's
// several times over); none for a session that is part of a database, whose file is shared.
std::uintmax_t session_bytes(const SessionJob& job) {
  constexpr std::uintmax_t COMPRESSION = 8;
  if (job.session.agent == AgentKind::Cursor || job.session.agent == AgentKind::OpenCode) return 0;
  std::error_code ec;
  std::uintmax_t size = fs::file_size(job.session.path, ec);
  if (ec) return 0;
  return job.session.path.extension() == ".zst" ? size * COMPRESSION : size;
}

// Parses jobs on worker threads while the caller takes the results in job order; a worker
// never runs more than `window` jobs ahead of the caller, nor starts one that would take the
// sessions read and not yet taken past `BYTES_AHEAD` (one session always may), which bounds
// the memory held however large the sessions are.
class OrderedParser {
 public:
  static constexpr std::uintmax_t BYTES_AHEAD = std::uintmax_t{32} << 20;

  OrderedParser(const std::vector<SessionJob>& jobs, const CallNoter& noter, std::size_t workers)
      : jobs_(jobs), noter_(noter), window_(workers * 4), slots_(window_) {
    sizes_.reserve(jobs.size());
    for (const SessionJob& job : jobs) sizes_.push_back(session_bytes(job));
    for (std::size_t i = 0; i < workers; ++i) threads_.emplace_back([this] { work(); });
  }
  OrderedParser(const OrderedParser&) = delete;
  OrderedParser& operator=(const OrderedParser&) = delete;
  ~OrderedParser() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    changed_.notify_all();
  }

  ParsedSession take(std::size_t index) {
    std::unique_lock lock(mutex_);
    Slot& slot = slots_[index % window_];
    changed_.wait(lock, [&] { return slot.ready && slot.index == index; });
    ParsedSession parsed = std::move(slot.parsed);
    slot.ready = false;
    ++taken_;
    bytes_ahead_ -= sizes_[index];
    lock.unlock();
    changed_.notify_all();
    return parsed;
  }

 private:
  struct Slot {
    std::size_t index = 0;
    bool ready = false;
    ParsedSession parsed;
  };

  void work() {
    for (;;) {
      std::size_t index = 0;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] {
          return stopping_ || next_ >= jobs_.size() ||
                 (next_ < taken_ + window_ && (bytes_ahead_ == 0 || bytes_ahead_ + sizes_[next_] <= BYTES_AHEAD));
        });
        if (stopping_ || next_ >= jobs_.size()) return;
        index = next_++;
        bytes_ahead_ += sizes_[index];
      }
      ParsedSession parsed = parse_job(jobs_[index], noter_);
      {
        std::lock_guard lock(mutex_);
        Slot& slot = slots_[index % window_];
        slot.parsed = std::move(parsed);
        slot.index = index;
        slot.ready = true;
      }
      changed_.notify_all();
    }
  }

  const std::vector<SessionJob>& jobs_;
  const CallNoter& noter_;
  std::size_t window_;
  std::vector<Slot> slots_;
  std::vector<std::uintmax_t> sizes_;  // of each job's session, as `session_bytes` tells it
  std::uintmax_t bytes_ahead_ = 0;     // of the jobs started and not yet taken
  std::mutex mutex_;
  std::condition_variable changed_;
  std::size_t next_ = 0;
  std::size_t taken_ = 0;
  bool stopping_ = false;
  std::vector<std::jthread> threads_;  // last: joined before the state above is released
};

}  // namespace

std::string_view session_store_place(AgentKind kind) {
  switch (kind) {
    case AgentKind::ClaudeCode: return "~/.claude/projects/";
    case AgentKind::Codex: return "~/.codex/sessions/";
    case AgentKind::Copilot: return "~/.copilot/session-state/";
    case AgentKind::Cursor: return "~/.config/Cursor/User/globalStorage/state.vscdb";
    case AgentKind::Gemini: return "~/.gemini/tmp/";
    case AgentKind::OpenCode: return "~/.local/share/opencode/ or the project's .opencode/";
  }
  return "";
}

std::string no_sessions_found(std::string_view command, std::optional<AgentKind> agent) {
  if (agent) {
    return fmt::format("No {0} sessions found.\nhint: vesk {1} reads {0} sessions in {2}\n",
                       agent_display_name(*agent), command, session_store_place(*agent));
  }
  std::vector<std::string> places;
  for (const ProviderEntry& entry : PROVIDERS) {
    places.push_back(fmt::format("{} ({})", session_store_place(entry.agent),
                                 agent_display_name(entry.agent)));
  }
  return fmt::format("No AI agent sessions found.\nhint: vesk {} reads sessions in {}\n", command,
                     fmt::join(places, ", "));
}

ProviderList load_providers(std::optional<AgentKind> agent) {
  ProviderList providers;
  for (const ProviderEntry& entry : PROVIDERS) {
    if (agent && *agent != entry.agent) continue;
    if (auto location = entry.locate()) providers.push_back(entry.make(std::move(*location)));
  }
  return providers;
}

Result<void> visit_noted_tool_calls(const ProviderList& providers, const SessionFilter& filter,
                                    const CallNoter& noter, const NotedCallsSink& sink) {
  std::vector<SessionJob> jobs;
  for (const auto& provider : providers) {
    auto sessions = provider->find_sessions(filter);
    if (!sessions) {
      // One agent's unreadable store must not hide the others' sessions.
      fmt::print(stderr, "warning: could not read {} sessions: {}\n",
                 agent_display_name(provider->agent_kind()), sessions.error().message());
      continue;
    }
    for (SessionFile& session : *sessions) jobs.push_back({provider.get(), std::move(session), filter.since});
  }
  SeenToolCalls seen;
  auto deliver = [&](const SessionJob& job, ParsedSession parsed) {
    for (const std::string& warning : parsed.warnings) std::fputs(warning.c_str(), stderr);
    if (!parsed.calls) {
      // A file left unread for its size is not damaged: the warning says which limit it passed.
      fmt::print(stderr, "warning: {} {}: {}\n", is_over_size_limit(parsed.calls.error()) ? "skipped" : "failed to parse",
                 job.session.path.string(), parsed.calls.error().message());
      return;
    }
    // An agent may record a call twice (a resumed session copies its history); another
    // agent's call with the same input and time is a call of its own.
    drop_seen_calls(seen, *parsed.calls, parsed.notes);
    sink(std::move(*parsed.calls), std::move(parsed.notes));
  };
  std::size_t workers = std::min(default_worker_count(), jobs.size());
  if (workers <= 1) {
    for (const SessionJob& job : jobs) deliver(job, parse_job(job, noter));
    return {};
  }
  OrderedParser parser(jobs, noter, workers);
  for (std::size_t i = 0; i < jobs.size(); ++i) deliver(jobs[i], parser.take(i));
  return {};
}

Result<void> visit_tool_calls(const ProviderList& providers, const SessionFilter& filter,
                              const SessionCallsSink& sink) {
  return visit_noted_tool_calls(providers, filter, {},
                                [&](std::vector<SessionToolCall>&& calls, std::vector<std::any>&&) {
                                  sink(std::move(calls));
                                });
}

Result<std::vector<SessionToolCall>> collect_tool_calls(const ProviderList& providers,
                                                        const SessionFilter& filter) {
  std::vector<SessionToolCall> all;
  auto visited = visit_tool_calls(providers, filter, [&](std::vector<SessionToolCall>&& calls) {
    std::move(calls.begin(), calls.end(), std::back_inserter(all));
  });
  if (!visited) return std::unexpected(std::move(visited.error()));
  return all;
}

}  // namespace vesk
