#pragma once

// Whether the hook would have rewritten a shell command an agent ran, judged by the hook's
// own engine, with discover's stricter view of compound lines: a chain counts only when
// every part of it is rewritten or exempt.

#include <string>
#include <string_view>

#include "cmd/rewrite/rewrite_engine.hpp"

namespace vesk {

struct SessionCommandClass {
  RewriteKind kind = RewriteKind::NoMatch;
  std::string rewritten;  // the line the hook would run, for Rewritten
};

SessionCommandClass classify_session_command(std::string_view command);

// A command vesk ran itself ("vesk git status"): discover passes over it.
bool is_vesk_command(std::string_view command);

}  // namespace vesk
