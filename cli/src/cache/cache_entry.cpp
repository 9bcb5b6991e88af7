/*
 * Converts cache entries to and from JSON text. serialize_cache_entry writes the fields in a fixed
 * order and leaves out unset optional ones. parse_cache_entry first tries the compact reader;
 * otherwise it streams the text through EntryReader, which fills one Slot per known key, by name
 * for an object root or by position for an array root. entry_from_slots then checks each slot's
 * kind, requires the first four and builds the CacheEntry.
 */
#include "cache/cache_entry.hpp"

#include <set>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "cache/compact_entry.hpp"
#include "util/utf8.hpp"

namespace vesk {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;
using entry_fields::kKeys;
using entry_fields::Slot;

// Collects the root container's values straight from the token stream, without building a
// document: entry contents can be large, and a repeated key must be seen, not overwritten.
class EntryReader : public nlohmann::json_sax<json> {
 public:
  // Values not kept as text or counts are recorded only by kind, so a wrongly typed field reaches
  // entry_from_slots as a type error rather than as a missing field.
  bool null() override { return put(Slot::Kind::Null); }
  bool boolean(bool) override { return put(Slot::Kind::Other); }
  bool number_integer(number_integer_t) override { return put(Slot::Kind::Other); }
  // Only non-negative integers arrive here; a negative one goes through number_integer as Other,
  // so read_count rejects it.
  bool number_unsigned(number_unsigned_t value) override {
    Slot* slot = target();
    if (slot != nullptr) {
      slot->kind = Slot::Kind::Unsigned;
      slot->number = value;
    }
    return true;
  }
  bool number_float(number_float_t, const string_t&) override { return put(Slot::Kind::Other); }
  bool string(string_t& value) override {
    Slot* slot = target();
    if (slot != nullptr) {
      slot->kind = Slot::Kind::String;
      slot->text = std::move(value);
    }
    return true;
  }
  bool binary(binary_t&) override { return put(Slot::Kind::Other); }
  bool start_object(std::size_t) override { return open(Root::Object); }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override { return open(Root::Array); }
  bool end_array() override { return close(); }
  // Only keys of the root object matter. Every one, known or not, enters seen_keys_, so repeating
  // even an unknown key fails; an unknown key clears current_, so its value is skipped.
  bool key(string_t& name) override {
    if (depth_ != 1) return true;
    if (!seen_keys_.insert(name).second) repeated_ = true;
    current_.reset();
    for (std::size_t i = 0; i < kKeys.size(); ++i) {
      if (kKeys[i] == name) current_ = i;
    }
    return true;
  }
  // Returning false stops sax_parse, which parse_cache_entry then reports as invalid JSON.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override {
    return false;
  }

  // The checks run in this order, so a text with both a repeated key and too many array items
  // reports the duplicate.
  Result<entry_fields::Slots> take() && {
    if (repeated_) return fail("duplicate field");
    if (root_ == Root::None) return fail("invalid type: expected a cache entry");
    if (too_long_) return fail("invalid length");
    return std::move(slots_);
  }

 private:
  enum class Root : std::uint8_t { None, Object, Array };

  // The slot the next value at depth 1 fills; null for values that are not kept.
  Slot* target() {
    // Nested values and a scalar root (seen at depth 0, leaving root_ None) are skipped. For an
    // array root, each value takes the next slot, and one past the last slot sets too_long_.
    if (depth_ != 1) return nullptr;
    if (root_ == Root::Object) return current_ ? &slots_[*current_] : nullptr;
    if (array_index_ >= slots_.size()) {
      too_long_ = true;
      return nullptr;
    }
    return &slots_[array_index_++];
  }

  bool put(Slot::Kind kind) {
    if (Slot* slot = target()) slot->kind = kind;
    return true;
  }

  bool open(Root kind) {
    if (depth_ == 0) root_ = kind;
    // A nested object or array at depth 1 marks its slot Other before the depth rises, so its
    // contents are ignored.
    if (depth_ == 1) put(Slot::Kind::Other);
    ++depth_;
    return true;
  }

  bool close() {
    --depth_;
    return true;
  }

  entry_fields::Slots slots_;
  std::set<std::string> seen_keys_;
  std::optional<std::size_t> current_;
  std::size_t array_index_ = 0;
  int depth_ = 0;
  Root root_ = Root::None;
  bool repeated_ = false;
  bool too_long_ = false;
};

// Matches the same debug names that serialize_cache_entry writes, so a written mode reads back as
// itself.
std::optional<Mode> mode_from_variant_name(std::string_view name) {
  for (Mode mode : kAllModes) {
    if (mode_debug_name(mode) == name) return mode;
  }
  return std::nullopt;
}

Result<std::string> read_string(Slot& slot, std::string_view key) {
  if (slot.kind != Slot::Kind::String) return fail(fmt::format("invalid type for field `{}`", key));
  return std::move(slot.text);
}

Result<std::uint64_t> read_count(Slot& slot, std::string_view key) {
  if (slot.kind != Slot::Kind::Unsigned) return fail(fmt::format("invalid type for field `{}`", key));
  return slot.number;
}

Result<Mode> read_mode(Slot& slot, std::string_view key) {
  auto name = read_string(slot, key);
  if (!name) return std::unexpected(std::move(name.error()));
  std::optional<Mode> mode = mode_from_variant_name(*name);
  if (!mode) return fail(fmt::format("unknown variant `{}`", *name));
  return *mode;
}

// Fills an optional field; null counts as absent.
template <class T, class Reader>
Result<void> read_optional(Slot& slot, std::string_view key, std::optional<T>& out,
                           Reader reader) {
  if (slot.kind == Slot::Kind::Absent || slot.kind == Slot::Kind::Null) return {};
  auto read = reader(slot, key);
  if (!read) return std::unexpected(std::move(read.error()));
  out = std::move(*read);
  return {};
}

Result<CacheEntry> entry_from_slots(entry_fields::Slots& slots) {
  // The first four keys are required; a null one counts as present but fails its type check below.
  for (std::size_t i = 0; i < 4; ++i) {
    if (slots[i].kind == Slot::Kind::Absent) return fail(fmt::format("missing field `{}`", kKeys[i]));
  }
  CacheEntry entry;
  auto path = read_string(slots[0], kKeys[0]);
  if (!path) return std::unexpected(std::move(path.error()));
  auto mtime = read_count(slots[1], kKeys[1]);
  if (!mtime) return std::unexpected(std::move(mtime.error()));
  auto mode = read_mode(slots[2], kKeys[2]);
  if (!mode) return std::unexpected(std::move(mode.error()));
  auto content = read_string(slots[3], kKeys[3]);
  if (!content) return std::unexpected(std::move(content.error()));
  entry.path = std::move(*path);
  entry.mtime_secs = *mtime;
  entry.mode = *mode;
  entry.content = std::move(*content);
  // The braced list evaluates every read before the loop runs, so all optional slots are converted
  // and the first failure in key order is the one reported.
  for (auto read : {read_optional(slots[4], kKeys[4], entry.original_tokens, read_count),
                    read_optional(slots[5], kKeys[5], entry.transformed_tokens, read_count),
                    read_optional(slots[6], kKeys[6], entry.effective_mode, read_mode),
                    read_optional(slots[7], kKeys[7], entry.parse_tier, read_string),
                    read_optional(slots[8], kKeys[8], entry.notice, read_string)}) {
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
  if (entry.notice) out["notice"] = *entry.notice;
  // The replace handler substitutes U+FFFD for invalid UTF-8 in any string instead of throwing, so
  // serializing arbitrary content does not fail.
  return out.dump(-1, ' ', false, ordered_json::error_handler_t::replace);
}

Result<CacheEntry> parse_cache_entry(std::string_view text) {
  // The text is parsed as general JSON only when the compact reader yields nothing.
  if (auto slots = entry_fields::read_compact_entry(text)) return entry_from_slots(*slots);
  EntryReader reader;
  if (!json::sax_parse(text.begin(), text.end(), &reader)) return fail("invalid JSON");
  auto slots = std::move(reader).take();
  if (!slots) return std::unexpected(std::move(slots.error()));
  return entry_from_slots(*slots);
}

}  // namespace vesk
