#include "cmd/log/log_parse.hpp"

#include <re2/re2.h>

#include <array>
#include <algorithm>
#include <deque>
#include <optional>

#include <fmt/format.h>

#include "util/bounded_json.hpp"
#include "util/text_lines.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// The lines of a log are read once each, tens of millions of them: the timestamp and the
// level are read by hand, not by a regular expression with captures.

bool is_digit(char c) { return c >= '0' && c <= '9'; }

bool is_regex_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// The length of a leading timestamp and the blanks after it, 0 without one:
// "[2024-05-01T10:00:00.123Z] ", "2024-05-01 10:00:00,5+02:00 ".
std::size_t timestamp_length(std::string_view t) {
  // "YYYY-MM-DD hh:mm:ss" (or with a 'T') stands at fixed places, tested in one run.
  constexpr std::size_t DATE_AND_TIME = 19;
  std::size_t i = t.starts_with('[') ? 1 : 0;
  if (t.size() < i + DATE_AND_TIME) return 0;
  const char* p = t.data() + i;
  const bool fits = is_digit(p[0]) && is_digit(p[1]) && is_digit(p[2]) && is_digit(p[3]) && p[4] == '-' &&
                    is_digit(p[5]) && is_digit(p[6]) && p[7] == '-' && is_digit(p[8]) && is_digit(p[9]) &&
                    (p[10] == 'T' || p[10] == ' ') && is_digit(p[11]) && is_digit(p[12]) && p[13] == ':' &&
                    is_digit(p[14]) && is_digit(p[15]) && p[16] == ':' && is_digit(p[17]) && is_digit(p[18]);
  if (!fits) return 0;
  i += DATE_AND_TIME;
  auto two_digits = [&t](std::size_t at) { return at + 1 < t.size() && is_digit(t[at]) && is_digit(t[at + 1]); };
  if (i + 1 < t.size() && (t[i] == '.' || t[i] == ',') && is_digit(t[i + 1])) {
    i += 2;
    while (i < t.size() && is_digit(t[i])) ++i;
  }
  if (i < t.size() && t[i] == 'Z') {
    ++i;
  } else if (i < t.size() && (t[i] == '+' || t[i] == '-') && two_digits(i + 1)) {
    // "+02:00" or "+0200"; a zone cut short is not one.
    std::size_t minutes = i + 3;
    if (minutes < t.size() && t[minutes] == ':') ++minutes;
    if (two_digits(minutes)) i = minutes + 2;
  }
  if (i < t.size() && t[i] == ']') ++i;
  while (i < t.size() && is_regex_space(t[i])) ++i;
  return i;
}

constexpr std::array<std::string_view, 8> LEVEL_WORDS = {"ERROR", "FATAL", "CRITICAL", "WARN",
                                                         "WARNING", "INFO", "DEBUG", "TRACE"};

bool starts_with_word_ignoring_case(std::string_view text, std::string_view upper) {
  if (text.size() < upper.size()) return false;
  for (std::size_t i = 0; i < upper.size(); ++i) {
    char c = text[i];
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    if (c != upper[i]) return false;
  }
  return true;
}

// A level word at the start of `text`: "[ERROR] message" (blanks after the bracket optional) or
// "ERROR message", "error: message" (at least one blank after the word or its colon). The level
// as written and the message after it.
struct LevelWord {
  std::string_view level;
  std::string_view message;
};
std::optional<LevelWord> leading_level(std::string_view text) {
  const bool bracket = text.starts_with('[');
  std::string_view rest = bracket ? text.substr(1) : text;
  for (std::string_view word : LEVEL_WORDS) {
    if (!starts_with_word_ignoring_case(rest, word)) continue;
    std::size_t i = word.size();
    if (bracket) {
      if (i >= rest.size() || rest[i] != ']') continue;
      ++i;
    } else {
      if (i < rest.size() && rest[i] == ':') ++i;
      if (i >= rest.size() || !is_regex_space(rest[i])) continue;
    }
    while (i < rest.size() && is_regex_space(rest[i])) ++i;
    return LevelWord{rest.substr(0, word.size()), rest.substr(i)};
  }
  return std::nullopt;
}

const RE2& log_stack_frame_re() {
  // Java's "... 12 more" closes a cause's frames: a frame line too.
  static const RE2 re(R"((?:^\s+at\s+|^\s+File\s+"|^\s+\.\.\. \d+ more\s*$))");
  return re;
}

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

std::string upper_case(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// The first `chars` characters of a UTF-8 text.
std::string_view first_chars(std::string_view text, std::size_t chars) {
  std::size_t end = 0;
  for (std::size_t seen = 0; end < text.size() && seen < chars; ++seen) {
    ++end;
    while (end < text.size() && !is_char_boundary(text, end)) ++end;
  }
  return text.substr(0, end);
}

// ---- JSON lines ----

std::string lower_ascii(std::string_view text) {
  std::string lowered(text);
  for (char& c : lowered) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lowered;
}

// Members that say what went wrong: part of the message, so that different errors stay
// different entries.
bool is_error_field(std::string_view key) {
  static constexpr std::array<std::string_view, 11> NAMED = {
      "err",   "error", "exception", "exc_info", "stack", "stacktrace",
      "stack_trace", "trace", "cause", "reason", "code"};
  const std::string lowered = lower_ascii(key);
  return std::ranges::find(NAMED, std::string_view(lowered)) != NAMED.end() ||
         (lowered.ends_with("error") && !lowered.ends_with("_id"));
}

// The time of a line changes on every line; it goes, as a plain line's timestamp does,
// unless timestamps are kept.
bool is_time_field(std::string_view key) {
  static constexpr std::array<std::string_view, 8> NAMED = {
      "time", "timestamp", "ts", "@timestamp", "datetime", "asctime", "date", "logged_at"};
  const std::string lowered = lower_ascii(key);
  return std::ranges::find(NAMED, std::string_view(lowered)) != NAMED.end();
}

constexpr std::array<std::string_view, 4> LEVEL_KEYS = {"level", "severity", "lvl", "log_level"};
constexpr std::array<std::string_view, 4> MESSAGE_KEYS = {"msg", "message", "text", "body"};

// Every key a level or a message is looked for under: shown as neither twice nor as a field.
bool is_level_or_message_key(std::string_view key) {
  return std::ranges::find(LEVEL_KEYS, key) != LEVEL_KEYS.end() ||
         std::ranges::find(MESSAGE_KEYS, key) != MESSAGE_KEYS.end();
}

constexpr std::size_t KEPT_FIELD_BYTES = 2048;

// A JSON string's control characters written back as the JSON escapes the log holds: a value
// stays on its entry's line ("\n" is no new line) and sends no escape sequence to a terminal.
std::string with_controls_escaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto byte = static_cast<unsigned char>(text[i]);
    const bool c1 = byte == 0xC2 && i + 1 < text.size() && static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                    static_cast<unsigned char>(text[i + 1]) <= 0x9F;
    if (c1) {
      out += fmt::format("\\u{:04x}", static_cast<unsigned char>(text[++i]));
    } else if (byte == '\n') {
      out += "\\n";
    } else if (byte == '\r') {
      out += "\\r";
    } else if (byte == '\t') {
      out += "\\t";
    } else if (byte < 0x20 || byte == 0x7F) {
      out += fmt::format("\\u{:04x}", byte);
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string member_text(const nlohmann::json& member) {
  std::string text = member.is_string()
                         ? with_controls_escaped(member.get_ref<const std::string&>())
                         : member.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  if (text.size() > KEPT_FIELD_BYTES) text = std::string(first_chars(text, KEPT_FIELD_BYTES)) + "[truncated]";
  return text;
}

// Every member but the level, the message and the time: errors join the message, the rest
// (host, service, pod, path, status, file, line, ids) are the line's fields. All of them
// together stay within the message limit.
void take_members(const nlohmann::json& value, bool keep_timestamps, std::string& message, std::vector<LogField>& fields) {
  if (!value.is_object()) return;
  std::size_t used = message.size();
  for (const auto& [key, member] : value.items()) {
    if (is_level_or_message_key(key) || member.is_null()) continue;
    if (!keep_timestamps && is_time_field(key)) continue;
    if (used >= LOG_MAX_MESSAGE_BYTES) {
      if (!message.ends_with(LOG_TRUNCATED_MARKER)) message += LOG_TRUNCATED_MARKER;
      return;
    }
    std::string text = member_text(member);
    used += key.size() + text.size() + 2;
    if (is_error_field(key)) {
      message += ' ';
      message += with_controls_escaped(key);
      message += '=';
      message += text;
    } else {
      fields.push_back(LogField{with_controls_escaped(key), std::move(text)});
    }
  }
}

std::string kept_message(std::string_view text) {
  if (text.size() <= LOG_MAX_MESSAGE_BYTES) return std::string(text);
  return std::string(first_chars(text, LOG_MAX_MESSAGE_BYTES)) + std::string(LOG_TRUNCATED_MARKER);
}

const std::string* first_string_member(const nlohmann::json& value, const std::array<std::string_view, 4>& keys) {
  if (!value.is_object()) return nullptr;
  for (std::string_view key : keys) {
    auto found = value.find(key);
    if (found != value.end() && found->is_string()) return &found->get_ref<const std::string&>();
  }
  return nullptr;
}

LogLine json_value_line(std::string_view trimmed, const nlohmann::json* value, bool keep_timestamps);

LogLine json_log_line(std::string_view trimmed, bool keep_timestamps) {
  auto value = parse_bounded_json(trimmed);
  if (!value) return LogLine{std::nullopt, kept_message(trimmed), {}};
  return json_value_line(trimmed, &*value, keep_timestamps);
}

// A line of a plain log that is a JSON object: read as a JSON line is.
std::optional<LogLine> json_object_line(std::string_view trimmed, bool keep_timestamps) {
  if (!trimmed.starts_with('{') || !trimmed.ends_with('}')) return std::nullopt;
  auto value = parse_bounded_json(trimmed);
  if (!value || !value->is_object()) return std::nullopt;
  return json_value_line(trimmed, &*value, keep_timestamps);
}

LogLine json_value_line(std::string_view trimmed, const nlohmann::json* parsed, bool keep_timestamps) {
  const nlohmann::json& json_value = *parsed;
  const nlohmann::json* value = &json_value;
  LogLine line;
  auto level = first_string_member(*value, LEVEL_KEYS);
  if (level) {
    std::string_view kept = *level;
    if (kept.size() > LOG_MAX_LEVEL_BYTES) kept = first_chars(kept, LOG_MAX_LEVEL_BYTES);
    // Only ASCII letters change: level words hold nothing a wider mapping would touch.
    line.level = upper_case(with_controls_escaped(kept));
  }
  auto message = first_string_member(*value, MESSAGE_KEYS);
  if (!message) {
    line.message = kept_message(trimmed);
    return line;
  }
  // The kept members count toward the limit too: a line with thousands of ids is one message.
  std::string composed = kept_message(with_controls_escaped(*message));
  take_members(*value, keep_timestamps, composed, line.fields);
  line.message = std::move(composed);
  return line;
}

LogLine plain_log_line(std::string_view line, std::string_view text, bool keep_timestamps, bool& found_level);

// Each line read by its own form: a JSON object as a JSON line, any other (a banner, a plain
// line between them) as a plain one.
LogSummary parse_json_lines(std::string_view text, const LogFlags& flags) {
  LogTally tally(flags);
  std::uint64_t total = 0;
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) continue;
    ++total;
    if (auto entry = json_object_line(trimmed, flags.keep_timestamps)) {
      tally.add(std::move(*entry));
    } else if (trimmed.starts_with('{') || trimmed.starts_with('[')) {
      tally.add(json_log_line(trimmed, flags.keep_timestamps));
    } else {
      bool found_level = false;
      tally.add(plain_log_line(line, trimmed, flags.keep_timestamps, found_level));
    }
  }
  return std::move(tally).finish(total, 0);
}

// ---- plain text ----

constexpr std::size_t KEPT_FRAMES = 3;

struct PlainText {
  explicit PlainText(const LogFlags& flags) : tally(flags) {}

  LogTally tally;
  // The last line read stays out of the tally until the next one: its stack frames follow it.
  std::optional<LogLine> last;
  // Each frame as written, its indentation kept, cut at the message limit.
  std::deque<std::string> frames;  // at most KEPT_FRAMES + 1
  // Indentation of the last buffered frame when it is a Python one, whose source line
  // (and caret line) follow it indented deeper.
  std::optional<std::size_t> python_frame_indent;
  std::uint64_t stack_frames_elided = 0;
  std::uint64_t total = 0;
  bool found_level = false;
  bool innermost_first = false;  // the buffered trace is a Java or JavaScript one

  // The last frames of a trace go under the message they follow.
  void flush_stack_frames() {
    if (frames.empty() || !last) return;
    std::size_t n = frames.size();
    if (n > KEPT_FRAMES) stack_frames_elided += n - KEPT_FRAMES;
    std::string& message = last->message;
    for (std::size_t i = n > KEPT_FRAMES ? n - KEPT_FRAMES : 0; i < n; ++i) {
      message += '\n';
      message += frames[i];
    }
    frames.clear();
    python_frame_indent.reset();
  }

  void push(LogLine&& line) {
    if (last) tally.add(std::move(*last));
    last = std::move(line);
  }

  LogSummary finish() && {
    flush_stack_frames();
    if (last) tally.add(std::move(*last));
    last.reset();
    return std::move(tally).finish(total, stack_frames_elided);
  }

  void buffer_frame(std::string_view line, std::string_view trimmed) {
    if (trimmed.starts_with("...")) {  // Java's "... 12 more": frames the cause shares
      ++stack_frames_elided;
      return;
    }
    // Java and JavaScript print the innermost frame (the throw site) first, Python last.
    if (frames.empty()) innermost_first = trimmed.starts_with("at ");
    std::string_view written = trim_end_white_space(line);
    if (innermost_first) {
      if (frames.size() < KEPT_FRAMES) {
        frames.push_back(kept_message(written));
      } else {
        ++stack_frames_elided;
      }
      python_frame_indent.reset();
      return;
    }
    if (frames.size() > KEPT_FRAMES) {
      frames.pop_front();
      ++stack_frames_elided;
    }
    frames.push_back(kept_message(written));
    python_frame_indent.reset();
    if (trimmed.starts_with("File \"")) python_frame_indent = indentation(line);
  }

  // A Python frame's source line belongs to the frame, so that a trace keeps its last
  // frames whole instead of being cut at every source line.
  bool attach_to_python_frame(std::string_view line) {
    if (!python_frame_indent || frames.empty() || indentation(line) <= *python_frame_indent) {
      return false;
    }
    // A frame stays within the message limit however many lines claim to belong to it.
    if (frames.back().size() < LOG_MAX_MESSAGE_BYTES) {
      frames.back() += '\n';
      frames.back() += kept_message(trim_end_white_space(line));
    }
    return true;
  }

  static std::size_t indentation(std::string_view line) {
    return line.size() - trim_start_white_space(line).size();
  }
};

bool is_stack_frame(std::string_view line) {
  // Cheap test first: every frame starts with white space.
  if (line.empty() || !is_ascii_space(line.front())) return false;
  return RE2::PartialMatch(line, log_stack_frame_re());
}

// `line` as written, `text` the same trimmed. A line without a level that is indented (a
// continuation of the message before it) keeps its indentation.
LogLine plain_log_line(std::string_view line, std::string_view text, bool keep_timestamps, bool& found_level) {
  if (!keep_timestamps && !text.empty() && (text.front() == '[' || is_digit(text.front()))) {
    text.remove_prefix(timestamp_length(text));
  }
  if (auto level = leading_level(text)) {
    found_level = true;
    return LogLine{upper_case(level->level), kept_message(trim_white_space(level->message)), {}};
  }
  const bool indented = !line.empty() && (line.front() == ' ' || line.front() == '\t');
  return LogLine{std::nullopt, kept_message(indented ? trim_end_white_space(line) : text), {}};
}

std::optional<LogSummary> parse_plain_text(std::string_view text, const LogFlags& flags) {
  PlainText state(flags);
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.empty()) {
      state.flush_stack_frames();
      continue;
    }
    // Every line of the log counts, its stack frames and their source lines too.
    ++state.total;
    if (auto entry = json_object_line(trimmed, flags.keep_timestamps)) {
      state.flush_stack_frames();
      state.found_level = state.found_level || entry->level.has_value();
      state.push(std::move(*entry));
      continue;
    }
    if (is_stack_frame(line)) {
      state.buffer_frame(line, trimmed);
      continue;
    }
    if (state.attach_to_python_frame(line)) continue;
    state.flush_stack_frames();
    state.push(plain_log_line(line, trimmed, flags.keep_timestamps, state.found_level));
  }
  const bool found_level = state.found_level;
  LogSummary summary = std::move(state).finish();
  // A log without level words (an access log, a build's output) is condensed only where its
  // lines repeat a shape; otherwise it is passed through as it came.
  if (!found_level && summary.deduplicated_count == 0) return std::nullopt;
  return summary;
}

bool starts_with_json(std::string_view text) {
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.empty()) return parse_bounded_json(trimmed).has_value();
  }
  return false;
}

// `"level": "error"` or its kin anywhere in the line: one of the level keys, a colon between
// blanks, and one of the error words quoted, in any case.
bool names_error_level(std::string_view line) {
  static constexpr std::array<std::string_view, 4> KEYS = {"\"level\"", "\"severity\"", "\"lvl\"", "\"log_level\""};
  static constexpr std::array<std::string_view, 8> WORDS = {"ERROR", "ERR",   "FATAL", "CRITICAL",
                                                            "CRIT",  "PANIC", "EMERG", "ALERT"};
  // Every key is a quote and an 'l' or an 's': most quotes are let go at their next byte.
  for (std::size_t at = 0; at + 1 < line.size(); ++at) {
    if (line[at] != '"' || (line[at + 1] != 'l' && line[at + 1] != 's')) continue;
    const std::string_view from = line.substr(at);
    const auto key = std::ranges::find_if(KEYS, [from](std::string_view k) { return from.starts_with(k); });
    if (key == KEYS.end()) continue;
    std::size_t i = key->size();
    while (i < from.size() && is_regex_space(from[i])) ++i;
    if (i >= from.size() || from[i] != ':') continue;
    ++i;
    while (i < from.size() && is_regex_space(from[i])) ++i;
    if (i >= from.size() || from[i] != '"') continue;
    std::string_view value = from.substr(i + 1);
    const std::size_t close = value.find('"');
    if (close == std::string_view::npos) continue;
    value = value.substr(0, close);
    if (std::ranges::any_of(WORDS, [value](std::string_view word) {
          return value.size() == word.size() && starts_with_word_ignoring_case(value, word);
        })) {
      return true;
    }
  }
  return false;
}

}  // namespace

ParseResult<LogSummary> parse_log_text(std::string_view text, const LogFlags& flags) {
  if (starts_with_json(text)) return ParseResult<LogSummary>::full(parse_json_lines(text, flags));
  if (auto summary = parse_plain_text(text, flags)) {
    return ParseResult<LogSummary>::degraded(std::move(*summary), {std::string(LOG_REGEX_WARNING)});
  }
  return ParseResult<LogSummary>::passthrough(cut_long_lines(text));
}

bool is_error_line(std::string_view line) {
  line = trim_start_white_space(line.substr(0, 256));
  if (line.starts_with('{')) return names_error_level(line);
  // A plain line's level stands first, after its timestamp: "[ERROR] …", "error: …", "FATAL …".
  std::string_view rest = line.substr(timestamp_length(line));
  if (rest.starts_with('[')) rest.remove_prefix(1);
  for (std::string_view word : {std::string_view("ERROR"), std::string_view("FATAL"), std::string_view("CRITICAL")}) {
    if (!starts_with_word_ignoring_case(rest, word)) continue;
    if (rest.size() == word.size()) return true;
    const char next = rest[word.size()];
    const bool word_char = is_digit(next) || next == '_' || ((next | 0x20) >= 'a' && (next | 0x20) <= 'z');
    return !word_char;
  }
  return false;
}

std::string cut_long_lines(std::string_view text) {
  std::string out;
  out.reserve(std::min(text.size(), std::size_t{1} << 20));
  LineCursor cursor(text);
  std::string_view line;
  while (cursor.next(line)) {
    // The line's own end: "\r\n", "\n" or the end of the text, kept as it was.
    const std::size_t line_start = static_cast<std::size_t>(line.data() - text.data());
    const std::size_t newline = text.find('\n', line_start + line.size());
    const std::size_t end = newline == std::string_view::npos ? text.size() : newline + 1;
    if (line.size() <= LOG_MAX_MESSAGE_BYTES) {
      out.append(text.substr(line_start, end - line_start));
      continue;
    }
    out += first_chars(line, LOG_MAX_MESSAGE_BYTES);
    out += LOG_TRUNCATED_MARKER;
    out.append(text.substr(line_start + line.size(), end - line_start - line.size()));
  }
  return out;
}

}  // namespace vesk
