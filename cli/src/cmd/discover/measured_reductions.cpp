#include "cmd/discover/measured_reductions.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "analytics/queries.hpp"
#include "analytics/store.hpp"

namespace vesk {
namespace {

// The store records a run by its command type, the same word as the hook's kind; reads
// ("file") are no kind of the hook's, which never rewrites them.
std::optional<RewriteCategory> category_of(std::string_view command_type) {
  constexpr RewriteCategory ALL[] = {RewriteCategory::Test, RewriteCategory::Build, RewriteCategory::Git,
                                     RewriteCategory::Lint, RewriteCategory::Pkg,   RewriteCategory::Infra,
                                     RewriteCategory::FileOps};
  for (RewriteCategory category : ALL) {
    if (rewrite_category_name(category) == command_type) return category;
  }
  return std::nullopt;
}

}  // namespace

std::vector<KindReduction> measured_reductions() {
  std::vector<KindReduction> measured;
  auto path = analytics_db_path();
  std::error_code ec;
  // Discover reads; it does not create a store that nothing has written to yet.
  if (!path || !std::filesystem::is_regular_file(*path, ec)) return measured;
  auto db = open_analytics_db();
  Result<std::vector<MeasuredReduction>> rows =
      db ? query_measured_reductions(*db) : Result<std::vector<MeasuredReduction>>(std::unexpected(db.error()));
  if (!rows) {
    fmt::print(stderr, "warning: could not read vesk's measurements: {}\n", rows.error().message());
    return measured;
  }
  for (const MeasuredReduction& row : *rows) {
    std::optional<RewriteCategory> category = category_of(row.command_type);
    if (!category || row.raw_tokens == 0) continue;
    measured.push_back({*category, static_cast<double>(row.tokens_saved) / static_cast<double>(row.raw_tokens)});
  }
  return measured;
}

}  // namespace vesk
