#include "cmd/learn/command_outline.hpp"

#include "cmd/learn/command_parts.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/display_options.hpp"
#include "secrets/secret_mask.hpp"

#include <algorithm>
#include <cctype>
#include <utility>
#include <vector>

namespace vesk {
namespace {

// A word of shell text, its quoting and substitutions kept apart from its plain characters.
struct OutlineWord {
  std::string text;         // the word as written
  bool quoted = false;      // a quote, backslash or substitution made part of it
  bool has_space = false;   // quoted text with a blank in it
  bool operator_word = false;
};

bool blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool operator_char(char c) { return c == '|' || c == '&' || c == ';' || c == '<' || c == '>'; }

// Reads to the end of a quoted part, a substitution or an escape starting at `at`.
std::size_t skip_quoted(std::string_view text, std::size_t at, bool& has_space) {
  const char open = text[at];
  if (open == '\\') return std::min(at + 2, text.size());
  if (open == '\'' || open == '"' || open == '`') {
    std::size_t end = at + 1;
    while (end < text.size() && text[end] != open) {
      has_space |= blank(text[end]);
      end += (open == '"' && text[end] == '\\') ? 2 : 1;
    }
    return std::min(end + 1, text.size());
  }
  // "$(" or "${": to the bracket that closes it, nested ones counted.
  const char close = text[at + 1] == '(' ? ')' : '}';
  int depth = 0;
  std::size_t end = at + 1;
  for (; end < text.size(); ++end) {
    has_space |= blank(text[end]);
    if (text[end] == text[at + 1]) ++depth;
    if (text[end] == close && --depth == 0) return end + 1;
  }
  return end;
}

std::vector<OutlineWord> outline_words(std::string_view text) {
  std::vector<OutlineWord> words;
  std::size_t at = 0;
  while (at < text.size()) {
    if (blank(text[at])) {
      ++at;
      continue;
    }
    OutlineWord word;
    const std::size_t begin = at;
    if (operator_char(text[at]) || (std::isdigit(static_cast<unsigned char>(text[at])) && at + 1 < text.size() &&
                                     (text[at + 1] == '>' || text[at + 1] == '<'))) {
      ++at;
      while (at < text.size() && (operator_char(text[at]) || (text[at - 1] == '&' && std::isdigit(static_cast<unsigned char>(text[at])))))
        ++at;
      word.operator_word = true;
    } else {
      while (at < text.size() && !blank(text[at]) && !operator_char(text[at])) {
        const char c = text[at];
        const bool substitution = c == '$' && at + 1 < text.size() && (text[at + 1] == '(' || text[at + 1] == '{');
        if (c == '\'' || c == '"' || c == '`' || c == '\\' || substitution) {
          word.quoted = true;
          at = skip_quoted(text, at, word.has_space);
        } else {
          ++at;
        }
      }
    }
    word.text = std::string(text.substr(begin, at - begin));
    words.push_back(std::move(word));
  }
  return words;
}

bool all_of(std::string_view text, int (*test)(int)) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [&](unsigned char c) { return test(c) != 0; });
}

// A program as a rule can name it: a plain name or a path within the project ("./gradlew").
bool program_word(const OutlineWord& word) {
  const std::string_view text = word.text;
  if (word.quoted || text.empty() || text.size() > 64 || text.starts_with('/') || text.starts_with('~') ||
      text.find("..") != std::string_view::npos) {
    return false;
  }
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == '-' || c == '.' || c == '+' || c == '/';
  });
}

// A subcommand ("test", "credentials:edit", "put-parameter"): lower-case letters, with digits
// only in a short word ("s3", "ec2"), so that a value such as a password rarely passes for one.
bool subcommand_word(const OutlineWord& word) {
  const std::string_view text = word.text;
  if (word.quoted || text.empty() || text.size() > 32 || !std::islower(static_cast<unsigned char>(text[0])))
    return false;
  bool digits = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    digits |= std::isdigit(c) != 0;
    const bool joiner = (c == '-' || c == '_' || c == ':') && i + 1 < text.size() && text[i - 1] != c;
    if (!std::islower(c) && !std::isdigit(c) && !joiner) return false;
  }
  return !digits || text.size() <= 4;
}

// Words after which a command takes a credential ("vault login TOKEN", "bw unlock PASSWORD"):
// no word after one of them passes for a subcommand.
bool takes_credential_next(std::string_view word) {
  // Words that name a group of commands ("gh auth login", "gh secret set") are not among them.
  constexpr std::string_view kWords[] = {"login", "unlock", "signin", "authenticate", "authtoken", "password",
                                         "passwd", "apikey", "setapikey", "obscure", "credentials", "add-authtoken",
                                         "connect"};
  return std::find(std::begin(kWords), std::end(kWords), word) != std::end(kWords);
}

bool option_name_char(unsigned char c) { return std::isalnum(c) || c == '-' || c == '_' || c == '.'; }

// Programs whose short options take their value glued to them ("mysql -uroot -pX"): a word
// longer than one letter is an option and its value, not a bundle.
bool glues_values(std::string_view program) {
  constexpr std::string_view kGluing[] = {"mysql", "mariadb", "7z", "sshpass", "rar", "unrar", "cc", "gcc", "g++",
                                          "clang", "clang++", "java", "mvn", "gradle"};
  const std::size_t slash = program.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  return std::any_of(std::begin(kGluing), std::end(kGluing),
                     [&](std::string_view gluing) { return name.starts_with(gluing); });
}

// Whether the word after `program first` names a command rather than a value: only where the
// first word names a group of commands ("git remote add", "docker compose up", "gh pr create",
// a cloud client's service). Elsewhere it is an argument ("git push origin"), and an argument
// of a recorded command never reaches the rules file.
bool names_command_group(std::string_view program, std::string_view first) {
  const std::size_t slash = program.rfind('/');
  const std::string_view name = slash == std::string_view::npos ? program : program.substr(slash + 1);
  constexpr std::string_view kServiceClients[] = {"aws", "az", "gcloud", "gsutil", "doctl", "linode-cli"};
  if (std::find(std::begin(kServiceClients), std::end(kServiceClients), name) != std::end(kServiceClients)) return true;
  struct Groups {
    std::string_view program;
    std::initializer_list<std::string_view> words;
  };
  static const Groups kGroups[] = {
      {"git", {"remote", "stash", "submodule", "worktree", "bisect", "notes", "lfs", "sparse-checkout", "maintenance", "reflog"}},
      {"docker", {"compose", "container", "image", "network", "volume", "system", "buildx", "context", "builder",
                  "plugin", "secret", "config", "node", "service", "stack", "swarm", "trust", "manifest"}},
      {"podman", {"compose", "container", "image", "network", "volume", "system", "pod", "machine", "secret"}},
      {"kubectl", {"config", "rollout", "auth", "top", "create", "set", "certificate"}},
      {"gh", {"pr", "issue", "repo", "run", "workflow", "release", "secret", "auth", "gist", "label", "cache",
              "codespace", "extension", "project", "ruleset", "variable", "ssh-key", "gpg-key", "org"}},
      // A project's script is one of its commands.
      {"npm", {"run", "run-script"}},
      {"pnpm", {"run"}},
      {"yarn", {"run"}},
      {"bun", {"run"}},
      {"terraform", {"state", "workspace"}},
      {"helm", {"repo", "plugin", "dependency"}},
  };
  for (const Groups& groups : kGroups) {
    if (groups.program == name) return std::find(groups.words.begin(), groups.words.end(), first) != groups.words.end();
  }
  return false;
}

std::string_view base_program(std::string_view program) {
  const std::size_t slash = program.rfind('/');
  return slash == std::string_view::npos ? program : program.substr(slash + 1);
}

// Programs whose words after them are all arguments: a path or pattern there is no subcommand.
bool takes_no_subcommand(std::string_view program) {
  constexpr std::string_view kPrograms[] = {
      "ls", "cat", "head", "tail", "grep", "egrep", "fgrep", "rg", "find", "tree", "wc", "du", "df", "diff", "jq",
      "sed", "awk", "sort", "uniq", "cut", "tr", "echo", "printf", "touch", "mkdir", "rmdir", "rm", "cp", "mv", "ln",
      "chmod", "chown", "stat", "file", "which", "less", "more", "realpath", "readlink", "basename", "dirname",
      "tee", "python", "python3", "node", "ruby", "perl", "bash", "sh", "zsh", "pytest", "tsc", "eslint",
      "prettier", "black", "mypy", "curl", "wget", "gzip", "gunzip", "zstd", "xz", "tar", "unzip", "zip"};
  return std::find(std::begin(kPrograms), std::end(kPrograms), base_program(program)) != std::end(kPrograms);
}

// Options a program takes before its subcommand ("git --no-pager log", "git -C dir status"):
// the subcommand still follows them. 1 for a flag, 2 for one whose value is the next word.
int global_option_words(std::string_view program, std::string_view option) {
  if (base_program(program) != "git") return 0;
  constexpr std::string_view kFlags[] = {"--no-pager", "-P", "-p", "--paginate", "--no-optional-locks", "--bare",
                                         "--no-replace-objects", "--literal-pathspecs", "--glob-pathspecs",
                                         "--noglob-pathspecs", "--icase-pathspecs"};
  constexpr std::string_view kValued[] = {"-C", "-c", "--git-dir", "--work-tree", "--namespace", "--config-env",
                                          "--exec-path"};
  const std::string_view name = option.substr(0, option.find('='));
  if (std::find(std::begin(kValued), std::end(kValued), name) != std::end(kValued)) {
    return name.size() == option.size() ? 2 : 1;
  }
  return std::find(std::begin(kFlags), std::end(kFlags), option) != std::end(kFlags) ? 1 : 0;
}

// A value of a display option from the option's own fixed choices, or a typo of one ("shrot"
// for "short"): it says only how the output looks, and the rule keeps it.
bool kept_choice(std::string_view program, std::string_view subcommand, std::string_view option,
                 std::string_view value) {
  if (value.empty()) return false;
  for (std::string_view choice : display_option_choices(base_program(program), subcommand, option)) {
    const std::size_t distance = levenshtein_bounded(value, choice);
    if (distance == 0 || (distance <= 2 && distance < std::min(value.size(), choice.size()))) return true;
  }
  return false;
}

// An option as its name: "--force", "--out=<arg>", "-rf", "-j<arg>"; none for a word that
// only starts with a dash ("-" alone is standard input, kept as it is). Letters after a short
// option may be a bundle ("-la") or a value glued to it ("-pHunter2"): only a bundle or word
// option vesk knows for the program ("ls -la", "find -name") is kept whole.
std::optional<std::string> option_outline(const OutlineWord& word, bool glued, std::string_view program,
                                          std::string_view subcommand) {
  const std::string_view text = word.text;
  if (word.quoted || text.size() < 2 || text[0] != '-') return std::nullopt;
  if (text == "--") return std::string(text);
  if (text.starts_with("--")) {
    const std::size_t equals = text.find('=');
    const std::string_view name = text.substr(2, equals == std::string_view::npos ? std::string_view::npos : equals - 2);
    if (name.empty() || name.size() > 40 ||
        !std::all_of(name.begin(), name.end(), [](unsigned char c) { return option_name_char(c); }))
      return std::nullopt;
    return "--" + std::string(name) + (equals == std::string_view::npos ? "" : "=<arg>");
  }
  const std::string_view letters = text.substr(1);
  if (all_of(letters, std::isalpha) &&
      (letters.size() == 1 ||
       (letters.size() <= 24 && !glued && display_option(base_program(program), subcommand, text).has_value())))
    return std::string(text);
  if (all_of(letters, std::isdigit) && letters.size() <= 4) return std::string(text);  // "head -20"
  // Letters with a value glued to them ("-j4", "-i.bak", "-Dname=x"): the value goes.
  std::size_t name_end = 1;
  while (name_end < text.size() && std::isalpha(static_cast<unsigned char>(text[name_end])) && name_end < 2) ++name_end;
  if (name_end == 1) return std::nullopt;
  return std::string(text.substr(0, name_end)) + "<arg>";
}

bool has_extension(std::string_view text) {
  const std::size_t dot = text.rfind('.');
  if (dot == std::string_view::npos || dot == 0 || dot + 1 == text.size() || text.size() - dot > 6) return false;
  const std::string_view extension = text.substr(dot + 1);
  return std::all_of(extension.begin(), extension.end(), [](unsigned char c) { return std::isalnum(c); });
}

std::string placeholder(const OutlineWord& word) {
  const std::string_view text = word.text;
  if (word.has_space) return "<text>";
  if (text.find("://") != std::string_view::npos) return "<url>";
  if (text.find('/') != std::string_view::npos || text.starts_with('.') || text.starts_with('~') ||
      has_extension(text))
    return "<path>";
  return "<arg>";
}

bool separates_commands(std::string_view word) {
  return word == "|" || word == "||" || word == "&&" || word == ";" || word == "&" || word == "|&";
}

// "NAME=value" before the program: the name stays, the value goes.
std::optional<std::string> assignment_outline(const OutlineWord& word) {
  const std::string_view text = word.text;
  const std::size_t equals = text.find('=');
  if (equals == std::string_view::npos || equals == 0) return std::nullopt;
  const std::string_view name = text.substr(0, equals);
  if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return std::isalnum(c) || c == '_'; }) ||
      std::isdigit(static_cast<unsigned char>(name[0])))
    return std::nullopt;
  return std::string(name) + "=<arg>";
}

// A line end reads as ";" in the one-line outline.
std::string_view separator_text(std::string_view separator) { return separator == "\n" ? ";" : separator; }

std::optional<std::string> part_outline(std::string_view command) {
  constexpr std::size_t kMaxSubcommands = 2;
  std::string out;
  enum class Place { Start, Subcommands, Arguments } place = Place::Start;
  std::size_t subcommands = 0;
  std::string program;
  std::string first_subcommand;
  bool redirect_target = false;
  bool glued = false;
  bool global_value = false;      // the next word is the value of an option before the subcommand
  std::string_view valued_option;  // the option the next word may be the value of
  for (const OutlineWord& word : outline_words(command)) {
    std::string piece;
    const std::string_view value_of = std::exchange(valued_option, {});
    if (word.operator_word) {
      piece = word.text;
      if (separates_commands(word.text)) {
        place = Place::Start;
      } else {
        redirect_target = word.text.find_first_of("<>") != std::string::npos && !word.text.ends_with("&1") &&
                          !word.text.ends_with("&2");
      }
    } else if (std::exchange(redirect_target, false)) {
      piece = "<path>";
    } else if (std::exchange(global_value, false)) {
      piece = placeholder(word);
    } else if (!value_of.empty() && !word.quoted && !word.text.starts_with('-') &&
               kept_choice(program, first_subcommand, value_of, word.text)) {
      piece = word.text;
    } else if (place == Place::Start) {
      if (auto assigned = assignment_outline(word)) {
        piece = std::move(*assigned);
      } else if (program_word(word)) {
        piece = word.text;
        program = word.text;
        place = Place::Subcommands;
        subcommands = 0;
        glued = glues_values(word.text);
      } else {
        return std::nullopt;
      }
    } else if (auto option = option_outline(word, glued, program, first_subcommand)) {
      piece = std::move(*option);
      const int global = place == Place::Subcommands && subcommands == 0 ? global_option_words(program, word.text) : 0;
      global_value = global == 2;
      if (global == 0) place = Place::Arguments;
      const std::size_t equals = word.text.find('=');
      if (equals == std::string::npos) {
        if (global == 0) valued_option = word.text;
      } else if (kept_choice(program, first_subcommand, std::string_view(word.text).substr(0, equals),
                             std::string_view(word.text).substr(equals + 1))) {
        piece = word.text;
      }
    } else if (place == Place::Subcommands && subcommands < kMaxSubcommands && subcommand_word(word) &&
               !takes_no_subcommand(program) && (subcommands == 0 || names_command_group(program, first_subcommand))) {
      piece = word.text;
      if (subcommands == 0) first_subcommand = word.text;
      ++subcommands;
      if (takes_credential_next(word.text)) subcommands = kMaxSubcommands;
    } else {
      piece = placeholder(word);
      place = Place::Arguments;
    }
    if (!out.empty()) out += ' ';
    out += piece;
  }
  if (place == Place::Start && out.empty()) return std::nullopt;
  return out;
}

std::vector<std::string_view> blank_separated(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t end = std::min(text.find(' ', at), text.size());
    if (end > at) words.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return words;
}

// The masker leaves the outline as it is, or masks only its placeholders (a word it reads in
// the light of the words before it, such as what a login command is piped): no value of the
// session is left for it to find.
bool masks_only_placeholders(std::string_view outline) {
  const std::string masked = mask_secrets(outline);
  if (masked == outline) return true;
  const std::vector<std::string_view> before = blank_separated(outline);
  const std::vector<std::string_view> after = blank_separated(masked);
  if (before.size() != after.size()) return false;
  for (std::size_t i = 0; i < before.size(); ++i) {
    if (before[i] != after[i] && !before[i].ends_with('>')) return false;
  }
  return true;
}

}  // namespace

// Each command of the line on its own, so that a line end starts a command as ";" does.
std::optional<std::string> command_outline(std::string_view command) {
  std::string out;
  for (const CommandPart& part : command_parts(command)) {
    std::optional<std::string> outlined = part_outline(part.text);
    if (!outlined) return std::nullopt;
    if (!out.empty()) out += ' ';
    out += *outlined;
    if (!part.separator.empty()) out += " " + std::string(separator_text(part.separator));
  }
  if (out.empty()) return std::nullopt;
  // Nothing the masker would take for a secret goes into a file people commit, whatever shape
  // let it pass for a word of the command.
  if (!masks_only_placeholders(out)) return std::nullopt;
  return out;
}

}  // namespace vesk
