/*
 * Decides what an agent's shell permission rules say about a command line. read_agent_settings and
 * load_gemini_shell_rules read settings files. Each agent's rule syntax is turned into one pattern
 * form by the *_shell_pattern functions, and add_settings_rules gathers the patterns into deny,
 * ask and allow lists. judge_line tests the whole line, its commands split on separators, and the
 * commands as the shell reader takes them apart. Any deny catch wins, then any ask catch, and
 * Allow needs every command to match an allow pattern. shell_rule_matches reads a pattern either
 * as a "prefix:*" word prefix or as a "*" wildcard.
 */
#include "cmd/hook/permission_rules.hpp"

#include <algorithm>
#include <cstdlib>

#include "cmd/hook/gemini_settings.hpp"
#include "cmd/hook/repository_top.hpp"
#include "cmd/rewrite/shell_words.hpp"
#include "util/small_file.hpp"
#include "util/utf8.hpp"

namespace vesk {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr std::string_view BLANKS = " \t\r\n";
// The UTF-8 byte-order mark, looked for at the start of Claude Code and Cursor settings files.
constexpr std::string_view UTF8_BOM = "\xEF\xBB\xBF";

std::string_view trimmed(std::string_view text) {
  std::size_t begin = text.find_first_not_of(BLANKS);
  if (begin == std::string_view::npos) return {};
  std::size_t end = text.find_last_not_of(BLANKS);
  // For example "  ls \n" becomes "ls", and text made only of blanks becomes empty.
  return text.substr(begin, end - begin + 1);
}

bool is_name_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The command with its leading plain "NAME=value" words dropped, as a rule about the
// program should still see it.
std::string_view without_assignments(std::string_view command) {
  // Each pass peels off one leading NAME=value word, so "A=1 B=2 curl x" becomes "B=2 curl x" and
  // then "curl x".
  for (;;) {
    std::size_t equals = command.find('=');
    std::size_t blank = command.find_first_of(" \t");
    // The loop stops when the first word holds no '=' (equals > blank), starts with '=', or is the
    // last word (no blank follows), so a command made only of assignments stays as written.
    if (equals == 0 || equals == std::string_view::npos || blank == std::string_view::npos ||
        equals > blank) {
      return command;
    }
    std::string_view name = command.substr(0, equals);
    if (!std::all_of(name.begin(), name.end(), is_name_char)) return command;
    std::string_view value = command.substr(equals + 1, blank - equals - 1);
    // A value holding quotes, a backslash, '$' or a backtick may hold blanks or expand, so
    // splitting at the first blank could cut it wrongly; the command is kept whole instead.
    if (value.find_first_of("'\"\\$`") != std::string_view::npos) return command;
    command = trimmed(command.substr(blank));
  }
}

bool any_matches(const std::vector<std::string>& patterns, std::string_view command) {
  return std::any_of(patterns.begin(), patterns.end(),
                     [&](const std::string& pattern) { return shell_rule_matches(pattern, command); });
}

// A deny or ask rule about the program must still catch it behind an assignment.
bool catches(const std::vector<std::string>& patterns, std::string_view command) {
  // For example, the deny pattern "curl:*" catches "HTTPS_PROXY=x curl y" through the second test.
  // Allow rules use any_matches alone and get no such second test.
  return any_matches(patterns, command) || any_matches(patterns, without_assignments(command));
}

std::optional<std::string> tool_pattern(std::string_view rule, std::string_view tool) {
  rule = trimmed(rule);
  // A bare tool name, and the tool name with empty parentheses, both mean every command ("*").
  // "Bash(npm test)" gives "npm test". A rule for another tool, or one like "BashX(...)", gives
  // nothing.
  if (rule == tool) return "*";
  if (!rule.starts_with(tool) || rule.size() < tool.size() + 2 || rule[tool.size()] != '(' ||
      rule.back() != ')') {
    return std::nullopt;
  }
  std::string_view inner = trimmed(rule.substr(tool.size() + 1, rule.size() - tool.size() - 2));
  if (inner.empty()) return "*";
  return std::string(inner);
}

// The string members of `value[first][second]` (or `value[first]` when `second` is empty).
std::vector<std::string> strings_at(const json& value, std::string_view first,
                                    std::string_view second = {}) {
  std::vector<std::string> found;
  // A missing key, a value of the wrong type, or a non-string item gives no entries instead of an
  // error.
  if (!value.is_object()) return found;
  auto outer = value.find(first);
  if (outer == value.end()) return found;
  const json* list = &*outer;
  if (!second.empty()) {
    if (!list->is_object()) return found;
    auto inner = list->find(second);
    if (inner == list->end()) return found;
    list = &*inner;
  }
  if (!list->is_array()) return found;
  for (const json& item : *list) {
    if (item.is_string()) found.push_back(item.get<std::string>());
  }
  return found;
}

using PatternOf = std::optional<std::string> (*)(std::string_view);

void add_patterns(std::vector<std::string>& into, const std::vector<std::string>& rules,
                  PatternOf pattern_of) {
  for (const std::string& rule : rules) {
    // Rules about other tools give no pattern and are dropped.
    if (std::optional<std::string> pattern = pattern_of(rule)) into.push_back(std::move(*pattern));
  }
}

}  // namespace

// "*" for any run of characters, everything else literal; iterative, so a long pattern
// costs no stack.
bool wildcard_matches(std::string_view pattern, std::string_view text) {
  std::size_t p = 0, t = 0;
  // `star` is where the last '*' was seen, and `resume` is the text position up to which that star
  // has matched so far.
  std::size_t star = std::string_view::npos, resume = 0;
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      resume = t;
    } else if (p < pattern.size() && pattern[p] == text[t]) {
      ++p;
      ++t;
    } else if (star != std::string_view::npos) {
      // On a mismatch, the last star takes one more character and matching starts again after it.
      // For example, "a*c" against "abbc" backtracks twice before 'c' meets 'c'.
      p = star + 1;
      t = ++resume;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

bool shell_rule_matches(std::string_view pattern, std::string_view command) {
  pattern = trimmed(pattern);
  command = trimmed(command);
  if (pattern.empty()) return false;
  // "prefix:*" matches the prefix as whole words: "npm:*" matches "npm" and "npm install" but not
  // "npmx"; ":*" alone matches every command.
  if (pattern.ends_with(":*")) {
    std::string_view prefix = trimmed(pattern.substr(0, pattern.size() - 2));
    if (prefix.empty()) return true;
    if (!command.starts_with(prefix)) return false;
    return command.size() == prefix.size() || command[prefix.size()] == ' ' ||
           command[prefix.size()] == '\t';
  }
  // "git *" also matches a bare "git", which the wildcard test alone would refuse because of the
  // blank before the star.
  if (pattern.ends_with(" *") && command == trimmed(pattern.substr(0, pattern.size() - 2))) {
    return true;
  }
  return wildcard_matches(pattern, command);
}

// Splits on ';', '&', '|' and line ends outside quotes, taking "&&" and "||" as one separator. For
// example `a && b | c; 'x;y'` gives "a", "b", "c" and "'x;y'".
std::vector<std::string> line_commands(std::string_view line) {
  std::vector<std::string> commands;
  std::string current;
  auto finish = [&] {
    std::string_view command = trimmed(current);
    if (!command.empty()) commands.emplace_back(command);
    current.clear();
  };
  char quote = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    // Single quotes are tested before backslashes, because a backslash inside them is literal;
    // inside double quotes a backslash still escapes, so that test comes after.
    if (quote == '\'') {
      if (c == '\'') quote = 0;
      current += c;
      continue;
    }
    if (c == '\\' && i + 1 < line.size()) {
      current += c;
      current += line[++i];
      continue;
    }
    if (quote == '"') {
      if (c == '"') quote = 0;
      current += c;
      continue;
    }
    if (c == '\'' || c == '"') {
      quote = c;
      current += c;
      continue;
    }
    if (c == ';' || c == '&' || c == '|' || c == '\n') {
      if (i + 1 < line.size() && (c == '&' || c == '|') && line[i + 1] == c) ++i;
      finish();
      continue;
    }
    current += c;
  }
  finish();
  return commands;
}

namespace {

// "NAME=value", the value after quote removal.
bool names_variable(std::string_view word) {
  // equals != 0 refuses "=x"; only the part before '=' must be letters, digits or '_', so "CI=a b"
  // after quote removal counts.
  std::size_t equals = word.find('=');
  return equals != 0 && equals != std::string_view::npos &&
         std::all_of(word.begin(), word.begin() + static_cast<std::ptrdiff_t>(equals), is_name_char);
}

// The commands as the shell reader takes the line apart, which is how a rewrite splits it:
// each as written and as its words without quotes, redirections, assignments or extra
// blanks, so that `x $'\'' ; curl y`, `"curl" y`, `cu''rl y`, `CI='a b' curl y` and
// `npm  install` still meet the rules about curl and npm install. Nothing when the reader
// refuses the line (it is then not rewritten).
struct ReadCommands {
  std::vector<std::string> written;
  std::vector<std::string> words;
};

ReadCommands read_commands(std::string_view line) {
  ReadCommands out;
  std::string_view code = trimmed(line);
  std::optional<ShellLine> read = read_shell_line(code);
  if (!read) return out;
  for (const SimpleCommand& command : read->commands) {
    // The command's begin and end offsets index the trimmed text, which is why `code` is sliced
    // here and `line` is not.
    out.written.emplace_back(code.substr(command.begin, command.end - command.begin));
    std::string words;
    bool leading = true;  // assignments before the program, whatever their quotes
    for (const ShellWord& word : command.words) {
      // Redirections are dropped wherever they stand.
      if (word.redirection) continue;
      // Once a word is not an assignment, `leading` stays false, so a later "X=1" is kept as an
      // argument.
      leading = leading && names_variable(word.text);
      if (leading) continue;
      if (!words.empty()) words += ' ';
      words += word.text;
    }
    out.words.push_back(std::move(words));
  }
  return out;
}

}  // namespace

PermissionOutcome judge_line(const ShellPermissionRules& rules, std::string_view line) {
  std::vector<std::string> commands = line_commands(line);
  // When the reader refuses the line, both of its lists are empty and only the line and its split
  // commands are tested.
  ReadCommands read = read_commands(line);
  auto caught_in = [](const std::vector<std::string>& patterns, const std::vector<std::string>& list) {
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& command) { return catches(patterns, command); });
  };
  auto some_caught = [&](const std::vector<std::string>& patterns) {
    // Deny and ask rules see four views: the line, its split commands, and the reader's commands
    // as written and as words. A catch in any one view counts, so quoting that hides a program
    // from one view does not hide it from the others.
    return catches(patterns, line) || caught_in(patterns, commands) ||
           caught_in(patterns, read.written) || caught_in(patterns, read.words);
  };
  // Deny is tested before ask, so a line that both lists catch is denied.
  if (some_caught(rules.deny)) return PermissionOutcome::Deny;
  if (some_caught(rules.ask)) return PermissionOutcome::Ask;
  auto all_allowed = [&](const std::vector<std::string>& list) {
    return std::all_of(list.begin(), list.end(), [&](const std::string& command) {
      return any_matches(rules.allow, command);
    });
  };
  // Allow needs every split command and every reader command matched as written; the reader's
  // words are not used. An empty line gives Prompt.
  bool allowed = !commands.empty() && all_allowed(commands) && all_allowed(read.written);
  return allowed ? PermissionOutcome::Allow : PermissionOutcome::Prompt;
}

std::optional<std::string> claude_shell_pattern(std::string_view rule) {
  return tool_pattern(rule, "Bash");
}

std::optional<std::string> gemini_shell_pattern(std::string_view rule) {
  // Both tool names are accepted: "run_shell_command(git status)" gives "git status:*".
  std::optional<std::string> pattern = tool_pattern(rule, "run_shell_command");
  if (!pattern) pattern = tool_pattern(rule, "ShellTool");
  // Gemini CLI matches the text in parentheses as a prefix of the command's words.
  if (pattern && *pattern != "*") *pattern += ":*";
  return pattern;
}

std::optional<std::string> cursor_shell_pattern(std::string_view rule) {
  // For example "Shell(ls)" gives "ls:*", and a bare "Shell" gives "*".
  std::optional<std::string> pattern = tool_pattern(rule, "Shell");
  // Cursor matches the command's leading words.
  if (pattern && *pattern != "*") *pattern += ":*";
  return pattern;
}

std::vector<fs::path> gemini_settings_files(const fs::path& project) {
  // The project's file is always listed; the user's file only when gemini_home finds a home.
  std::vector<fs::path> files = {gemini_system_defaults_path(), gemini_system_settings_path()};
  if (std::optional<fs::path> home = gemini_home()) files.push_back(*home / ".gemini" / "settings.json");
  files.push_back(project / ".gemini" / "settings.json");
  return files;
}

namespace {

void add_once(std::vector<fs::path>& folders, fs::path folder) {
  // Normalized, so "a/b/../b" and "a/b" count once; the first-seen order is kept.
  folder = folder.lexically_normal();
  if (std::ranges::find(folders, folder) == folders.end()) folders.push_back(std::move(folder));
}

}  // namespace

std::vector<fs::path> rule_folders(const std::optional<fs::path>& project_variable,
                                   std::span<const fs::path> workspace_roots,
                                   const std::optional<fs::path>& cwd) {
  std::vector<fs::path> folders;
  // Only one source names the project folders: the variable if set, else the workspace roots, else
  // the repository top above the working directory. The working directory itself is always added
  // last when known.
  if (project_variable) {
    add_once(folders, *project_variable);
  } else if (!workspace_roots.empty()) {
    for (const fs::path& root : workspace_roots) add_once(folders, root);
  } else if (cwd) {
    if (std::optional<fs::path> top = repository_top(*cwd)) add_once(folders, *top);
  }
  if (cwd) add_once(folders, *cwd);
  return folders;
}

JsonComments agent_json_comments(AgentKind agent) {
  // Only Gemini settings may hold comments; the other agents' files are parsed with comments
  // refused.
  return agent == AgentKind::Gemini ? JsonComments::Allowed : JsonComments::Refused;
}

std::optional<json> read_agent_settings(AgentKind agent, const fs::path& file, std::vector<fs::path>& unreadable) {
  std::error_code ec;
  fs::file_status status = fs::status(file, ec);
  if (ec || !fs::exists(status)) return std::nullopt;
  // A missing file, a status error or an empty regular file gives no settings, and none of them is
  // counted as unreadable.
  if (fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec) return std::nullopt;  // holds no rule
  std::optional<json> settings = read_json_file(file, agent_json_comments(agent));
  // A file that does not parse, or whose top level is not an object, is listed as unreadable and
  // gives no rules.
  if (!settings || !settings->is_object()) {
    unreadable.push_back(file);
    return std::nullopt;
  }
  if (agent == AgentKind::ClaudeCode || agent == AgentKind::Cursor) {
    // How the agent reads a file that starts with a byte-order mark, or whose lists hold
    // something other than rules, is not documented: its rules are unknown, so no line is
    // approved while it is there (its deny and ask rules still keep lines as written).
    std::optional<std::string> head = first_line_of_file(file.string(), 8);
    if ((head && head->starts_with(UTF8_BOM)) || !permission_lists_known(*settings)) unreadable.push_back(file);
  }
  return settings;
}

bool permission_lists_known(const json& settings) {
  auto permissions = settings.find("permissions");
  // Having no "permissions" key is fine. A "permissions" value that is not an object, or an
  // "allow", "deny" or "ask" list that is not an array of strings, makes the lists unknown.
  if (permissions == settings.end()) return true;
  if (!permissions->is_object()) return false;
  for (const char* key : {"allow", "deny", "ask"}) {
    auto list = permissions->find(key);
    if (list == permissions->end()) continue;
    if (!list->is_array()) return false;
    if (!std::all_of(list->begin(), list->end(), [](const json& item) { return item.is_string(); })) return false;
  }
  return true;
}

// Without with_allow, only deny and ask patterns are gathered. Gemini has no ask list, Cursor has
// deny and allow, and Codex, Copilot and OpenCode add nothing.
void add_settings_rules(AgentKind agent, const json& settings, ShellPermissionRules& rules, bool with_allow) {
  switch (agent) {
    case AgentKind::ClaudeCode:
      add_patterns(rules.deny, strings_at(settings, "permissions", "deny"), claude_shell_pattern);
      add_patterns(rules.ask, strings_at(settings, "permissions", "ask"), claude_shell_pattern);
      if (with_allow) add_patterns(rules.allow, strings_at(settings, "permissions", "allow"), claude_shell_pattern);
      break;
    case AgentKind::Gemini:
      // Both the nested "tools.exclude" and the top-level "excludeTools" are read, and both feed
      // deny.
      add_patterns(rules.deny, strings_at(settings, "tools", "exclude"), gemini_shell_pattern);
      add_patterns(rules.deny, strings_at(settings, "excludeTools"), gemini_shell_pattern);
      if (with_allow) {
        add_patterns(rules.allow, strings_at(settings, "tools", "allowed"), gemini_shell_pattern);
        add_patterns(rules.allow, strings_at(settings, "allowedTools"), gemini_shell_pattern);
      }
      break;
    case AgentKind::Cursor:
      add_patterns(rules.deny, strings_at(settings, "permissions", "deny"), cursor_shell_pattern);
      if (with_allow) add_patterns(rules.allow, strings_at(settings, "permissions", "allow"), cursor_shell_pattern);
      break;
    case AgentKind::Codex:
    case AgentKind::Copilot:
    case AgentKind::OpenCode: break;
  }
}

ShellPermissionRules load_gemini_shell_rules(std::span<const fs::path> projects) {
  ShellPermissionRules rules;
  std::vector<fs::path> files;
  for (const fs::path& project : projects) {
    for (const fs::path& file : gemini_settings_files(project)) {
      // A file shared by several projects, such as the system and home files, is read once.
      if (std::ranges::find(files, file) == files.end()) files.push_back(file);
    }
  }
  for (const fs::path& file : files) {
    // Files that cannot be read are gathered in rules.unreadable, beside the patterns.
    if (std::optional<json> settings = read_agent_settings(AgentKind::Gemini, file, rules.unreadable)) {
      add_settings_rules(AgentKind::Gemini, *settings, rules);
    }
  }
  return rules;
}

}  // namespace vesk
