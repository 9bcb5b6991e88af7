#include "cmd/log/log_summary.hpp"

#include <utf8proc.h>

#include <fmt/format.h>

#include <algorithm>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "cmd/log/log_parse.hpp"
#include "util/json_members.hpp"

namespace vesk {
namespace {

bool is_debug_level(const std::optional<std::string>& level) {
  return level && (*level == "DEBUG" || *level == "TRACE");
}

bool is_ascii_alnum(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool is_hex_digit(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); }

// A word that varies from one repeat to the next: a hex id (six or more hex digits, at least
// one of them a decimal digit) becomes "#"; in any other word each run of digits does.
void append_word_without_numbers(std::string& out, std::string_view word) {
  bool has_digit = std::ranges::any_of(word, [](char c) { return c >= '0' && c <= '9'; });
  if (word.size() >= 6 && has_digit && std::ranges::all_of(word, is_hex_digit)) {
    out += '#';
    return;
  }
  for (std::size_t i = 0; i < word.size(); ++i) {
    bool digit = word[i] >= '0' && word[i] <= '9';
    if (!digit) {
      out += word[i];
    } else if (i == 0 || !(word[i - 1] >= '0' && word[i - 1] <= '9')) {
      out += '#';
    }
  }
}

// An access log's status: the three digits right after the quoted request
// (`"GET /a HTTP/1.1" 503 19`). In a line without a level it is the only word of severity,
// so lines of other statuses stay apart.
bool is_status_word(std::string_view text, std::size_t at, std::size_t end) {
  if (end - at != 3 || text[at] < '1' || text[at] > '5') return false;
  if (!std::ranges::all_of(text.substr(at, 3), [](char c) { return c >= '0' && c <= '9'; })) return false;
  const bool after_request = at >= 2 && text[at - 1] == ' ' && text[at - 2] == '"';
  const bool word_ends = end == text.size() || text[end] == ' ';
  return after_request && word_ends;
}

// Written into one reused buffer: most lines of a long log repeat an earlier key. Messages
// that differ only by numbers, ids or times ("took 12ms", "req 9f8e7d6c", "12:30:01") share
// their key; a JSON line's fields count by their names, their values being what varies.
void write_dedup_key(const LogLine& line, std::string& key, std::string& lowered) {
  key.assign(line.level ? std::string_view(*line.level) : std::string_view("-"));
  key += '|';
  lowered.clear();
  append_lower_case(lowered, line.message);
  std::string_view text = lowered;
  std::size_t at = 0;
  while (at < text.size()) {
    if (!is_ascii_alnum(text[at])) {
      key += text[at++];
      continue;
    }
    std::size_t end = at;
    while (end < text.size() && is_ascii_alnum(text[end])) ++end;
    if (!line.level && is_status_word(text, at, end)) {
      key.append(text.substr(at, end - at));
    } else {
      append_word_without_numbers(key, text.substr(at, end - at));
    }
    at = end;
  }
  for (const LogField& field : line.fields) {
    key += '\x1f';
    key += field.name;
  }
}

LogEntry single_entry(LogLine&& line) {
  std::string message = std::move(line.message);
  message += fields_text(line.fields);
  return LogEntry{std::move(line.level), std::move(message), 1, {}};
}

std::uint64_t saturating_sub(std::uint64_t a, std::uint64_t b) { return a > b ? a - b : 0; }

// The lines after a message's first (its stack frames) keep their own indentation, under
// the entry's.
void append_indented(std::string& out, std::string_view message) {
  std::size_t start = 0;
  for (std::size_t newline = message.find('\n'); newline != std::string_view::npos;
       newline = message.find('\n', start)) {
    out.append(message.substr(start, newline + 1 - start));
    out += "  ";
    start = newline + 1;
  }
  out.append(message.substr(start));
}

std::string render(const LogSummary& s, std::uint64_t debug_lines_kept) {
  std::string out;
  if (s.debug_only) {
    out = fmt::format("LOG DEBUG: {} debug lines", debug_lines_kept);
  } else {
    out = fmt::format("LOG: {} lines → {} unique ({} duplicates removed)", s.total_lines,
                      s.unique_messages, s.deduplicated_count);
    if (s.debug_hidden > 0) {
      out += fmt::format(
          "\n[notice] {} DEBUG lines hidden. To see debug output: vesk log --keep-debug",
          s.debug_hidden);
    }
  }
  for (const LogEntry& entry : s.entries) {
    out += "\n  ";
    if (entry.level) out += fmt::format("[{}] ", *entry.level);
    append_indented(out, entry.message);
    if (entry.count > 1) out += fmt::format(" (×{})", entry.count);
  }
  if (s.stack_frames_elided > 0) out += fmt::format("\n(+{} stack frames elided)", s.stack_frames_elided);
  return out;
}

template <class Json>
Json entry_json(const LogEntry& entry) {
  Json j = Json::object();
  if (entry.level) j["level"] = *entry.level;
  j["message"] = entry.message;
  j["count"] = entry.count;
  if (!entry.varied.empty()) {
    Json varied = Json::array();
    for (const VariedWord& word : entry.varied) {
      Json w = Json::object();
      if (!word.field.empty()) w["field"] = word.field;
      w["distinct"] = word.distinct;
      if (word.over_counted) w["distinct_over"] = true;
      w["values"] = word.values;
      varied.push_back(std::move(w));
    }
    j["varied"] = std::move(varied);
  }
  return j;
}

template <class Json>
Json summary_json(const LogSummary& s) {
  Json entries = Json::array();
  for (const LogEntry& entry : s.entries) entries.push_back(entry_json<Json>(entry));
  Json j = Json::object();
  j["total_lines"] = s.total_lines;
  j["unique_messages"] = s.unique_messages;
  j["debug_hidden"] = s.debug_hidden;
  j["deduplicated_count"] = s.deduplicated_count;
  j["entries"] = std::move(entries);
  j["debug_only"] = s.debug_only;
  j["stack_frames_elided"] = s.stack_frames_elided;
  j["rendered"] = s.rendered;
  return j;
}

// Input is valid UTF-8 and every cut is on a character boundary; replacing keeps a stray
// byte from ever turning into an exception.
template <class Json>
std::string dump(const Json& j) {
  return json_compact(j);
}

}  // namespace

std::string lower_case_key(std::string_view message) {
  std::string out;
  append_lower_case(out, message);
  return out;
}

void append_lower_case(std::string& out, std::string_view message) {
  out.reserve(out.size() + message.size());
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(message.data());
  auto left = static_cast<utf8proc_ssize_t>(message.size());
  while (left > 0) {
    if (*bytes < 0x80) {
      char c = static_cast<char>(*bytes);
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
      ++bytes;
      --left;
      continue;
    }
    utf8proc_int32_t code = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, left, &code);
    if (used <= 0) {
      out.push_back(static_cast<char>(*bytes));
      used = 1;
    } else if (code == 0x130) {
      out += "i\xCC\x87";  // the one unconditional lower-case mapping to two characters
    } else {
      utf8proc_uint8_t encoded[4];
      utf8proc_ssize_t length = utf8proc_encode_char(utf8proc_tolower(code), encoded);
      out.append(reinterpret_cast<const char*>(encoded), static_cast<std::size_t>(length));
    }
    bytes += used;
    left -= used;
  }
}

void LogTally::add(LogLine&& line) {
  ++message_lines_;
  const bool debug = is_debug_level(line.level);
  if (flags_.debug_only ? !debug : (debug && !flags_.keep_debug)) {
    if (!flags_.debug_only) ++debug_hidden_;
    return;
  }
  ++kept_lines_;
  if (flags_.no_dedup) {
    firsts_.push_back(std::move(line));
    return;
  }
  write_dedup_key(line, key_, lowered_);
  if (auto found = index_of_.find(key_); found != index_of_.end()) {
    const LogLine& first = firsts_[found->second];
    std::optional<WordVariation>& variation = variations_[found->second];
    if (!variation) {
      variation.emplace(first.message, first.fields);
      variation->add(first.message, first.fields);
    }
    variation->add(line.message, line.fields);
    ++counts_[found->second];
    return;
  }
  index_of_.emplace(key_, firsts_.size());
  firsts_.push_back(std::move(line));
  counts_.push_back(1);
  variations_.emplace_back();
}

LogSummary LogTally::finish(std::uint64_t total_lines, std::uint64_t stack_frames_elided) && {
  LogSummary s;
  s.total_lines = total_lines;
  s.debug_only = flags_.debug_only;
  s.stack_frames_elided = stack_frames_elided;
  s.debug_hidden = debug_hidden_;
  s.entries.reserve(firsts_.size());
  for (std::size_t i = 0; i < firsts_.size(); ++i) {
    if (i >= variations_.size() || !variations_[i]) {
      s.entries.push_back(single_entry(std::move(firsts_[i])));
      continue;
    }
    LogLine& first = firsts_[i];
    LogEntry entry{std::move(first.level), {}, counts_[i], variations_[i]->varied()};
    entry.message = entry.varied.empty() ? std::move(first.message) : variations_[i]->describe(first.message);
    entry.message += variations_[i]->describe_fields(first.fields);
    s.entries.push_back(std::move(entry));
  }
  s.unique_messages = s.entries.size();
  // Repeats are counted among the messages: a trace's frames are lines of the log, not repeats.
  s.deduplicated_count = saturating_sub(saturating_sub(message_lines_, s.unique_messages), s.debug_hidden);
  s.rendered = render(s, kept_lines_);
  return s;
}

std::string log_result_json(const ParseResult<LogSummary>& result) {
  using Ordered = nlohmann::ordered_json;
  using Sorted = nlohmann::json;
  if (const auto* full = std::get_if<ParseResult<LogSummary>::Full>(&result.value)) {
    return dump(summary_json<Ordered>(full->record));
  }
  if (const auto* degraded = std::get_if<ParseResult<LogSummary>::Degraded>(&result.value)) {
    Sorted j = Sorted::object();
    j["result"] = summary_json<Sorted>(degraded->record);
    j["tier"] = "degraded";
    j["warnings"] = degraded->warnings;
    return dump(j);
  }
  Ordered j = Ordered::object();
  j["raw"] = std::get<ParseResult<LogSummary>::Passthrough>(result.value).raw;
  j["tier"] = "passthrough";
  return dump(j);
}

}  // namespace vesk
