#pragma once

// The rows of the TypeScript OpenCode database: 1.x keeps each tool call as a "part" row,
// 2.x each whole message as a "session_message" row whose content holds the calls.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cmd/sessions/session_model.hpp"

namespace vesk {

// The call of one 1.x part's data, when the part is a tool call.
std::optional<SessionToolCall> opencode_call_from_part(std::string_view data, std::string timestamp,
                                                       const std::string& session_id);

// The calls of one 2.x message's data.
std::vector<SessionToolCall> opencode_calls_from_message(std::string_view data, std::string timestamp,
                                                         const std::string& session_id);

}  // namespace vesk
