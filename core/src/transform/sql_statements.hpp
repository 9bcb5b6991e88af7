#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace vesk {

// The SQL grammar reads no GRANT, REVOKE, CREATE RULE, DO or transaction statement, and its
// error recovery after one swallows the CREATE statements that follow. The text the parser
// reads instead: each such statement, up to its ";", turned into spaces (line ends kept, so
// offsets and rows stay those of the source). Strings, quoted names, dollar-quoted bodies and
// comments are read past, never cut. Nothing when there is no such statement.
std::optional<std::string> blank_unread_sql_statements(std::string_view source);

}  // namespace vesk
