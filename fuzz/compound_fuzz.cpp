// Command lines from agents: splitting and rewriting never crash, and a rewrite of a line
// never holds a line end. A rewritten line reads as the same commands joined by the same
// operators, and a line said to be rewritten in every command (what an approval needs)
// holds only commands that start with vesk, each from a command the engine rewrites.
// A deny rule about the program of a rewritten command stops the rewrite of its line.
// What discover counts as rewritten is exactly what the hook runs, and its report lines
// never carry a control character to the terminal.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

#include "cmd/discover/discover_tally.hpp"
#include "cmd/discover/session_command_class.hpp"
#include "cmd/hook/hook_line.hpp"
#include "cmd/hook/permission_rules.hpp"
#include "cmd/rewrite/compound.hpp"
#include "cmd/rewrite/line_rewrite.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "util/display_name.hpp"
#include "util/white_space.hpp"

namespace {

bool has_control(std::string_view text) {
  for (char c : text) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) return true;
  }
  return false;
}

std::string_view program_word(const vesk::SimpleCommand& command) {
  for (const vesk::ShellWord& word : command.words) {
    if (word.redirection || word.text.find('=') != std::string::npos) continue;
    return word.text;
  }
  return {};
}

void check_shape(std::string_view line, const vesk::LineRewrite& rewrite) {
  std::string_view trimmed = vesk::trim_ascii_blanks(line);
  std::optional<vesk::ShellLine> before = vesk::read_shell_line(trimmed);
  std::optional<vesk::ShellLine> after = vesk::read_shell_line(rewrite.text);
  if (!before || !after || before->commands.size() != after->commands.size()) std::abort();
  for (std::size_t i = 0; i < before->commands.size(); ++i) {
    if (before->commands[i].op != after->commands[i].op) std::abort();
  }
  // A command reading a pipe of the line is the tool's own reader, never vesk.
  for (std::size_t i = 1; i < before->commands.size(); ++i) {
    if (before->commands[i - 1].op == vesk::ShellOperator::Pipe &&
        program_word(before->commands[i]) != "vesk" && program_word(after->commands[i]) == "vesk") {
      std::abort();
    }
  }
  for (std::size_t i = 0; i < before->commands.size(); ++i) {
    std::string_view program = program_word(before->commands[i]);
    if (program.empty() || program == "vesk" || program_word(after->commands[i]) != "vesk") continue;
    vesk::ShellPermissionRules deny{.deny = {std::string(program) + ":*"}};
    if (vesk::judge_line(deny, line) != vesk::PermissionOutcome::Deny) std::abort();
  }
  if (!rewrite.every_segment_rewritten) return;
  for (std::size_t i = 0; i < before->commands.size(); ++i) {
    const vesk::SimpleCommand& command = before->commands[i];
    std::string_view written = trimmed.substr(command.begin, command.end - command.begin);
    if (!vesk::rewrite_written_command(written) || program_word(after->commands[i]) != "vesk") {
      std::abort();
    }
  }
}

void check_discover(std::string_view line) {
  // Discover's verdict is the hook's: rewritten exactly when the hook rewrites, to its line.
  std::optional<vesk::HookRewrite> judged = vesk::hook_rewrite_of(line);
  vesk::LineRewrite hook = vesk::rewrite_for_hook(line);
  bool vesk_line = vesk::is_vesk_command(vesk::trim_white_space(line));
  if (judged.has_value() != (hook.kind == vesk::RewriteKind::Rewritten && !vesk_line)) std::abort();
  if (judged && judged->line != hook.text) std::abort();
  if (has_control(vesk::display_name(vesk::command_prefix(line))) ||
      (judged && has_control(vesk::display_name(judged->line)))) {
    std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  vesk::CompoundSplit split = vesk::split_compound(line);
  if (split.kind == vesk::SplitKind::Compound) (void)vesk::rewrite_compound(split.segments);
  vesk::LineRewrite rewrite = vesk::rewrite_line(line);
  if (rewrite.kind == vesk::RewriteKind::Rewritten &&
      rewrite.text.find_first_of("\n\r") != std::string_view::npos) {
    std::abort();
  }
  if (rewrite.kind == vesk::RewriteKind::Rewritten) check_shape(line, rewrite);
  // With a relative PATH entry the line keeps its shape, and nothing after a change of
  // folder is vesk's.
  vesk::LineRewrite relative = vesk::rewrite_line(line, vesk::ShellState{.relative_path_entry = true});
  if (relative.kind == vesk::RewriteKind::Rewritten) {
    check_shape(line, relative);
    std::optional<vesk::ShellLine> before = vesk::read_shell_line(vesk::trim_ascii_blanks(line));
    std::optional<vesk::ShellLine> after = vesk::read_shell_line(relative.text);
    bool moved = false;
    for (std::size_t i = 0; before && after && i < before->commands.size(); ++i) {
      std::string_view program = program_word(before->commands[i]);
      if (moved && program != "vesk" && program_word(after->commands[i]) == "vesk") std::abort();
      moved = moved || program == "cd" || program == "pushd" || program == "popd";
    }
  }
  check_discover(line);
  return 0;
}
