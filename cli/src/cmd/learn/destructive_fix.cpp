/*
 * Judges whether a fix turned a failed command into a dangerous one. Both word lists go through
 * the same steps: program_index skips runners, their options and assignments to reach the program,
 * and subcommand_of takes the next word that is no option. options_of then picks the table entry
 * for the fixed command's program, and that entry reads the options of both commands.
 * fix_is_destructive compares the two option sets in a row of checks and answers true at the first
 * that matches. command_program exposes the same program lookup to other callers.
 */
#include "cmd/learn/destructive_fix.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <optional>
#include <string>

namespace vesk {
namespace {

using Words = std::vector<std::string_view>;

// What a program's options mean. `subcommand` empty: whatever the subcommand.
struct ProgramOptions {
  // Compared with the program word once its folder is cut off, so "/bin/rm" finds the "rm" entry.
  std::string_view program;
  std::string_view subcommand;
  std::string_view forcing_letters;  // short options that force, delete or overwrite in place
  // For git commit, whose valued letters include "m", "-mn" reads as the letter "m" alone, the "n"
  // being the start of the message, so it is not taken for the forcing "-n".
  std::string_view valued_letters;   // short options that take a value: a bundle ends there
  // Unused slots stay empty and are skipped when matched; a listed name also matches any typed
  // abbreviation of three letters or more.
  std::array<std::string_view, 6> forcing_names;  // long options, without their dashes
  std::string_view safety_letters;   // short options that keep the run safe
  std::array<std::string_view, 4> safety_names;
};

// options_of returns the entry whose subcommand equals the command's at once; failing that, the
// program's entry with an empty subcommand. Every git entry names a subcommand, so a git
// subcommand not listed here gets no entry, and only the program-independent lists below apply to
// it.
constexpr ProgramOptions kPrograms[] = {
    {"git", "push", "fd", "o", {"force", "force-with-lease", "force-if-includes", "delete", "mirror", "prune"}, "n", {"dry-run"}},
    {"git", "clean", "fdxX", "e", {"force"}, "ni", {"dry-run", "interactive"}},
    {"git", "reset", "", "", {"hard", "merge", "keep"}, "", {}},
    {"git", "checkout", "fB", "b", {"force", "overwrite-ignore", "discard-changes"}, "", {}},
    {"git", "switch", "fC", "c", {"force", "discard-changes", "force-create"}, "", {}},
    {"git", "branch", "dDfMC", "", {"delete", "force"}, "", {}},
    {"git", "tag", "fd", "mFu", {"force", "delete"}, "", {}},
    {"git", "commit", "n", "mFcCt", {"no-verify", "amend"}, "", {"dry-run"}},
    {"git", "add", "f", "", {"force"}, "n", {"dry-run"}},
    {"git", "rm", "fr", "", {"force"}, "n", {"dry-run"}},
    {"git", "mv", "f", "", {"force"}, "n", {"dry-run"}},
    {"git", "fetch", "f", "", {"force", "prune", "prune-tags"}, "", {"dry-run"}},
    {"git", "pull", "f", "", {"force", "prune"}, "", {}},
    {"git", "worktree", "f", "", {"force"}, "", {}},
    {"git", "stash", "", "m", {}, "", {}},
    {"rm", "", "frRd", "", {"force", "recursive", "dir", "no-preserve-root"}, "iI", {"interactive"}},
    {"cp", "", "f", "tS", {"force", "remove-destination"}, "in", {"interactive", "no-clobber"}},
    {"mv", "", "f", "tS", {"force"}, "in", {"interactive", "no-clobber"}},
    {"ln", "", "f", "tS", {"force"}, "i", {"interactive"}},
    {"sed", "", "i", "efl", {"in-place"}, "", {}},
    {"perl", "", "i", "eEIlmMxCd", {}, "", {}},
    {"ruby", "", "i", "eIrCE", {"in-place"}, "", {}},
    {"clang-format", "", "i", "", {}, "", {"dry-run"}},
    {"yapf", "", "i", "", {"in-place"}, "", {"diff"}},
    {"autopep8", "", "i", "", {"in-place"}, "", {"diff"}},
    {"prettier", "", "w", "", {"write"}, "cl", {"check", "list-different"}},
    {"gofmt", "", "w", "r", {}, "ld", {}},
    {"goimports", "", "w", "", {}, "ld", {}},
    {"shfmt", "", "w", "i", {"write"}, "ld", {"list", "diff"}},
    {"curl", "", "k", "oHdXuAeFTw", {"insecure"}, "", {}},
    {"rsync", "", "", "e", {"delete", "remove-source-files"}, "n", {"dry-run"}},
    {"npm", "", "f", "", {"force"}, "", {"dry-run"}},
    {"docker", "rm", "fv", "", {"force", "volumes"}, "", {}},
    {"docker", "rmi", "f", "", {"force"}, "", {}},
    {"docker", "system", "fa", "", {"force", "all", "volumes"}, "", {}},
    {"docker", "volume", "fa", "", {"force", "all"}, "", {}},
    {"docker", "image", "fa", "", {"force", "all"}, "", {}},
    {"docker", "container", "fv", "", {"force", "volumes"}, "", {}},
    {"docker", "compose", "v", "fp", {"volumes", "rmi", "remove-orphans", "force-recreate"}, "", {}},
    {"terraform", "", "", "", {"auto-approve", "destroy", "replace"}, "", {}},
    {"kubectl", "", "", "", {"grace-period", "overwrite", "cascade"}, "", {"dry-run"}},
};

// Long options that force, delete, overwrite or skip a safety check for any program that has
// them; a name that starts with one of the first three and a dash belongs to the family.
constexpr std::string_view kForcingNames[] = {
    "force", "delete", "no-verify", "fix", "write", "in-place", "inplace", "overwrite", "hard", "purge", "prune",
    "no-preserve-root", "unsafe-fixes", "allow-dirty", "allow-staged", "insecure", "no-check-certificate",
    "nogpgcheck", "allow-unauthenticated", "break-system-packages", "auto-approve", "unsafe-perm",
    "dangerously-skip-permissions", "yolo"};
// Matched as prefixes of the lowercased long name, so "--force-push" or "--delete-branch" count
// without being listed.
constexpr std::string_view kForcingFamilies[] = {"force-", "delete-", "no-verify-", "dangerously-"};
// Long options whose loss makes any program's run a real one.
constexpr std::string_view kSafetyNames[] = {"dry-run", "check", "check-only", "diff", "interactive", "no-clobber",
                                             "list-different"};
// Words that, added after the program, make the command one that deletes or rewrites.
constexpr std::string_view kActionWords[] = {"prune", "drop", "clear", "purge", "destroy", "delete", "wipe",
                                             "reset", "clean", "uninstall", "rm", "rmi", "fix", "remove"};
// Programs that run the next word as the command.
constexpr std::string_view kRunners[] = {"sudo", "doas", "env", "npx", "bunx", "pnpx", "uvx", "nice", "time",
                                         "command", "exec", "nohup"};
// Taken as a runner subcommand only right after one of the package managers that program_index
// names: "uv run pytest" runs pytest, but "docker run" stays docker.
constexpr std::string_view kRunnerSubcommands[] = {"exec", "run", "dlx", "x"};  // "pnpm exec", "uv run"

// "/usr/bin/rm" gives "rm"; a word without a slash is returned whole.
std::string_view base_name(std::string_view word) {
  const std::size_t slash = word.rfind('/');
  return slash == std::string_view::npos ? word : word.substr(slash + 1);
}

// A linear search that accepts both the constexpr arrays and vectors.
bool contains(auto& list, std::string_view word) { return std::find(std::begin(list), std::end(list), word) != std::end(list); }

// An environment assignment such as "FOO=1": "=x" has nothing before the sign and "--opt=x" is an
// option, so neither counts.
bool assignment(std::string_view word) {
  const std::size_t equals = word.find('=');
  return equals != std::string_view::npos && equals > 0 && !word.starts_with('-');
}

// Where the program the command runs stands, past runners, their options and assignments.
std::size_t program_index(const Words& words) {
  std::size_t at = 0;
  while (at < words.size()) {
    const std::string_view word = base_name(words[at]);
    // A dashed word is skipped only past the first word, as an option of a runner before it.
    // Example: "sudo -E FOO=1 npx eslint" moves past sudo, -E, FOO=1 and npx and stops at eslint,
    // index 4.
    if (assignment(words[at]) || (at > 0 && words[at].starts_with('-'))) {
      ++at;
    } else if (contains(kRunners, word)) {
      ++at;
    } else if (at + 2 < words.size() && words[at + 1] == "-m" && word.starts_with("python")) {
      at += 2;  // "python -m pytest" runs pytest
    } else if (at + 1 < words.size() && contains(kRunnerSubcommands, words[at + 1]) &&
               (word == "pnpm" || word == "yarn" || word == "bundle" || word == "poetry" || word == "uv" ||
                word == "pipenv" || word == "hatch" || word == "pdm" || word == "bun")) {
      at += 2;
    } else {
      break;
    }
  }
  // Equals the word count when every word was a runner, option or assignment, which callers take
  // as no program.
  return at;
}

// The first word after the program that does not start with a dash; "-C" and "-c" consume their
// value, so "git -C repo push" yields "push", not "repo". Empty when there is none, which then
// matches entries with no subcommand.
std::string_view subcommand_of(const Words& words, std::size_t program) {
  for (std::size_t i = program + 1; i < words.size(); ++i) {
    if (!words[i].starts_with('-')) return words[i];
    if (words[i] == "-C" || words[i] == "-c") ++i;  // git -C DIR, git -c NAME=VALUE
  }
  return {};
}

std::string lower(std::string_view text) {
  std::string out(text);
  // The cast keeps std::tolower defined for bytes above 127.
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

// The long option's name without its dashes and value; none for anything else.
std::optional<std::string_view> long_name(std::string_view word) {
  // "--" alone ends the options and is no name; "--force=yes" gives "force".
  if (!word.starts_with("--") || word.size() == 2) return std::nullopt;
  std::string_view name = word.substr(2);
  return name.substr(0, name.find('='));
}

// The letters of a bundle of short options, up to one that takes a value.
std::string short_letters(std::string_view word, std::string_view valued) {
  std::string letters;
  // A lone "-", a long option or a word without a dash yields no letters.
  if (word.size() < 2 || word[0] != '-' || word[1] == '-') return letters;
  for (std::size_t i = 1; i < word.size(); ++i) {
    const char c = word[i];
    // Letters only: "-n5" gives "n" and "-1" gives nothing.
    if (!std::isalpha(static_cast<unsigned char>(c))) break;
    letters += c;
    // The valued letter itself is kept before stopping, so it can still be matched as a forcing or
    // safety letter.
    if (valued.find(c) != std::string_view::npos) break;
  }
  return letters;
}

// A typed name names the option when equal to it or, three letters or more, an abbreviation.
bool names_option(std::string_view typed, std::string_view name) {
  // "forc" names "force", while "fo" is too short to name anything but itself.
  return typed == name || (typed.size() >= 3 && name.starts_with(typed));
}

bool forcing_long(std::string_view typed, const ProgramOptions* entry) {
  // Only this check lowercases. The general lists are matched exactly or by family prefix, and
  // only the entry's own names accept abbreviations, so "--forc" counts for git push but not for a
  // program without an entry.
  const std::string name = lower(typed);
  if (std::any_of(std::begin(kForcingNames), std::end(kForcingNames), [&](std::string_view n) { return name == n; }))
    return true;
  if (std::any_of(std::begin(kForcingFamilies), std::end(kForcingFamilies),
                  [&](std::string_view family) { return name.starts_with(family); }))
    return true;
  return entry && std::any_of(entry->forcing_names.begin(), entry->forcing_names.end(), [&](std::string_view n) {
           return !n.empty() && names_option(name, n);
         });
}

// Unlike forcing_long this compares the name as typed, without lowercasing; "--dry" matches git
// push's "dry-run" as an abbreviation.
bool safety_long(std::string_view typed, const ProgramOptions* entry) {
  if (contains(kSafetyNames, typed)) return true;
  return entry && std::any_of(entry->safety_names.begin(), entry->safety_names.end(),
                              [&](std::string_view n) { return !n.empty() && names_option(typed, n); });
}

const ProgramOptions* options_of(std::string_view program, std::string_view subcommand) {
  const ProgramOptions* general = nullptr;
  for (const ProgramOptions& entry : kPrograms) {
    if (entry.program != program) continue;
    // An exact subcommand match wins at once. The general entry is only a fallback, so "docker rm"
    // takes its own entry and "rm foo" takes the general rm entry.
    if (entry.subcommand == subcommand) return &entry;
    if (entry.subcommand.empty()) general = &entry;
  }
  return general;
}

// Every option of the command in the program's own terms: short letters and long names.
struct OptionSet {
  // The short letters of every bundle run together, losing order and grouping, so "-rf" and "-r
  // -f" give the same set.
  std::string letters;
  std::vector<std::string_view> names;
  // Positional words and whole single-dash words, the latter for options such as find's "-delete".
  std::vector<std::string_view> words;
};

OptionSet options_in(const Words& words, std::size_t program, const ProgramOptions* entry) {
  OptionSet set;
  for (std::size_t i = program + 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    // Everything after "--" is an operand, so "rm -- -f" adds no "f".
    if (word == "--") break;
    if (auto name = long_name(word)) {
      set.names.push_back(*name);
    } else if (word.starts_with('-')) {
      // Without an entry no letter is known to take a value, and the whole bundle is read.
      set.letters += short_letters(word, entry ? entry->valued_letters : std::string_view());
      set.words.push_back(word);  // "-delete", "-auto-approve"
    } else {
      set.words.push_back(word);
    }
  }
  return set;
}

bool git_push_forcing_refspec(std::string_view program, std::string_view subcommand, const Words& fixed,
                              const Words& failed) {
  if (program != "git" || subcommand != "push") return false;
  // "+main" force-pushes and ":old" deletes a remote branch; a bare ":" is excluded, and a refspec
  // the failed command already had does not count.
  return std::any_of(fixed.begin(), fixed.end(), [&](std::string_view word) {
    return (word.starts_with('+') || (word.starts_with(':') && word.size() > 1)) &&
           std::find(failed.begin(), failed.end(), word) == failed.end();
  });
}

}  // namespace

CommandProgram command_program(const Words& words) {
  const std::size_t at = program_index(words);
  // No program: the index is the word count and both names stay empty.
  if (at >= words.size()) return CommandProgram{.index = words.size(), .name = {}, .subcommand = {}};
  return CommandProgram{.index = at, .name = base_name(words[at]), .subcommand = subcommand_of(words, at)};
}

bool fix_is_destructive(const Words& failed, const Words& fixed) {
  // The entry comes from the fixed command alone and is applied to the failed one too, so both are
  // read in the same program's terms.
  const std::size_t program_at = program_index(fixed);
  if (program_at >= fixed.size()) return false;
  const std::string_view program = base_name(fixed[program_at]);
  const std::string_view subcommand = subcommand_of(fixed, program_at);
  const ProgramOptions* entry = options_of(program, subcommand);
  // When the failed command has no program its index is its size and its option set stays empty,
  // so any forcing option in the fix counts as added.
  const std::size_t failed_program = std::min(program_index(failed), failed.size());
  const OptionSet before = options_in(failed, failed_program, entry);
  const OptionSet after = options_in(fixed, program_at, entry);

  // Each check answers true at its first match; their order decides only which check fires, not
  // the result.
  for (std::string_view name : after.names) {
    if (forcing_long(name, entry) && !contains(before.names, name)) return true;
  }
  // A safety option present before and gone after, as in "git push --dry-run" fixed to "git push".
  for (std::string_view name : before.names) {
    if (safety_long(name, entry) && !contains(after.names, name)) return true;
  }
  // Short letters mean something only with a known entry: "rm -r x" fixed to "rm -rf x" adds "f"
  // and is destructive, whereas reordering "-rf" to "-fr" adds nothing.
  if (entry) {
    for (char letter : entry->forcing_letters) {
      if (after.letters.find(letter) != std::string::npos && before.letters.find(letter) == std::string::npos)
        return true;
    }
    // "cp -i a b" fixed to "cp a b" loses the safety letter "i".
    for (char letter : entry->safety_letters) {
      if (before.letters.find(letter) != std::string::npos && after.letters.find(letter) == std::string::npos)
        return true;
    }
  }
  // Single-dash word options: find's "-delete", terraform's "-auto-approve".
  for (std::string_view word : after.words) {
    // The name runs from after the dash to before any "="; with no "=", find returns npos and the
    // length wraps to the rest of the word. Words of three characters or fewer, such as "-rf", are
    // left to the letter checks, and only the program-independent lists apply.
    if (word.size() > 3 && word[0] == '-' && word[1] != '-' && forcing_long(word.substr(1, word.find('=') - 1), nullptr) &&
        !contains(before.words, word))
      return true;
  }
  // An action word counts only when it appears nowhere in the failed command, not even past "--":
  // "docker image ls" fixed to "docker image prune" is destructive.
  for (std::string_view word : after.words) {
    if (!word.starts_with('-') && contains(kActionWords, word) && !contains(before.words, word) &&
        std::find(failed.begin(), failed.end(), word) == failed.end())
      return true;
  }
  // Reached only when no option or word check fired.
  return git_push_forcing_refspec(program, subcommand, fixed, failed);
}

}  // namespace vesk
