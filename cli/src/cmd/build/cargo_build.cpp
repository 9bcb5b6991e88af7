// vesk build cargo and vesk build clippy: cargo's JSON message stream reduced to the outcome
// and every error and warning as "file:line:col code message", errors with their explanation.
#include <fmt/format.h>
#include <re2/re2.h>

#include <algorithm>
#include <set>

#include "cmd/build/build_parsers.hpp"
#include "cmd/test/cargo_plain.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"
#include "util/text_lines.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEGRADED_WARNING = "cargo build: structured parse failed, using regex";

// Most lines of standard error shown for a failure that no compiler message explains.
constexpr std::size_t CAUSE_LINES_LIMIT = 20;
// Most diagnostics listed; the rest are counted.
constexpr std::size_t MESSAGES_SHOWN = 50;
// Most label, help and note lines kept under one error, and the longest replacement quoted.
constexpr std::size_t EXPLANATION_LINES_LIMIT = 4;
constexpr std::size_t SUGGESTION_BYTES_LIMIT = 80;

std::string text_at(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

// The primary span (else the first): where the diagnostic points.
const nlohmann::json* primary_span(const nlohmann::json& message) {
  auto spans = message.find("spans");
  if (spans == message.end() || !spans->is_array() || spans->empty()) return nullptr;
  for (const nlohmann::json& span : *spans) {
    if (!span.is_object()) continue;
    auto primary = span.find("is_primary");
    if (primary != span.end() && primary->is_boolean() && primary->get<bool>()) return &span;
  }
  return spans->front().is_object() ? &spans->front() : nullptr;
}

std::uint64_t count_at(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_number_unsigned() ? it->get<std::uint64_t>() : 0;
}

// "file:line:col code message"; without a code the level stands in its place.
std::string diagnostic_line(const nlohmann::json& message, const std::string& level, const std::string& code) {
  std::string head = code.empty() ? level : code;
  std::string text = text_at(message, "message");
  const nlohmann::json* span = primary_span(message);
  if (span == nullptr) return fmt::format("{} {}", head, text);
  std::string file = text_at(*span, "file_name");
  return fmt::format("{}:{}:{} {} {}", file.empty() ? "unknown" : file, count_at(*span, "line_start"),
                     count_at(*span, "column_start"), head, text);
}

// A note that says only which lint is on, or where to read more: nothing to act on.
bool is_boilerplate_note(std::string_view text) {
  return text.starts_with("`#[warn(") || text.starts_with("`#[deny(") || text.starts_with("for further information visit") ||
         text.starts_with("`-D ") || text.starts_with("`-W ");
}

// An error's own words on what to do: the primary span's label ("expected `u16`, found `u32`")
// and the help and note lines beneath it, a single suggested replacement quoted after its help.
std::vector<std::string> error_explanation(const nlohmann::json& message) {
  std::vector<std::string> lines;
  if (const nlohmann::json* span = primary_span(message)) {
    std::string label = text_at(*span, "label");
    if (!label.empty()) lines.push_back(std::move(label));
  }
  auto children = message.find("children");
  if (children == message.end() || !children->is_array()) return lines;
  for (const nlohmann::json& child : *children) {
    if (!child.is_object() || lines.size() == EXPLANATION_LINES_LIMIT) break;
    std::string level = text_at(child, "level");
    std::string text = text_at(child, "message");
    if ((level != "help" && level != "note") || text.empty() || is_boilerplate_note(text)) continue;
    std::string line = fmt::format("{}: {}", level, text);
    auto spans = child.find("spans");
    if (spans != child.end() && spans->is_array() && spans->size() == 1 && spans->front().is_object()) {
      std::string replacement = text_at(spans->front(), "suggested_replacement");
      if (!replacement.empty() && replacement.size() <= SUGGESTION_BYTES_LIMIT &&
          replacement.find('\n') == std::string::npos) {
        line += fmt::format(": `{}`", replacement);
      }
    }
    lines.push_back(std::move(line));
  }
  return lines;
}

struct CargoMessages {
  std::vector<std::string> error_lines;
  std::vector<std::string> warning_lines;
  std::set<std::string> seen;  // cargo reports a diagnostic once per target that compiles the file
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::optional<bool> finished_success;  // present once build-finished was seen
};

void read_compiler_message(CargoMessages& messages, const nlohmann::json& message) {
  if (!message.is_object()) return;
  std::string level = text_at(message, "level");
  if (level != "error" && level != "warning") return;
  std::string code;
  if (auto code_object = message.find("code"); code_object != message.end() && code_object->is_object()) {
    code = text_at(*code_object, "code");
  }
  std::string line = diagnostic_line(message, level, code);
  if (level == "error") {
    for (const std::string& explanation : error_explanation(message)) line += "\n    " + explanation;
  }
  if (!messages.seen.insert(line).second) return;
  if (level == "error") {
    ++messages.errors;
    messages.error_lines.push_back(std::move(line));
  } else {
    ++messages.warnings;
    messages.warning_lines.push_back(std::move(line));
  }
}

// Errors first, then warnings, in the order cargo gave them; past MESSAGES_SHOWN a count.
std::vector<std::string> listed_messages(CargoMessages& messages) {
  std::vector<std::string> lines = std::move(messages.error_lines);
  for (std::string& line : messages.warning_lines) lines.push_back(std::move(line));
  if (lines.size() > MESSAGES_SHOWN) {
    std::size_t rest = lines.size() - MESSAGES_SHOWN;
    lines.resize(MESSAGES_SHOWN);
    lines.push_back(fmt::format("... +{} more", rest));
  }
  return lines;
}

CargoMessages read_messages(std::string_view stdout_text) {
  CargoMessages messages;
  for (std::string_view line : each_line(stdout_text)) {
    std::string_view trimmed = trim_white_space(line);
    if (!trimmed.starts_with('{')) continue;
    auto value = parse_bounded_json(trimmed);
    if (!value || !value->is_object()) continue;
    auto reason = value->find("reason");
    if (reason == value->end() || !reason->is_string()) continue;
    if (*reason == "build-finished") {
      auto success = value->find("success");
      messages.finished_success = success != value->end() && success->is_boolean() && success->get<bool>();
    } else if (*reason == "compiler-message") {
      if (auto message = value->find("message"); message != value->end()) {
        read_compiler_message(messages, *message);
      }
    }
  }
  return messages;
}

// cargo's human diagnostics read as the JSON messages are: a block per "error[E0308]: message"
// or "warning: message" header with its " --> file:line:col" line, the primary label under the
// carets and the help and note lines. A header without a location ("error: could not compile",
// "warning: `x` (lib) generated 3 warnings") is cargo's account, not a diagnostic.
class HumanMessageReader {
 public:
  void line(std::string_view line) {
    static const RE2 header(R"(^(error|warning)(?:\[([^\]]+)\])?: (.+)$)");
    static const RE2 arrow(R"(^\s*--> (.+:\d+:\d+)$)");
    // A secondary label's "----" may stand left of the carets on their line.
    static const RE2 caret_label(R"(^\s*\d*\s*\|[\s|\-]*\^+\s+([^\s\-|^].*)$)");
    static const RE2 child(R"(^\s*(?:= )?(help|note): (.+)$)");
    static const RE2 lint_name(R"(#\[(?:warn|deny)\(([^)]+)\)\])");
    std::string level, code, text;
    if (RE2::FullMatch(line, header, &level, &code, &text)) {
      flush();
      pending_ = Pending{std::move(level), std::move(code), std::move(text)};
      return;
    }
    if (!pending_) return;
    std::string found;
    if (pending_->location.empty() && RE2::FullMatch(line, arrow, &found)) {
      pending_->location = std::move(found);
    } else if (!pending_->label_seen && pending_->explanation.empty() &&
               RE2::FullMatch(line, caret_label, &found)) {
      pending_->label_seen = true;
      pending_->explanation.push_back(std::move(found));
    } else if (std::string child_level; RE2::FullMatch(line, child, &child_level, &found)) {
      std::string name;
      if (pending_->code.empty() && RE2::PartialMatch(found, lint_name, &name)) pending_->code = name;
      if (!is_boilerplate_note(found) && pending_->explanation.size() < EXPLANATION_LINES_LIMIT) {
        pending_->explanation.push_back(fmt::format("{}: {}", child_level, found));
      }
    }
  }

  CargoMessages finish() {
    flush();
    return std::move(messages_);
  }

 private:
  struct Pending {
    std::string level;
    std::string code;
    std::string text;
    std::string location{};
    std::vector<std::string> explanation{};
    bool label_seen = false;
  };

  void flush() {
    if (!pending_ || pending_->location.empty()) {
      pending_.reset();
      return;
    }
    bool error = pending_->level == "error";
    std::string line = fmt::format("{} {} {}", pending_->location,
                                   pending_->code.empty() ? pending_->level : pending_->code, pending_->text);
    if (error) {
      for (const std::string& explanation : pending_->explanation) line += "\n    " + explanation;
    }
    pending_.reset();
    if (!messages_.seen.insert(line).second) return;
    ++(error ? messages_.errors : messages_.warnings);
    (error ? messages_.error_lines : messages_.warning_lines).push_back(std::move(line));
  }

  std::optional<Pending> pending_;
  CargoMessages messages_;
};

CargoMessages read_human_messages(std::string_view text) {
  HumanMessageReader reader;
  for (std::string_view line : each_line(text)) reader.line(trim_end_white_space(line));
  return reader.finish();
}

// A failure that no compiler message explains (a build script, a missing package, the
// linker behind cargo): cargo's own account on standard error, from its first "error" line.
// Past the cap, its first line and its end are kept: a build script or a linker says what went
// wrong last, after what it was doing.
std::vector<std::string> cargo_failure_cause(std::string_view stderr_text) {
  std::vector<std::string_view> cause;
  bool started = false;
  for (std::string_view line : split_lines(stderr_text)) {
    std::string_view trimmed = trim_white_space(line);
    started = started || trimmed.starts_with("error");
    if (!started || trimmed.empty()) continue;
    cause.push_back(trimmed);
  }
  std::vector<std::string> kept;
  if (cause.size() <= CAUSE_LINES_LIMIT) {
    kept.assign(cause.begin(), cause.end());
    return kept;
  }
  std::size_t tail = CAUSE_LINES_LIMIT - 2;
  kept.emplace_back(cause.front());
  kept.push_back(fmt::format("... {} lines left out", cause.size() - 1 - tail));
  kept.insert(kept.end(), cause.end() - static_cast<std::ptrdiff_t>(tail), cause.end());
  return kept;
}

// cargo's human diagnostics on standard error. A run that failed without a coded compiler error
// (a dependency that cannot be fetched, a manifest cargo refuses) is explained by cargo's own
// lines from its first "error"; a warning line beside them never makes the run a success.
std::optional<ParseResult<BuildResult>> human_diagnostics(std::string_view stderr_text, bool exited_clean) {
  static const RE2 error_code(R"(error\[E\d+\])");
  static const RE2 warning_line(R"((?m)^warning:)");
  static const RE2 error_line_re(R"((error\[E\d+\]:.+))");
  if (trim_white_space(stderr_text).empty()) return std::nullopt;
  auto count = [](std::string_view text, const RE2& re) {
    re2::StringPiece input(text);
    std::uint64_t n = 0;
    while (RE2::FindAndConsume(&input, re)) ++n;
    return n;
  };
  std::uint64_t errors = count(stderr_text, error_code);
  std::uint64_t warnings = count(stderr_text, warning_line);
  std::vector<std::string> lines;
  re2::StringPiece input(stderr_text);
  re2::StringPiece matched;
  while (RE2::FindAndConsume(&input, error_line_re, &matched)) lines.emplace_back(matched);
  if (!exited_clean && lines.empty()) {
    lines = cargo_failure_cause(stderr_text);
    errors = static_cast<std::uint64_t>(
        std::ranges::count_if(lines, [](const std::string& line) { return line.starts_with("error"); }));
    // Nothing cargo-shaped to summarise: the tool's own text is shown.
    if (lines.empty()) return std::nullopt;
  }
  if (errors == 0 && warnings == 0 && lines.empty()) return std::nullopt;
  bool success = exited_clean && errors == 0;
  return ParseResult<BuildResult>::degraded(build_build_result(success, warnings, errors, std::move(lines)),
                                            {std::string(DEGRADED_WARNING)});
}

// cargo's closing line: "    Finished `dev` profile [unoptimized + debuginfo] target(s) in 0.44s".
bool says_finished(std::string_view text) {
  static const RE2 finished(R"(^\s*Finished .*target\(s\) in )");
  for (std::string_view line : split_lines(text)) {
    if (RE2::PartialMatch(line, finished)) return true;
  }
  return false;
}

std::string raw_text(std::string_view stdout_text, std::string_view stderr_text) {
  if (stderr_text.empty()) return std::string(stdout_text);
  if (stdout_text.empty()) return std::string(stderr_text);
  return fmt::format("{}\n{}", stdout_text, stderr_text);
}

}  // namespace

ParseResult<BuildResult> parse_cargo_build_output(const BuildOutput& output) {
  CargoMessages messages = read_messages(output.stdout_text);
  // A piped report is one text, cargo's human lines among the JSON ones if any.
  std::string_view human = output.piped ? output.stdout_text : output.stderr_text;
  // A status other than 0 (or none, after a signal) is a failure whatever the messages said.
  bool exited_clean = output.piped ? !cargo_text_reports_error(human) : output.exit_code == 0;
  if (messages.finished_success) {
    bool success = *messages.finished_success && exited_clean;
    if (!success && messages.errors == 0) {
      for (std::string& line : cargo_failure_cause(human)) {
        if (line.starts_with("error")) ++messages.errors;
        messages.error_lines.push_back(std::move(line));
      }
    }
    if (!success && messages.error_lines.empty()) {
      return ParseResult<BuildResult>::passthrough(raw_text(output.stdout_text, output.stderr_text));
    }
    std::uint64_t warnings = messages.warnings;
    std::uint64_t errors = messages.errors;
    return ParseResult<BuildResult>::full(
        build_build_result(success, warnings, errors, listed_messages(messages)));
  }
  CargoMessages located = read_human_messages(human);
  if (located.errors + located.warnings != 0) {
    bool success = exited_clean && located.errors == 0;
    std::uint64_t warnings = located.warnings;
    std::uint64_t errors = located.errors;
    return ParseResult<BuildResult>::full(build_build_result(success, warnings, errors, listed_messages(located)));
  }
  if (auto fallback = human_diagnostics(human, exited_clean)) return std::move(*fallback);
  // A build with nothing to say (cargo's text without --message-format=json, piped or run) is
  // clean by cargo's own "Finished" line.
  if (exited_clean && says_finished(human)) {
    return ParseResult<BuildResult>::full(build_build_result(true, 0, 0, {}));
  }
  return ParseResult<BuildResult>::passthrough(raw_text(output.stdout_text, output.stderr_text));
}

}  // namespace vesk
