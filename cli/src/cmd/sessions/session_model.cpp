#include "cmd/sessions/session_model.hpp"

#include <array>
#include <cstring>

#include <fmt/format.h>

#include "util/sha256.hpp"

namespace vesk {

std::string tool_input_key_text(const ToolInput& input) {
  switch (input.kind) {
    case ToolInputKind::Read: return fmt::format("read:{}", input.text);
    case ToolInputKind::Bash: return fmt::format("bash:{}", input.text);
    case ToolInputKind::Write: return fmt::format("write:{}", input.text);
    case ToolInputKind::Glob: return fmt::format("glob:{}", input.text);
    case ToolInputKind::Grep: return fmt::format("grep:{}", input.text);
    case ToolInputKind::Edit: return fmt::format("edit:{}", input.text);
    case ToolInputKind::Other: break;
  }
  // nlohmann::json keeps object members sorted, so member order in the record never matters.
  std::string compact;
  try {
    compact = input.other_input.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  } catch (const nlohmann::json::exception&) {
    compact.clear();
  }
  return fmt::format("other:{}:{}", input.text, compact);
}

bool SeenToolCalls::insert(std::string_view key) {
  Sha256 hash;
  hash.update(key);
  std::array<std::uint8_t, 32> sum = hash.finish();
  std::uint64_t digest = 0;
  std::memcpy(&digest, sum.data(), sizeof digest);
  if (digest == 0) digest = 1;
  if (2 * (count_ + 1) > slots_.size()) grow();
  std::size_t mask = slots_.size() - 1;
  for (std::size_t at = digest & mask;; at = (at + 1) & mask) {
    if (slots_[at] == digest) return false;
    if (slots_[at] == 0) {
      slots_[at] = digest;
      ++count_;
      return true;
    }
  }
}

void SeenToolCalls::grow() {
  std::vector<std::uint64_t> old = std::move(slots_);
  slots_.assign(old.empty() ? 1024 : 2 * old.size(), 0);
  std::size_t mask = slots_.size() - 1;
  for (std::uint64_t digest : old) {
    if (digest == 0) continue;
    std::size_t at = digest & mask;
    while (slots_[at] != 0) at = (at + 1) & mask;
    slots_[at] = digest;
  }
}

bool is_first_tool_call(SeenToolCalls& seen, const SessionToolCall& call) {
  if (call.timestamp.empty()) return true;
  std::string input_text = tool_input_key_text(call.input);
  // The length prefixes keep the parts apart whatever bytes they hold. The agent is part of
  // the key: two agents running the same command at the same second made two calls. The
  // session is not: a resumed session copies its history, ids and times, into a new one.
  return seen.insert(fmt::format("{}:{}:{}{}:{}{}", static_cast<int>(call.agent), call.call_id.size(), call.call_id,
                                 input_text.size(), input_text, call.timestamp));
}

}  // namespace vesk
