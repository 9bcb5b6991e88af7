#include "cache/cache_entry.hpp"

#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "util/lossy_text.hpp"

namespace vesk {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

std::optional<Mode> mode_from_variant_name(std::string_view name) {
  for (Mode mode : kAllModes) {
    if (mode_debug_name(mode) == name) return mode;
  }
  return std::nullopt;
}

Result<std::string> read_string(const json& value, std::string_view key) {
  if (!value.is_string()) return fail(fmt::format("invalid type for field `{}`", key));
  return value.get<std::string>();
}

Result<std::uint64_t> read_count(const json& value, std::string_view key) {
  if (!value.is_number_unsigned()) return fail(fmt::format("invalid type for field `{}`", key));
  return value.get<std::uint64_t>();
}

Result<Mode> read_mode(const json& value, std::string_view key) {
  auto name = read_string(value, key);
  if (!name) return std::unexpected(std::move(name.error()));
  std::optional<Mode> mode = mode_from_variant_name(*name);
  if (!mode) return fail(fmt::format("unknown variant `{}`", *name));
  return *mode;
}

// Fills the optional fields; null counts as absent.
template <class T, class Reader>
Result<void> read_optional(const json* value, std::string_view key, std::optional<T>& out,
                           Reader reader) {
  if (value == nullptr || value->is_null()) return {};
  auto read = reader(*value, key);
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

constexpr std::array<std::string_view, 8> kKeys = {
    "path",           "mtime_secs",         "mode",           "content",
    "original_tokens", "transformed_tokens", "effective_mode", "parse_tier"};

Result<CacheEntry> entry_from_values(const std::array<const json*, 8>& values) {
  for (std::size_t i = 0; i < 4; ++i) {
    if (values[i] == nullptr) return fail(fmt::format("missing field `{}`", kKeys[i]));
  }
  CacheEntry entry;
  auto path = read_string(*values[0], kKeys[0]);
  if (!path) return std::unexpected(std::move(path.error()));
  auto mtime = read_count(*values[1], kKeys[1]);
  if (!mtime) return std::unexpected(std::move(mtime.error()));
  auto mode = read_mode(*values[2], kKeys[2]);
  if (!mode) return std::unexpected(std::move(mode.error()));
  auto content = read_string(*values[3], kKeys[3]);
  if (!content) return std::unexpected(std::move(content.error()));
  entry.path = std::move(*path);
  entry.mtime_secs = *mtime;
  entry.mode = *mode;
  entry.content = std::move(*content);
  for (auto read : {read_optional(values[4], kKeys[4], entry.original_tokens, read_count),
                    read_optional(values[5], kKeys[5], entry.transformed_tokens, read_count),
                    read_optional(values[6], kKeys[6], entry.effective_mode, read_mode),
                    read_optional(values[7], kKeys[7], entry.parse_tier, read_string)}) {
    if (!read) return std::unexpected(std::move(read.error()));
  }
  return entry;
}

}  // namespace

std::string serialize_cache_entry(const CacheEntry& entry) {
  ordered_json out;
  out["path"] = to_lossy_utf8(entry.path);
  out["mtime_secs"] = entry.mtime_secs;
  out["mode"] = mode_debug_name(entry.mode);
  out["content"] = entry.content;
  if (entry.original_tokens) out["original_tokens"] = *entry.original_tokens;
  if (entry.transformed_tokens) out["transformed_tokens"] = *entry.transformed_tokens;
  if (entry.effective_mode) out["effective_mode"] = mode_debug_name(*entry.effective_mode);
  if (entry.parse_tier) out["parse_tier"] = *entry.parse_tier;
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<CacheEntry> parse_cache_entry(std::string_view text) {
  // The parser keeps the last of two equal keys; count the root object's keys to refuse them.
  bool repeated = false;
  std::set<std::string> root_keys;
  json::parser_callback_t watch_keys = [&](int depth, json::parse_event_t event, json& parsed) {
    if (event == json::parse_event_t::key && depth == 1 &&
        !root_keys.insert(parsed.get<std::string>()).second) {
      repeated = true;
    }
    return true;
  };
  json document = json::parse(text, watch_keys, false);
  if (document.is_discarded()) return fail("invalid JSON");
  if (repeated) return fail("duplicate field");

  std::array<const json*, 8> values{};
  if (document.is_object()) {
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      auto found = document.find(std::string(kKeys[i]));
      if (found != document.end()) values[i] = &*found;
    }
  } else if (document.is_array()) {
    if (document.size() > kKeys.size()) return fail("invalid length");
    for (std::size_t i = 0; i < document.size(); ++i) values[i] = &document[i];
  } else {
    return fail("invalid type: expected a cache entry");
  }
  return entry_from_values(values);
}

}  // namespace vesk
