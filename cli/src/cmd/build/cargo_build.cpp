// vesk build cargo and vesk build clippy: cargo's JSON message stream reduced to the outcome,
// every error as one line and the warnings counted by lint code.
#include <fmt/format.h>
#include <re2/re2.h>

#include <map>

#include "cmd/build/build_parsers.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::string_view DEGRADED_WARNING = "cargo build: structured parse failed, using regex";

// Most lines of standard error shown for a failure that no compiler message explains.
constexpr std::size_t CAUSE_LINES_LIMIT = 20;

std::string text_at(const nlohmann::json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_string() ? it->get<std::string>() : std::string();
}

std::optional<std::string> first_span_location(const nlohmann::json& message) {
  auto spans = message.find("spans");
  if (spans == message.end() || !spans->is_array() || spans->empty()) return std::nullopt;
  const nlohmann::json& span = spans->front();
  if (!span.is_object()) return "unknown:0";
  auto file = span.find("file_name");
  auto line = span.find("line_start");
  std::string_view file_name =
      file != span.end() && file->is_string() ? std::string_view(file->get_ref<const std::string&>()) : "unknown";
  std::uint64_t line_start = line != span.end() && line->is_number_unsigned() ? line->get<std::uint64_t>() : 0;
  return fmt::format("{}:{}", file_name, line_start);
}

std::string error_line(const std::string& code, const std::string& text,
                       const std::optional<std::string>& location) {
  if (!code.empty() && location) return fmt::format("error[{}]: {} in {}", code, text, *location);
  if (!code.empty()) return fmt::format("error[{}]: {}", code, text);
  if (location) return fmt::format("error: {} in {}", text, *location);
  return fmt::format("error: {}", text);
}

struct CargoMessages {
  std::vector<std::string> lines;
  std::uint64_t errors = 0;
  std::uint64_t warnings = 0;
  std::map<std::string, std::uint64_t> warning_codes;
  std::optional<bool> finished_success;  // present once build-finished was seen
};

void read_compiler_message(CargoMessages& messages, const nlohmann::json& message) {
  if (!message.is_object()) return;
  std::string level = text_at(message, "level");
  std::string code;
  if (auto code_object = message.find("code"); code_object != message.end() && code_object->is_object()) {
    code = text_at(*code_object, "code");
  }
  if (level == "error") {
    ++messages.errors;
    messages.lines.push_back(error_line(code, text_at(message, "message"), first_span_location(message)));
  } else if (level == "warning") {
    ++messages.warnings;
    if (!code.empty()) ++messages.warning_codes[code];
  }
}

CargoMessages read_messages(std::string_view stdout_text) {
  CargoMessages messages;
  for (std::string_view line : split_lines(stdout_text)) {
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

// A failure that no compiler message explains (a build script, a missing package, the
// linker behind cargo): cargo's own account on standard error, from its first "error" line.
std::vector<std::string> cargo_failure_cause(std::string_view stderr_text) {
  std::vector<std::string> cause;
  bool started = false;
  for (std::string_view line : split_lines(stderr_text)) {
    std::string_view trimmed = trim_white_space(line);
    started = started || trimmed.starts_with("error");
    if (!started || trimmed.empty()) continue;
    if (cause.size() == CAUSE_LINES_LIMIT) break;
    cause.emplace_back(trimmed);
  }
  return cause;
}

std::optional<ParseResult<BuildResult>> human_diagnostics(std::string_view stderr_text) {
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
  if (errors == 0 && warnings == 0) return std::nullopt;
  std::vector<std::string> lines;
  re2::StringPiece input(stderr_text);
  re2::StringPiece matched;
  while (RE2::FindAndConsume(&input, error_line_re, &matched)) lines.emplace_back(matched);
  return ParseResult<BuildResult>::degraded(build_build_result(errors == 0, warnings, errors, std::move(lines)),
                                            {std::string(DEGRADED_WARNING)});
}

std::string raw_text(std::string_view stdout_text, std::string_view stderr_text) {
  if (stderr_text.empty()) return std::string(stdout_text);
  if (stdout_text.empty()) return std::string(stderr_text);
  return fmt::format("{}\n{}", stdout_text, stderr_text);
}

}  // namespace

ParseResult<BuildResult> parse_cargo_build_output(const BuildOutput& output) {
  CargoMessages messages = read_messages(output.stdout_text);
  if (messages.finished_success) {
    bool success = *messages.finished_success;
    if (!success && messages.errors == 0) {
      for (std::string& line : cargo_failure_cause(output.stderr_text)) {
        if (line.starts_with("error")) ++messages.errors;
        messages.lines.push_back(std::move(line));
      }
    }
    for (const auto& [code, count] : messages.warning_codes) {
      messages.lines.push_back(fmt::format("{}: {} occurrence(s)", code, count));
    }
    return ParseResult<BuildResult>::full(
        build_build_result(success, messages.warnings, messages.errors, std::move(messages.lines)));
  }
  if (auto fallback = human_diagnostics(output.stderr_text)) return std::move(*fallback);
  return ParseResult<BuildResult>::passthrough(raw_text(output.stdout_text, output.stderr_text));
}

}  // namespace vesk
