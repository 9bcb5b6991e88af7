/*
 * Rebuilds cargo's human-readable output from the JSON message stream that vesk asked for.
 * cargo_messages_as_text keeps each compiler message's rendered text once and copies non-JSON
 * lines unchanged. cargo_plain_text then appends one "generated N warnings" line per target
 * counted by warnings_per_target, followed by standard error with the added "--message-format"
 * removed from a usage line. cargo_text_reports_error scans rebuilt or piped text for cargo's
 * error lines.
 */
#include "cmd/test/cargo_plain.hpp"

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include <fmt/format.h>

#include "runner/tool_run.hpp"
#include "util/bounded_json.hpp"
#include "util/json_members.hpp"
#include "util/text_lines.hpp"

namespace vesk {

namespace {

// The message's "rendered" text; a message without one (a tool that leaves it out) in the
// human form's first two lines: "level[code]: message" and "  --> file:line:column".
std::string rendered_message(const nlohmann::json& message) {
  auto rendered = message.find("rendered");
  if (rendered != message.end() && rendered->is_string()) return rendered->get<std::string>();
  std::string level = json_text_or(message, "level", "");
  std::string text = json_text_or(message, "message", "");
  // With neither a level nor a message there is nothing to show; the empty result makes the caller
  // skip the message.
  if (level.empty() && text.empty()) return {};
  std::string code;
  if (const nlohmann::json* code_object = json_member(message, "code"); code_object != nullptr && code_object->is_object()) {
    code = json_text_or(*code_object, "code", "");
  }
  std::string line = code.empty() ? fmt::format("{}: {}\n", level, text) : fmt::format("{}[{}]: {}\n", level, code, text);
  const nlohmann::json* spans = json_member(message, "spans");
  // Only the first span gives the location, and a missing or malformed span leaves just the
  // headline.
  if (spans == nullptr || !spans->is_array() || spans->empty() || !spans->front().is_object()) return line;
  const nlohmann::json& span = spans->front();
  // A missing or non-unsigned number prints as 0.
  auto number = [&](const char* key) {
    const nlohmann::json* value = json_member(span, key);
    return value != nullptr && value->is_number_unsigned() ? value->get<std::uint64_t>() : 0;
  };
  return line + fmt::format("  --> {}:{}:{}\n", json_text_or(span, "file_name", "unknown"), number("line_start"),
                            number("column_start"));
}

}  // namespace

// Only lines that start exactly with {"reason": are parsed. A message whose rendered text was
// already emitted is skipped, so identical diagnostics appear once.
std::string cargo_messages_as_text(std::string_view stdout_text) {
  std::string text;
  text.reserve(stdout_text.size());  // at most the lines read: no regrowth of a huge output
  std::set<std::string> rendered_seen;
  for (std::string_view line : each_line(stdout_text)) {
    if (line.starts_with("{\"reason\":")) {
      auto value = parse_bounded_json(line);
      if (value && value->is_object()) {
        auto reason = value->find("reason");
        auto message = value->find("message");
        if (reason != value->end() && *reason == "compiler-message" && message != value->end() &&
            message->is_object()) {
          std::string rendered = rendered_message(*message);
          if (!rendered.empty() && rendered_seen.insert(rendered).second) {
            text += rendered;
            if (!text.ends_with('\n')) text += '\n';
          }
        }
        // Objects with any other reason, such as artifact notices, are dropped. A line that does
        // not parse as an object falls through and is copied as text.
        continue;
      }
    }
    text += line;
    text += '\n';
  }
  // Keeps the input's ending: "a\nb" comes back as "a\nb", not "a\nb\n".
  if (!stdout_text.ends_with('\n') && text.ends_with('\n')) text.pop_back();
  return text;
}


namespace {

// cargo's closing line per target that had warnings, which it does not print in the JSON form.
struct TargetWarnings {
  std::string name;
  std::string kind;
  std::uint64_t warnings = 0;
  std::uint64_t fixable = 0;
};

// True when any child's span carries a MachineApplicable suggestion, which is what cargo fix can
// apply.
bool machine_applicable(const nlohmann::json& message) {
  auto children = message.find("children");
  if (children == message.end() || !children->is_array()) return false;
  for (const nlohmann::json& child : *children) {
    if (!child.is_object()) continue;
    auto spans = child.find("spans");
    if (spans == child.end() || !spans->is_array()) continue;
    for (const nlohmann::json& span : *spans) {
      if (span.is_object() && span.value("suggestion_applicability", nlohmann::json()) == "MachineApplicable") {
        return true;
      }
    }
  }
  return false;
}

// Targets keep the order of their first warning and are keyed by name and kind together. Every
// warning line counts, unlike the rendered text, which is deduplicated.
std::vector<TargetWarnings> warnings_per_target(std::string_view stdout_text) {
  std::vector<TargetWarnings> targets;
  for (std::string_view line : each_line(stdout_text)) {
    if (!line.starts_with("{\"reason\":\"compiler-message\"")) continue;
    auto event = parse_bounded_json(line);
    if (!event || !event->is_object()) continue;
    // A missing key yields null here, which fails the object check and skips the line.
    const nlohmann::json& message = (*event)["message"];
    const nlohmann::json& target = (*event)["target"];
    if (!message.is_object() || !target.is_object() || message.value("level", nlohmann::json()) != "warning") continue;
    std::string name = json_text_or(target, "name", "");
    // A target without a kind (or one of another type) is read as a library.
    const nlohmann::json* kinds = json_member(target, "kind");
    std::string kind = kinds != nullptr && kinds->is_array() && !kinds->empty() && (*kinds)[0].is_string()
                           ? (*kinds)[0].get<std::string>()
                           : "lib";
    auto found = std::ranges::find_if(targets, [&](const TargetWarnings& t) { return t.name == name && t.kind == kind; });
    if (found == targets.end()) found = targets.insert(targets.end(), TargetWarnings{name, kind});
    ++found->warnings;
    if (machine_applicable(message)) ++found->fixable;
  }
  return targets;
}

// Only a count of exactly 1 stays singular: "1 warning", "0 warnings", "2 warnings".
std::string plural(std::uint64_t count, std::string_view word) {
  return fmt::format("{} {}{}", count, word, count == 1 ? "" : "s");
}

}  // namespace

// A library target reads "(lib)", and other kinds add the name, for example (bin "app"). A line
// might read: warning: `mylib` (lib) generated 2 warnings (run `cargo fix --lib -p mylib` to apply
// 1 suggestion).
std::string cargo_plain_text(std::string_view stdout_text, std::string_view stderr_text) {
  std::string text = cargo_messages_as_text(stdout_text);
  for (const TargetWarnings& target : warnings_per_target(stdout_text)) {
    // Ensures each summary line starts on a line of its own when the messages did not end with a
    // newline.
    if (!text.empty() && !text.ends_with('\n')) text += '\n';
    std::string kind = target.kind == "lib" ? "lib" : fmt::format("{} \"{}\"", target.kind, target.name);
    text += fmt::format("warning: `{}` ({}) generated {}", target.name, kind, plural(target.warnings, "warning"));
    if (target.fixable > 0) {
      text += fmt::format(" (run `cargo fix --{} -p {}` to apply {})", target.kind, target.name,
                          plural(target.fixable, "suggestion"));
    }
    text += '\n';
  }
  if (stderr_text.empty()) return text;
  return join_tool_streams(text, without_added_message_format(stderr_text));
}

// Edits only lines starting "Usage: cargo " and only the first occurrence in each; every other
// line, and each line's newline, is copied unchanged.
std::string without_added_message_format(std::string_view stderr_text) {
  constexpr std::string_view added = " --message-format <FMT>";
  std::string text;
  text.reserve(stderr_text.size());
  for (std::string_view rest = stderr_text; !rest.empty();) {
    std::size_t end = rest.find('\n');
    // The slice includes its newline when there is one, so the output keeps the input's line
    // endings.
    std::string_view line = rest.substr(0, end == std::string_view::npos ? rest.size() : end + 1);
    rest.remove_prefix(line.size());
    std::size_t at = line.find(added);
    if (line.starts_with("Usage: cargo ") && at != std::string_view::npos) {
      text.append(line.substr(0, at)).append(line.substr(at + added.size()));
    } else {
      text.append(line);
    }
  }
  return text;
}

// Lines are trimmed first, so indented error lines count too, while "warning:" and other lines do
// not.
bool cargo_text_reports_error(std::string_view text) {
  for (std::string_view line : split_lines(text)) {
    std::string_view trimmed = trim_white_space(line);
    if (trimmed.starts_with("error:") || trimmed.starts_with("error[")) return true;
  }
  return false;
}

}  // namespace vesk
