/*
 * Tracks, for one merged log entry, which words of its first message and which of its fields took
 * more than one value over the entry's repeats, and renders what they took. The constructor only
 * records positions: each word holding a digit by its word index, with its field name if it reads
 * name=value, and each field by its index. Values arrive only through add, which walks a repeat's
 * words in step with those positions and hashes each value into that word's ValueHashes. track
 * caps counting per word and per entry. varied, describe and describe_fields read these tallies,
 * so they give the full picture only after the last add.
 */
#include "cmd/log/log_variation.hpp"

#include <algorithm>
#include <functional>

#include <fmt/format.h>

#include "util/utf8.hpp"

namespace vesk {
namespace {

// ASCII white space only: the bytes of a multi-byte UTF-8 character never match, so a non-ASCII
// space stays inside its word.
bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

struct WordSpan {
  std::size_t start = 0;
  std::size_t size = 0;
};

// Calls `visit(index, span)` for each white-space separated word.
template <class Visit>
void for_each_word(std::string_view text, Visit visit) {
  // `index` counts words, not bytes, and is what tracked positions refer to; e.g. "a  bc" visits
  // (0, {0,1}) then (1, {3,2}). A visit returning false ends the walk.
  std::size_t index = 0;
  std::size_t at = 0;
  while (at < text.size()) {
    while (at < text.size() && is_ascii_space(text[at])) ++at;
    if (at == text.size()) return;
    std::size_t end = at;
    while (end < text.size() && !is_ascii_space(text[end])) ++end;
    if (!visit(index++, WordSpan{at, end - at})) return;
    at = end;
  }
}

// "host" of "host=10.0.0.1": a name of letters and "_", "-", "." before the first "=".
std::size_t field_name_size(std::string_view word) {
  const std::size_t equals = word.find('=');
  if (equals == 0 || equals == std::string_view::npos) return 0;
  for (char c : word.substr(0, equals)) {
    const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!letter && c != '_' && c != '-' && c != '.') return 0;
  }
  return equals;
}

std::string_view value_of(std::string_view word, const std::string& field) {
  return field.empty() ? word : word.substr(field.size() + 1);
}

std::string example(std::string_view value) {
  // The limit is in bytes; a longer value is cut by cut_on_char_boundary, so no UTF-8 character is
  // split, and is then marked with "…".
  if (value.size() <= LOG_EXAMPLE_VALUE_CHARS) return std::string(value);
  return std::string(cut_on_char_boundary(value, LOG_EXAMPLE_VALUE_CHARS)) + "…";
}

// Three headers: "over N distinct, e.g. " once counting stopped, "N distinct: " when every value
// fits, else "N distinct, e.g. ".
std::string description(const VariedWord& word) {
  std::string out = "<";
  if (word.over_counted) {
    out += fmt::format("over {} distinct, e.g. ", word.distinct);
  } else if (word.distinct <= LOG_EXAMPLE_VALUES) {
    out += fmt::format("{} distinct: ", word.distinct);
  } else {
    out += fmt::format("{} distinct, e.g. ", word.distinct);
  }
  // All kept values show only when the count is complete and at most LOG_EXAMPLE_VALUES; otherwise
  // at most LOG_EXAMPLE_VALUES - 1 show, e.g. 100 distinct gives "<100 distinct, e.g. 3, 4, 5>".
  const std::size_t shown = !word.over_counted && word.distinct <= LOG_EXAMPLE_VALUES
                                ? word.values.size()
                                : std::min(word.values.size(), LOG_EXAMPLE_VALUES - 1);
  for (std::size_t i = 0; i < shown; ++i) {
    if (i > 0) out += ", ";
    out += word.values[i];
  }
  out += '>';
  return out;
}

}  // namespace

std::string fields_text(const std::vector<LogField>& fields) {
  std::string out;
  for (const LogField& field : fields) {
    out += ' ';
    out += field.name;
    out += '=';
    out += field.value;
  }
  return out;
}

// Fields are followed by position, with their first names kept for describe_fields.
WordVariation::WordVariation(std::string_view first_message, const std::vector<LogField>& first_fields) {
  fields_.reserve(first_fields.size());
  for (std::size_t i = 0; i < first_fields.size(); ++i) fields_.push_back(Tracked{i, first_fields[i].name, {}, false, {}});
  // Only a word holding a digit can differ between repeats: the merge key keeps every other
  // character (up to case).
  for_each_word(first_message, [&](std::size_t index, WordSpan span) {
    std::string_view word = first_message.substr(span.start, span.size);
    // tracked_ is filled in word order, which add and describe rely on when they advance through
    // it in step with the words.
    if (std::ranges::any_of(word, is_digit)) {
      tracked_.push_back(Tracked{index, std::string(word.substr(0, field_name_size(word))), {}, false, {}});
    }
    return true;
  });
}

// The table size is always a power of two (8, then doubled), so the mask wraps the probe. The hash
// is multiplied by a fixed constant and its bits from 32 up pick the start slot; linear probing
// then returns the slot holding `hash` or the first free one. The table must not be empty.
std::size_t ValueHashes::slot_of(std::uint64_t hash) const {
  const std::size_t mask = slots_.size() - 1;
  std::size_t slot = static_cast<std::size_t>(hash * 0x9E3779B97F4A7C15ULL >> 32) & mask;
  while (slots_[slot] != 0 && slots_[slot] != hash) slot = (slot + 1) & mask;
  return slot;
}

bool ValueHashes::contains(std::uint64_t hash) const {
  // 0 marks a free slot, so a hash of 0 is answered from has_zero_. An empty table holds nothing.
  if (hash == 0) return has_zero_;
  return !slots_.empty() && slots_[slot_of(hash)] == hash;
}

void ValueHashes::insert(std::uint64_t hash) {
  // A repeat insert changes nothing, so size_ counts distinct hashes, the zero hash included.
  if (contains(hash)) return;
  ++size_;
  if (hash == 0) {
    has_zero_ = true;
    return;
  }
  // Kept at most half full, so that a probe ends soon.
  if (2 * size_ > slots_.size()) {
    std::vector<std::uint64_t> old = std::move(slots_);
    slots_.assign(std::max<std::size_t>(8, old.size() * 2), 0);
    for (std::uint64_t kept : old) {
      if (kept != 0) slots_[slot_of(kept)] = kept;
    }
  }
  slots_[slot_of(hash)] = hash;
}

void WordVariation::track(Tracked& tracked, std::string_view value) {
  // Once a word is over_counted its `distinct` is frozen, and later values are not hashed.
  if (tracked.over_counted) return;
  const std::uint64_t hash = std::hash<std::string_view>{}(value);
  // Values are told apart by their std::hash, so two texts with the same hash count as one.
  if (tracked.seen.contains(hash)) return;
  // A new value is counted only while the word has fewer than LOG_COUNTED_VALUES and the entry's
  // shared budget is not spent. Otherwise the word is marked over_counted, e.g. the 1001st
  // distinct value, or the first one after 8192 were counted across all the entry's words.
  if (tracked.seen.size() < LOG_COUNTED_VALUES && budget_ > 0) {
    tracked.seen.insert(hash);
    --budget_;
    // Only the first LOG_EXAMPLE_VALUES distinct values are kept as text, in the order seen.
    if (tracked.values.size() < LOG_EXAMPLE_VALUES) tracked.values.push_back(example(value));
  } else {
    tracked.over_counted = true;
  }
}

void WordVariation::add(std::string_view repeat, const std::vector<LogField>& repeat_fields) {
  // Fields are matched by position, up to the shorter of the two lists.
  for (std::size_t i = 0; i < fields_.size() && i < repeat_fields.size(); ++i) track(fields_[i], repeat_fields[i].value);
  if (tracked_.empty()) return;
  std::size_t next = 0;
  // `next` advances through tracked_ in step with the words: a word before the next tracked index
  // is skipped, and the walk stops after the last tracked word.
  for_each_word(repeat, [&](std::size_t index, WordSpan span) {
    if (index < tracked_[next].word) return true;
    Tracked& tracked = tracked_[next];
    track(tracked, value_of(repeat.substr(span.start, span.size), tracked.field));
    return ++next < tracked_.size();
  });
}

std::vector<VariedWord> WordVariation::varied() const {
  std::vector<VariedWord> out;
  // Message words come first, then fields, which is the order varied() promises.
  for (const auto* list : {&tracked_, &fields_}) {
    for (const Tracked& tracked : *list) {
      if (varies(tracked)) out.push_back(as_varied(tracked));
    }
  }
  return out;
}

std::string WordVariation::describe_fields(const std::vector<LogField>& first_fields) const {
  std::string out;
  for (std::size_t i = 0; i < first_fields.size(); ++i) {
    out += ' ';
    out += first_fields[i].name;
    out += '=';
    // A field that took one value, or has no tracked position, prints its first value unchanged.
    const bool varied = i < fields_.size() && varies(fields_[i]);
    out += varied ? description(as_varied(fields_[i])) : first_fields[i].value;
  }
  return out;
}

std::string WordVariation::describe(std::string_view first_message) const {
  std::string out;
  std::size_t copied = 0;
  std::size_t next = 0;
  // Text between varied words is copied as it stands. For a named word, only the part after "=" is
  // replaced, so "user_id=3" becomes "user_id=<100 distinct, e.g. 3, 4, 5>".
  for_each_word(first_message, [&](std::size_t index, WordSpan span) {
    while (next < tracked_.size() && tracked_[next].word < index) ++next;
    // No tracked words remain, so the walk stops and the tail is appended below as it stands.
    if (next == tracked_.size()) return false;
    const Tracked& tracked = tracked_[next];
    if (tracked.word != index || !varies(tracked)) return true;
    const std::size_t value_start = span.start + (tracked.field.empty() ? 0 : tracked.field.size() + 1);
    out.append(first_message.substr(copied, value_start - copied));
    out += description(as_varied(tracked));
    copied = span.start + span.size;
    return true;
  });
  // Appends whatever follows the last replaced word, or the whole message if no word was replaced.
  out.append(first_message.substr(copied));
  return out;
}

}  // namespace vesk
