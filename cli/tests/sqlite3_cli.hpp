#pragma once

#include <cstdio>
#include <string>

namespace vesk::testing {

// Output of the sqlite3 command-line tool: an independent reader of the store.
inline std::string sqlite3_cli(const std::string& db_path, const std::string& sql) {
  std::string command = "sqlite3 '" + db_path + "' \"" + sql + "\" 2>&1";
  std::string out;
  if (FILE* pipe = ::popen(command.c_str(), "r")) {
    char buffer[4096];
    while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
    ::pclose(pipe);
  }
  return out;
}

}  // namespace vesk::testing

namespace vesk::testing {

// The analytics store's rows as "type|command|tier" lines, once the writer has finished.
inline std::string sqlite3_row(const std::string& db_path) {
  std::string out = sqlite3_cli(
      db_path, "SELECT command_type, original_cmd, parse_tier FROM token_savings ORDER BY id");
  if (!out.empty() && out.back() == '\n') out.pop_back();
  return out;
}

}  // namespace vesk::testing
