#include "cmd/learn/command_reach.hpp"

#include <algorithm>
#include <cctype>
#include <span>
#include <string>

#include "cmd/learn/command_parts.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/destructive_fix.hpp"
#include "secrets/secret_name.hpp"

namespace vesk {
namespace {

using Words = std::vector<std::string_view>;

// A program known to only read or build inside the project, with the subcommands that do:
// empty when every word after it is an argument (ls, grep, pytest), "*" for a runner of the
// project's own targets and scripts (make, just), whose target is checked against
// `kLeavingTargets` instead.
struct ProjectCommand {
  std::string_view program;
  std::string_view subcommands;  // space-separated
};

constexpr std::string_view kScripts = "*";
constexpr std::string_view kNodeScripts = "run run-script test t ls list outdated view info explain why audit build lint typecheck check";

// Commands that only read, wherever they are pointed.
constexpr ProjectCommand kReadingCommands[] = {
    {"ls", ""}, {"cat", ""}, {"head", ""}, {"tail", ""}, {"grep", ""}, {"egrep", ""}, {"fgrep", ""},
    {"rg", ""}, {"ag", ""}, {"ack", ""}, {"find", ""}, {"fd", ""}, {"tree", ""}, {"wc", ""}, {"du", ""},
    {"diff", ""}, {"cmp", ""}, {"jq", ""}, {"file", ""}, {"stat", ""}, {"which", ""}, {"pwd", ""},
    {"echo", ""}, {"printf", ""}, {"sed", ""}, {"awk", ""}, {"sort", ""}, {"uniq", ""}, {"cut", ""},
    {"tr", ""}, {"nl", ""}, {"less", ""}, {"more", ""}, {"basename", ""}, {"dirname", ""}, {"realpath", ""},
    {"readlink", ""}, {"cd", ""}, {"pushd", ""}, {"popd", ""}, {"xxd", ""}, {"od", ""}, {"strings", ""},
    {"column", ""}, {"sha256sum", ""}, {"md5sum", ""}, {"ps", ""},
    {"git", "status log diff show blame grep ls-files ls-tree rev-parse describe shortlog branch show-ref "
            "for-each-ref rev-list merge-base cat-file whatchanged count-objects"},
};

// Tests, builds, linters and the project's own scripts: they write, inside the project unless
// sent elsewhere (`kPlaceOptions`).
constexpr ProjectCommand kBuildingCommands[] = {
    {"cargo", "test build check clippy run bench doc tree metadata nextest"},
    {"go", "test build vet run list doc version"},
    {"npm", kNodeScripts}, {"yarn", kNodeScripts}, {"pnpm", kNodeScripts}, {"bun", kNodeScripts},
    {"deno", "test check lint task run"},
    {"dotnet", "build test run"},
    {"swift", "build test run"},
    {"mix", "test compile run"},
    {"ruff", "check"},
    {"golangci-lint", "run"},
    {"make", kScripts}, {"just", kScripts}, {"ninja", kScripts}, {"mvn", kScripts}, {"gradle", kScripts},
    {"gradlew", kScripts}, {"task", kScripts}, {"rake", kScripts},
    {"cmake", ""}, {"ctest", ""}, {"meson", "compile test"},
    {"pytest", ""}, {"py.test", ""}, {"unittest", ""}, {"tox", ""}, {"nox", ""}, {"jest", ""}, {"vitest", ""},
    {"mocha", ""}, {"ava", ""}, {"rspec", ""}, {"phpunit", ""}, {"tsc", ""}, {"eslint", ""}, {"mypy", ""},
    {"pyright", ""}, {"flake8", ""}, {"pylint", ""}, {"shellcheck", ""}, {"hadolint", ""}, {"stylelint", ""},
    {"rubocop", ""}, {"clippy-driver", ""},
};

// Targets of a project's own scripts that install, publish or deploy: out of the project.
constexpr std::string_view kLeavingTargets[] = {"install", "uninstall", "deploy", "publish", "release", "upload",
                                                "push", "dist-upload"};

// Options with which a reading program writes or runs something else.
struct WritingOptions {
  std::string_view program;
  std::string_view letters;  // short options, alone or in a bundle
  std::string_view words;    // long or single-dash word options, space-separated
};
constexpr WritingOptions kWritingOptions[] = {
    {"sed", "i", "--in-place"},
    {"find", "", "-exec -execdir -ok -okdir -delete -fprint -fprint0 -fprintf -fls"},
    {"sort", "o", "--output"},
    {"awk", "i", "--inplace"},
    {"rg", "", "--pre"},
    {"git", "", "--output"},
    {"cmake", "P", "--install"},
};

// Options that choose where a build or a project's script runs or writes: outside the project,
// the run writes there. ("cd" to such a place moves the rest of the line there.)
constexpr std::string_view kPlaceOptions[] = {"-C",          "--directory", "--prefix",  "--manifest-path", "--cwd",
                                              "-B",          "--build",     "--target-dir", "--out-dir", "--outdir",
                                              "--outDir",    "--basetemp",  "-o",        "--output"};

constexpr std::string_view kPrivilegeRunners[] = {"sudo", "doas", "su", "pkexec", "run0", "gosu", "runuser"};
constexpr std::string_view kPermissionPrograms[] = {"chmod", "chown", "chgrp", "umask", "setfacl", "chattr",
                                                    "chcon", "icacls", "takeown", "setcap"};
constexpr std::string_view kCredentialPrograms[] = {"ssh-add", "ssh-keygen", "ssh-keyscan", "ssh-copy-id",
                                                    "passwd", "htpasswd", "chpasswd", "gpg", "vault", "pass",
                                                    "keyring", "aws-vault", "security"};
constexpr std::string_view kCredentialWords[] = {
    "login", "logout", "auth", "authenticate", "signin", "setup-git", "credential", "credentials", "passwd",
    "password", "token", "unlock", "adduser", "useradd", "usermod", "grant", "revoke", "superuser", "apikey",
    "api-key", "authtoken", "add-authtoken"};
constexpr std::string_view kConfigurationWords[] = {"config", "configure", "set-config", "--global", "--system"};

bool among(std::string_view word, auto& list) { return std::find(std::begin(list), std::end(list), word) != std::end(list); }

bool in_spaced_list(std::string_view list, std::string_view word) {
  while (!list.empty()) {
    const std::size_t space = list.find(' ');
    if (list.substr(0, space) == word) return true;
    if (space == std::string_view::npos) break;
    list.remove_prefix(space + 1);
  }
  return false;
}

std::string_view base_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::string unquoted(std::string_view word) {
  std::string out;
  for (char c : word) {
    if (c != '\'' && c != '"') out += c;
  }
  return out;
}

// A path the command would reach outside the project: absolute (the terminal's devices
// aside), in a home folder, through a variable, or up past the project's folder.
bool outside_project(std::string_view path) {
  constexpr std::string_view kDevices[] = {"/dev/null", "/dev/stdout", "/dev/stderr", "/dev/tty"};
  if (among(path, kDevices)) return false;
  if (path.starts_with('/') || path.starts_with('~') || path.find('$') != std::string_view::npos) return true;
  return path == ".." || path.starts_with("../") || path.find("/../") != std::string_view::npos ||
         path.ends_with("/..");
}

// The target of a redirection that writes ("> f", ">>f", "2>f", "&>f"), when `words[i]` is one.
std::optional<std::string> written_target(const Words& words, std::size_t& i) {
  std::string_view word = words[i];
  std::size_t at = 0;
  while (at < word.size() && std::isdigit(static_cast<unsigned char>(word[at]))) ++at;
  if (at < word.size() && word[at] == '&' && at + 1 < word.size() && word[at + 1] == '>') ++at;
  if (at >= word.size() || word[at] != '>') return std::nullopt;
  while (at < word.size() && (word[at] == '>' || word[at] == '|')) ++at;
  std::string_view target = word.substr(at);
  if (target.empty()) {
    if (i + 1 >= words.size()) return std::nullopt;
    target = words[++i];
  }
  if (target.starts_with('&')) return std::nullopt;  // another descriptor: "2>&1"
  return unquoted(target);
}

bool writes_outside(const Words& words, std::string_view program) {
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (auto target = written_target(words, i); target && outside_project(*target)) return true;
  }
  // tee writes the files it names.
  if (program == "tee") {
    return std::any_of(words.begin(), words.end(),
                       [](std::string_view word) { return !word.starts_with('-') && outside_project(unquoted(word)); });
  }
  return false;
}

std::string_view next_argument(const Words& words, std::size_t after);

const ProjectCommand* find_command(std::span<const ProjectCommand> table, std::string_view program) {
  const auto found = std::find_if(table.begin(), table.end(),
                                  [&](const ProjectCommand& command) { return command.program == program; });
  return found == table.end() ? nullptr : &*found;
}

// A build or script sent to work outside the project ("make -C ../x", "cmake -B /tmp/b"), or
// a "cd" there.
bool placed_outside(const Words& words, const CommandProgram& program) {
  if (program.name == "cd") {
    const std::string_view target = next_argument(words, program.index);
    return target.empty() || target == "-" || outside_project(unquoted(target));
  }
  if (find_command(kReadingCommands, program.name)) return false;
  for (std::size_t i = program.index + 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    if (word == "--") break;
    const std::size_t equals = word.find('=');
    const std::string_view name = word.substr(0, equals);
    if (!among(name, kPlaceOptions)) continue;
    if (equals != std::string_view::npos) {
      if (outside_project(unquoted(word.substr(equals + 1)))) return true;
    } else if (i + 1 < words.size() && outside_project(unquoted(words[i + 1]))) {
      return true;
    }
  }
  return false;
}

bool runs_with_privilege(const Words& words, const CommandProgram& program) {
  for (std::size_t i = 0; i < words.size() && i <= program.index; ++i) {
    if (among(base_name(words[i]), kPrivilegeRunners)) return true;
  }
  return false;
}

// A reading program given an option with which it writes or runs another command.
bool has_writing_option(const Words& words, const CommandProgram& program) {
  for (const WritingOptions& entry : kWritingOptions) {
    if (entry.program != program.name) continue;
    for (std::size_t i = program.index + 1; i < words.size(); ++i) {
      const std::string_view word = words[i];
      if (word == "--") break;
      const std::string_view name = word.substr(0, word.find('='));
      if (in_spaced_list(entry.words, name)) return true;
      if (word.size() < 2 || word[0] != '-' || word[1] == '-') continue;
      // "-i.bak": the letter with its value glued; "-ni": the letter in a bundle.
      if (entry.letters.find(word[1]) != std::string_view::npos) return true;
      if (std::all_of(word.begin() + 1, word.end(), [](unsigned char c) { return std::isalpha(c); }) &&
          std::any_of(word.begin() + 1, word.end(),
                      [&](char c) { return entry.letters.find(c) != std::string_view::npos; }))
        return true;
    }
  }
  return false;
}

// The first word after `after` that is no option.
std::string_view next_argument(const Words& words, std::size_t after) {
  for (std::size_t i = after + 1; i < words.size(); ++i) {
    if (!words[i].starts_with('-')) return words[i];
  }
  return {};
}

std::size_t position_of(const Words& words, std::size_t from, std::string_view word) {
  for (std::size_t i = from; i < words.size(); ++i) {
    if (words[i] == word) return i;
  }
  return words.size();
}

// A program named by a path inside the project ("./gradlew", "scripts/check.sh"): one of its
// own scripts.
bool project_script(std::string_view word) {
  return word.find('/') != std::string_view::npos && !outside_project(word);
}

bool on_the_table(const Words& words, const CommandProgram& program) {
  const std::string_view written = words[program.index];
  const ProjectCommand* entry = find_command(kReadingCommands, program.name);
  if (!entry) entry = find_command(kBuildingCommands, program.name);
  const bool script = project_script(written);
  if (!entry && !script) return false;
  if (entry && !script && written.find('/') != std::string_view::npos) return false;  // "/usr/bin/ls", "~/x/make"
  const std::string_view subcommands = entry ? entry->subcommands : kScripts;
  if (subcommands.empty()) return true;
  if (subcommands == kScripts) {
    const std::string_view name = base_name(written);
    return !among(program.subcommand, kLeavingTargets) && !among(name.substr(0, name.find('.')), kLeavingTargets);
  }
  if (!in_spaced_list(subcommands, program.subcommand)) return false;
  // A project's script run by name: "npm run deploy" leaves the project as "make deploy" does.
  if (program.subcommand == "run" || program.subcommand == "run-script") {
    const std::size_t run = position_of(words, program.index + 1, program.subcommand);
    return !among(next_argument(words, run), kLeavingTargets);
  }
  return true;
}

// Why a command off the table is held back, named by what it reaches; the table alone when it
// reaches nothing vesk can name.
FixRisk off_table_reason(const Words& words, const CommandProgram& program) {
  const bool configures = std::any_of(words.begin() + static_cast<std::ptrdiff_t>(program.index), words.end(),
                                      [](std::string_view word) {
                                        return among(word.substr(0, word.find('=')), kConfigurationWords);
                                      });
  if (among(program.name, kCredentialPrograms)) return FixRisk::Credentials;
  for (std::size_t i = program.index; i < words.size(); ++i) {
    const std::string word = lower(unquoted(words[i]));
    const std::size_t name_at = std::min(word.find_first_not_of('-'), word.size());
    if (among(std::string_view(word).substr(name_at), kCredentialWords) ||
        word.find("credential") != std::string::npos || word.find("authtoken") != std::string::npos ||
        word.find("_auth") != std::string::npos)
      return FixRisk::Credentials;
    // A configuration command setting a secret: "aws configure set aws_secret_access_key ...".
    if (configures && i > program.index && names_a_secret(unquoted(words[i].substr(0, words[i].find('=')))))
      return FixRisk::Credentials;
  }
  if (configures) return FixRisk::Configuration;
  if (among(program.name, kPermissionPrograms) ||
      std::any_of(words.begin(), words.end(), [](std::string_view word) {
        return word.starts_with("--chmod") || word.starts_with("--chown");
      }))
    return FixRisk::Permissions;
  if (writes_outside(words, program.name)) return FixRisk::OutsideProject;
  return FixRisk::NotReadOrBuild;
}

}  // namespace

std::optional<FixRisk> command_reach(const Words& words) {
  const CommandProgram program = command_program(words);
  if (runs_with_privilege(words, program)) return FixRisk::RaisedPrivilege;
  if (program.index >= words.size()) return FixRisk::NotReadOrBuild;
  if (!on_the_table(words, program)) return off_table_reason(words, program);
  if (writes_outside(words, program.name) || placed_outside(words, program)) return FixRisk::OutsideProject;
  if (has_writing_option(words, program)) return FixRisk::NotReadOrBuild;
  // A substitution runs a command of its own, which the table never saw.
  if (std::any_of(words.begin(), words.end(), [](std::string_view word) {
        return word.find("$(") != std::string_view::npos || word.find('`') != std::string_view::npos ||
               word.find("<(") != std::string_view::npos || word.find(">(") != std::string_view::npos;
      }))
    return FixRisk::NotReadOrBuild;
  return std::nullopt;
}

std::optional<FixRisk> line_reach(std::string_view line) {
  std::optional<FixRisk> worst;
  for (const CommandPart& part : command_parts(line)) {
    const std::optional<FixRisk> reach = command_reach(command_words(part.text));
    if (reach && (!worst || *reach < *worst)) worst = reach;
  }
  return worst;
}

}  // namespace vesk
