#include "cmd/rewrite/suggest_output.hpp"

#include <nlohmann/json.hpp>

#include "util/json_members.hpp"

namespace vesk {

std::string suggest_output_json(std::string_view original,
                                const std::optional<SuggestedRewrite>& rewrite, bool compound) {
  nlohmann::ordered_json record;
  record["version"] = 1;
  record["match"] = rewrite.has_value();
  record["original"] = std::string(original);
  record["rewritten"] = rewrite ? rewrite->line : std::string();
  record["category"] = rewrite ? std::string(rewrite_category_name(rewrite->category)) : "";
  record["confidence"] = rewrite ? "exact" : "";
  record["compound"] = compound;
  record["vesk_hook_version"] = VESK_VERSION;
  // Arguments may hold bytes that are not UTF-8; they are written replaced, never thrown on.
  return json_compact(record);
}

}  // namespace vesk
