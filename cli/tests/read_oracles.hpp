#pragma once

// What a read through the built binary should leave behind, computed independently of the
// read: the statistics line from the tokenizer's own counts, and an isolated environment in
// which the read records its analytics row into a real store.

#include <fmt/format.h>

#include <cstdio>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "sqlite3_cli.hpp"
#include "run_vesk.hpp"
#include "tokens/token_stats.hpp"
#include "tokens/tokenizer.hpp"

namespace vesk::testing {

// "\n[vesk] A tokens → B tokens (P% reduction)<suffix>\n" for the summed counts.
inline std::string stats_line(std::uint64_t original, std::uint64_t output,
                              std::string_view suffix = "") {
  float raw = static_cast<float>(original);
  float compressed = static_cast<float>(output);
  float reduction = original == 0 ? 0.0f : (raw - compressed) / raw * 100.0f;
  return fmt::format("\n[vesk] {} tokens \u2192 {} tokens ({:.1f}% reduction){}\n",
                     format_thousands(original), format_thousands(output), reduction, suffix);
}

// The stored savings percentage as the tests read it back: printf('%.3f', savings_pct).
inline std::string percent_text(std::uint64_t original, std::uint64_t output) {
  if (original == 0) return "0.000";  // negative when the output grew
  float raw = static_cast<float>(original);
  return fmt::format("{:.3f}", (raw - static_cast<float>(output)) / raw * 100.0f);
}

inline std::string stats_line_of(std::string_view source, std::string_view output) {
  return stats_line(count_tokens(source), count_tokens(output));
}

// A working directory with its own HOME, cache directory and analytics store; analytics on.
class ReadSandbox {
 public:
  ReadSandbox() { std::filesystem::create_directories(dir_ / "work"); }

  std::filesystem::path work() const { return dir_ / "work"; }
  std::filesystem::path cache() const { return dir_ / "cache" / "vesk"; }
  std::string db() const { return (dir_ / "analytics.db").string(); }

  RunOptions env(std::vector<std::pair<std::string, std::string>> extra = {}) const {
    std::vector<std::pair<std::string, std::string>> env = {
        {"HOME", (dir_ / "home").string()},
        {"XDG_CACHE_HOME", (dir_ / "cache").string()},
        {"VESK_ANALYTICS_DB", db()},
        {"VESK_DISABLE_ANALYTICS", "0"}};
    env.insert(env.end(), extra.begin(), extra.end());
    return with_env(std::move(env), work().string());
  }

  RunResult read(const std::vector<std::string>& args,
                 std::vector<std::pair<std::string, std::string>> extra = {}) const {
    return run_vesk(args, env(std::move(extra)));
  }

  void write(const std::string& name, const std::string& text) const {
    std::filesystem::path path = work() / name;
    std::filesystem::create_directories(path.parent_path());
    write_file(path, text);
  }

  // The store's rows, one line each ("" when no store was created).
  std::string rows(const std::string& columns, const std::string& where = "1") const {
    if (!std::filesystem::exists(db())) return "";
    return sqlite3_cli(db(), "SELECT " + columns + " FROM token_savings WHERE " + where +
                                 " ORDER BY id");
  }

 private:
  TempDir dir_;
};

}  // namespace vesk::testing
