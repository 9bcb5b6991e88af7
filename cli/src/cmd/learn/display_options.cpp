/*
 * Lists, per program and subcommand, the options that change only what a command shows or are
 * otherwise harmless, and reads a typed option word against those lists. Each table is one
 * space-separated string parsed anew on every call: listed_entry finds a token by its name,
 * option_names lists the names, and choices_of splits a bracketed value list. display_option tries
 * every table that fits the program and subcommand and returns the first reading, saying whether
 * the option takes the next word as its value. display_option_choices returns an option's fixed
 * values, falling back to a close misspelling of a listed name.
 */
#include "cmd/learn/display_options.hpp"

#include <cctype>
#include <string>
#include <vector>

#include "cmd/learn/correction_rules.hpp"

namespace vesk {
namespace {

// Space-separated options: "-x" a flag, "-x=" one that takes a value (glued or the next word),
// "--name" and "--name=" likewise, "-name" a single-dash word option, "-<n>" a count such as
// "-20", and "--" where what follows it is read the same (git checkout's "--" would turn a
// branch into files to restore). An empty subcommand: whatever words follow the program.
struct ProgramDisplay {
  std::string_view program;
  // Tables with an empty subcommand are tried alongside the subcommand's own table, in array
  // order.
  std::string_view subcommand;
  // Tokens may hold no blanks, since every parser here splits at each blank; choice lists are
  // therefore written without spaces.
  std::string_view options;
};

// The fixed choices of an option's value, in brackets after its name: such a value says only
// how the output looks, and a rule may name it.
#define CHOICES_COLOR "(always,never,auto)"
// Pasted by string-literal concatenation right after an option name: "--format=" CHOICES_PRETTY
// becomes the single token "--format=(oneline,...)", while "--color" CHOICES_COLOR, without the
// sign, becomes a flag whose value can only be glued on with "=".
#define CHOICES_PRETTY "(oneline,short,medium,full,fuller,reference,email,raw)"
#define CHOICES_DATES "(relative,local,iso,iso8601,iso-strict,rfc,rfc2822,short,raw,human,unix,default)"
#define CHOICES_MESSAGE_FORMAT "(human,short,json,json-diagnostic-short,json-diagnostic-rendered-ansi,json-render-diagnostics)"
#define CHOICES_ESLINT_FORMATS "(stylish,json,json-with-metadata,html,compact,unix,visualstudio,checkstyle,junit,tap,table,codeframe)"
#define CHOICES_KUBECTL_OUTPUT "(wide,yaml,json,name,jsonpath,custom-columns,go-template,template)"

// Shared by grep, egrep, fgrep and git grep; "-<n>" admits a context count such as "-5".
constexpr std::string_view kGrepOptions =
    "-a -i -n -r -R -l -L -c -v -w -x -o -h -H -E -F -G -P -s -q -I -b -A= -B= -C= -e= -m= --text --ignore-case "
    "--line-number --recursive --dereference-recursive --files-with-matches --files-without-match --count "
    "--invert-match --word-regexp --line-regexp --only-matching --no-filename --with-filename --extended-regexp "
    "-- --fixed-strings --basic-regexp --perl-regexp --no-messages --quiet --silent --byte-offset --after-context= "
    "--before-context= --context= --regexp= --max-count= --include= --exclude= --exclude-dir= --color(always,never,auto) "
    "--colour(always,never,auto) -<n>";

// Shared by git log and git reflog.
constexpr std::string_view kGitLogOptions =
    "-- --oneline -n= --max-count= -<n> --stat --shortstat --numstat --name-only --name-status --graph --decorate(short,full,auto,no) "
    "--no-decorate --all --branches --tags --remotes -p -u --patch --no-patch -s --format=" CHOICES_PRETTY " --pretty=" CHOICES_PRETTY
    " --abbrev-commit "
    "--reverse --author= --committer= --since= --until= --after= --before= --grep= -i --regexp-ignore-case "
    "--no-merges --merges --first-parent --follow -S= -G= -L= --date=" CHOICES_DATES " --relative-date --color" CHOICES_COLOR " --no-color "
    "--summary --skip= --left-right --cherry-pick --topo-order --date-order --full-history --abbrev= -w "
    "--ignore-all-space -M -C --find-renames --walk-reflogs -g";

// Used by git diff alone; git show has its own list below.
constexpr std::string_view kGitDiffOptions =
    "-- --stat --shortstat --numstat --name-only --name-status --cached --staged -w -b --ignore-all-space "
    "--ignore-space-change --word-diff --color-words --no-color --color" CHOICES_COLOR " -U= --unified= -M -C --find-renames "
    "--summary --check --merge-base --minimal --patience --histogram -R -p -u --patch --no-patch --raw "
    "--abbrev= --relative --exit-code --quiet";

// Order decides which reading wins when more than one table fits: git's subcommand tables come
// before the general git entry, and npm's before its general entry. An empty option string, as for
// env and git stash, reads no option at all.
constexpr ProgramDisplay kPrograms[] = {
    {"grep", "", kGrepOptions},
    {"egrep", "", kGrepOptions},
    {"fgrep", "", kGrepOptions},
    {"rg", "",
     "-- -i -n -N -l -c -w -v -F -x -o -u -S -s -L -a -P -U --hidden --no-ignore --no-ignore-vcs --smart-case "
     "--case-sensitive --ignore-case --line-number --no-line-number --files-with-matches --files-without-match "
     "--count --count-matches --word-regexp --invert-match --fixed-strings --line-regexp --only-matching "
     "--follow --text --pcre2 --multiline --files --json --stats --no-heading --heading --vimgrep -g= --glob= "
     "--iglob= -t= --type= -T= --type-not= -A= -B= -C= --after-context= --before-context= --context= -e= "
     "--regexp= -m= --max-count= --max-depth= -d= --max-columns= --sort=(path,modified,accessed,created,none) "
     "--sortr=(path,modified,accessed,created,none) --color=(never,auto,always,ansi) --colors= --column "
     "--trim -0 --null --type-list --debug"},
    {"ls", "",
     "-- -a -A -l -h -t -r -S -R -1 -d -F -G -i -n -g -o -p -s -x -X -v -c -u -U -C -m -Q -L --all --almost-all "
     "--human-readable --recursive --reverse --directory --classify --inode --numeric-uid-gid --size "
     "--color(always,auto,never,yes,no,force,tty,if-tty,none) --sort=(none,size,time,version,extension,width) "
     "--time=(atime,access,use,ctime,status,mtime,modification,birth,creation) --time-style=(full-iso,long-iso,iso,"
     "locale) --full-time --group-directories-first --format=(across,commas,horizontal,long,single-column,verbose,"
     "vertical) --width= -w= --ignore= -I= --hide= --literal --quoting-style=(literal,locale,shell,shell-always,"
     "shell-escape,shell-escape-always,c,escape) --indicator-style=(none,slash,file-type,classify) --dereference -H "
     "--si"},
    {"tree", "", "-a -d -f -i -l -s -h -p -u -g -D -F -C -n -J -X -L= -P= -I= --gitignore --dirsfirst --noreport "
                 "--prune --du --charset= -v -t -r --matchdirs --ignore-case"},
    {"find", "",
     "-name= -iname= -path= -ipath= -wholename= -regex= -iregex= -type= -xtype= -maxdepth= -mindepth= -size= "
     "-mtime= -mmin= -atime= -amin= -ctime= -cmin= -newer= -empty -user= -group= -perm= -links= -print -print0 "
     "-ls -not -and -or -a -o -true -false -readable -writable -executable -follow -xdev -mount -depth -L -H -P "
     "-samefile= -inum= -nouser -nogroup -prune -quit -printf= -regextype= -daystart -noleaf -O<n>"},
    {"head", "", "-n= -c= -q -v -z --lines= --bytes= --quiet --silent --verbose -<n>"},
    {"tail", "", "-n= -c= -q -v -z --lines= --bytes= --quiet --silent --verbose -<n>"},
    {"cat", "", "-n -b -A -v -e -E -t -T -s --number --number-nonblank --show-all --show-ends --show-tabs "
                "--show-nonprinting --squeeze-blank"},
    {"wc", "", "-l -w -c -m -L --lines --words --bytes --chars --max-line-length"},
    {"du", "", "-s -h -a -c -d= -x -k -m -b -L --summarize --human-readable --all --total --max-depth= "
               "--one-file-system --apparent-size --si --exclude= --time"},
    {"df", "", "-h -H -T -i -k -m -a -l -P --human-readable --si --print-type --inodes --local --all --total "
               "--output= -t= -x="},
    {"diff", "", "-u -U= -c -C= -r -q -N -w -b -B -i -y -W= -p -s -a -t --unified= --context= --recursive --brief "
                 "--new-file --ignore-all-space --ignore-space-change --ignore-blank-lines --ignore-case "
                 "--side-by-side --width= --show-c-function --report-identical-files --text --color(never,always,auto) --normal "
                 "--strip-trailing-cr --suppress-common-lines --exclude= -x="},
    {"jq", "", "-r -j -c -S -M -C -e -s -n -a --raw-output --join-output --compact-output --sort-keys "
               "--monochrome-output --color-output --exit-status --slurp --null-input --ascii-output --tab "
               "--indent= --arg= --argjson= --raw-input -R"},
    {"sed", "", "-n -E -r -s -z -u --quiet --silent --regexp-extended --separate --null-data --unbuffered --debug "
                "-e= --expression= --posix"},
    {"ps", "", "-e -f -A -a -x -u= -p= -o= -l -F -H --forest --sort= -ww -w --no-headers"},
    {"stat", "", "-c= -f -L -t --format= --printf= --file-system --dereference --terse"},
    {"file", "", "-b -i -L -z --brief --mime --mime-type --mime-encoding --dereference"},
    {"which", "", "-a --all"},
    {"env", "", ""},
    {"git", "log", kGitLogOptions},
    {"git", "shortlog", "-s -n -e -c --summary --numbered --email --all --since= --until= --format= --committer"},
    {"git", "reflog", kGitLogOptions},
    {"git", "diff", kGitDiffOptions},
    {"git", "show", "-- --stat --shortstat --numstat --name-only --name-status --oneline --format=" CHOICES_PRETTY
                    " --pretty=" CHOICES_PRETTY " -s --no-patch -p --patch --abbrev-commit --color" CHOICES_COLOR " --no-color -w "
                    "--summary --date=" CHOICES_DATES " -U= --unified= "
                    "-M -C --raw --word-diff --quiet"},
    {"git", "status", "-s --short -b --branch --porcelain --porcelain=(v1,v2) --long -u --untracked-files=(no,normal,all) "
                      "--ignored --ignored=(traditional,no,matching) -v --verbose --show-stash --ahead-behind --no-ahead-behind --column --no-column "
                      "-z --renames --no-renames"},
    {"git", "branch", "-a -r -v -vv --all --remotes --verbose --list -l --show-current --contains= --no-contains= "
                      "--merged --no-merged --sort= --format= --points-at= --color --no-color --column "
                      "--no-column -i --ignore-case --abbrev="},
    {"git", "tag", "-l --list -n -n<n> --sort= --contains= --no-contains= --merged --no-merged --points-at= "
                   "--format= --column --no-column -i --ignore-case"},
    {"git", "blame", "-L= -w -e -s -l -t -n -f -c -p -M -C --porcelain --line-porcelain --show-email "
                     "--show-name --show-number --date= --abbrev= --root --incremental --color-lines "
                     "--color-by-age"},
    {"git", "grep", kGrepOptions},
    {"git", "remote", "-v --verbose"},
    {"git", "ls-files", "-c -d -m -o -i -s -u -k -z -t -v --cached --deleted --modified --others --ignored "
                        "--stage --unmerged --killed --exclude-standard --exclude= -x= --directory --full-name "
                        "--error-unmatch --abbrev= --format= --recurse-submodules"},
    {"git", "ls-tree", "-r -t -d -l -z --name-only --name-status --full-name --full-tree --abbrev= --format= "
                       "--long"},
    {"git", "rev-parse", "--short --short= --abbrev-ref --show-toplevel --git-dir --git-common-dir --is-inside-work-tree "
                         "--show-prefix --show-cdup --verify --symbolic --symbolic-full-name --all --branches "
                         "--tags -q --quiet"},
    {"git", "describe", "--tags --all --long --always --abbrev= --exact-match --contains --match= --exclude= "
                        "--first-parent --dirty"},
    {"git", "config", "--get --get-all --get-regexp --list -l --show-origin --show-scope --name-only --global "
                      "--system --local --worktree -z --null --type= --default="},
    {"git", "stash", ""},
    // Not display options, but safe ones: what the command would otherwise ask for, or a note.
    {"git", "commit", "-m= --message= -s --signoff -v --verbose -q --quiet"},
    {"git", "", "--no-pager -P --no-optional-locks"},
    // Options after "--" of a test command reach the test binary.
    {"cargo", "test", "-- -q -v -vv --quiet --verbose --all-targets --workspace --lib --bins --tests --doc -p= "
                      "--package= --test= --message-format=" CHOICES_MESSAGE_FORMAT " --color=(auto,always,never) --no-fail-fast --nocapture "
                      "--show-output "
                      "--exact --ignored --include-ignored --list --test-threads= --format="},
    {"cargo", "check", "-q -v -vv --quiet --verbose --all-targets --workspace --lib --bins --tests -p= --package= "
                       "--message-format=" CHOICES_MESSAGE_FORMAT " --color=(auto,always,never)"},
    {"cargo", "build", "-q -v -vv --quiet --verbose --message-format=" CHOICES_MESSAGE_FORMAT " --color=(auto,always,never)"},
    {"cargo", "clippy", "-q -v --quiet --verbose --all-targets --workspace -p= --package= --message-format=" CHOICES_MESSAGE_FORMAT
                        " --color=(auto,always,never)"},
    {"go", "test", "-v -run= -count= -short -race -cover -json -failfast -list= -timeout= -bench= -benchmem"},
    {"go", "vet", "-json"},
    {"go", "list", "-m -json -f= -u -deps -test"},
    {"pytest", "", "-- -v -vv -q -x -s -l -r= -k= -m= --tb=(auto,long,short,line,native,no) --lf --ff --co --collect-only --maxfail= --no-header "
                   "--verbose --quiet --exitfirst --showlocals --durations= --color=(yes,no,auto) -p= --strict-markers "
                   "--last-failed --failed-first -W="},
    {"tsc", "", "--noEmit --pretty --listFiles --listFilesOnly --extendedDiagnostics --diagnostics "
                "--traceResolution --showConfig --explainFiles --noErrorTruncation"},
    {"eslint", "", "--format=" CHOICES_ESLINT_FORMATS " -f=" CHOICES_ESLINT_FORMATS " --max-warnings= --quiet --no-color --color --debug --print-config= --ext="},
    {"npm", "ls", "--depth= --all -a --json --long -l --parseable -p --omit= --prod --dev --global -g"},
    {"npm", "outdated", "--json --long -l --all -a --parseable -p --depth= --global -g"},
    {"npm", "view", "--json"},
    {"npm", "", "--silent -s --loglevel=(silent,error,warn,notice,http,info,verbose,silly) --no-color "
                "--color=(always,true,false) --json"},
    {"docker", "ps", "-a -q -s -l -n= --all --quiet --size --latest --last= --no-trunc --format= --filter= -f="},
    {"docker", "images", "-a -q --all --quiet --no-trunc --digests --format= --filter= -f="},
    {"docker", "logs", "-t -n= --tail= --since= --until= --timestamps --details"},
    {"docker", "inspect", "-f= --format= -s --size --type="},
    {"kubectl", "get", "-o=" CHOICES_KUBECTL_OUTPUT " --output=" CHOICES_KUBECTL_OUTPUT " -A --all-namespaces -n= --namespace= -l= --selector= --show-labels "
                       "--field-selector= --sort-by= --no-headers -L= --label-columns= --show-kind --chunk-size="},
    {"kubectl", "describe", "-n= --namespace= -A --all-namespaces -l= --selector= --show-events="},
    {"kubectl", "logs", "-n= --namespace= -c= --container= --tail= --since= --timestamps --previous -p "
                        "--all-containers --prefix -l= --selector="},
};

#undef CHOICES_COLOR
#undef CHOICES_PRETTY
#undef CHOICES_DATES
#undef CHOICES_MESSAGE_FORMAT
#undef CHOICES_ESLINT_FORMATS
#undef CHOICES_KUBECTL_OUTPUT

// The entry of the table naming `entry` ("--tb=", "-o="), its choices included; empty when
// none does.
std::string_view listed_entry(std::string_view options, std::string_view entry) {
  // Tokens are compared only up to any "(", so the entry "--tb=" finds "--tb=(auto,long,...)"
  // while "--tb" does not, the "=" being part of the name. The returned view points into the
  // table's own text.
  std::size_t at = 0;
  while (at < options.size()) {
    std::size_t end = options.find(' ', at);
    if (end == std::string_view::npos) end = options.size();
    const std::string_view token = options.substr(at, end - at);
    if (token.substr(0, token.find('(')) == entry) return token;
    // Past the last token this exceeds the size and ends the loop.
    at = end + 1;
  }
  return {};
}

bool listed(std::string_view options, std::string_view entry) { return !listed_entry(options, entry).empty(); }

// "a,b,c" of "--name=(a,b,c)".
std::vector<std::string_view> choices_of(std::string_view token) {
  // "--tb=(auto,long)" gives "auto" and "long"; a token without a bracketed list gives none.
  std::vector<std::string_view> choices;
  const std::size_t open = token.find('(');
  if (open == std::string_view::npos || !token.ends_with(')')) return choices;
  // Drops both brackets, leaving the comma-separated list.
  std::string_view list = token.substr(open + 1, token.size() - open - 2);
  while (!list.empty()) {
    const std::size_t comma = list.find(',');
    // With no comma left, substr up to npos takes the rest as the last choice.
    choices.push_back(list.substr(0, comma));
    // The list then empties and the loop ends.
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return choices;
}

// Every option name of the table: "--tb" of "--tb=(...)".
std::vector<std::string_view> option_names(std::string_view options) {
  std::vector<std::string_view> names;
  std::size_t at = 0;
  while (at < options.size()) {
    std::size_t end = options.find(' ', at);
    if (end == std::string_view::npos) end = options.size();
    std::string_view token = options.substr(at, end - at);
    // Cut at the first "=" or "(": "--tb=(...)" and "--tb" both give "--tb", while "-<n>" and "--"
    // come through whole.
    token = token.substr(0, token.find_first_of("=("));
    // Doubled blanks give empty tokens, which are dropped.
    if (!token.empty()) names.push_back(token);
    at = end + 1;
  }
  return names;
}

std::optional<DisplayOption> listed_option(std::string_view options, std::string_view name) {
  // A bare name is a flag, and so is a name with choices but no "=", such as "--color(...)"; only
  // a name listed with "=" takes a value.
  if (listed(options, name)) return DisplayOption{.takes_value = false};
  if (listed(options, std::string(name) + "=")) return DisplayOption{.takes_value = true};
  return std::nullopt;
}

bool all_digits(std::string_view text) {
  // An empty rest, as in a lone "-", is no count.
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// One table's reading of the option word.
std::optional<DisplayOption> option_in(std::string_view options, std::string_view option) {
  // When the whole word is listed, a value glued with "=" ("--tb=short") leaves the next word
  // free, so it takes none; without one, the listing decides.
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  if (auto whole = listed_option(options, name)) {
    if (equals != std::string_view::npos) return DisplayOption{.takes_value = false};
    return whole;
  }
  // Long options are matched only whole, never as abbreviations or bundles.
  if (option.starts_with("--")) return std::nullopt;
  // "-20" is a count for head or grep, whose tables list "-<n>"; digits are never read as letters
  // of a bundle.
  if (all_digits(option.substr(1))) {
    return listed(options, "-<n>") ? std::optional<DisplayOption>(DisplayOption{}) : std::nullopt;
  }
  // A bundle of short options; one that takes a value ends it, the rest being its value.
  for (std::size_t i = 1; i < option.size(); ++i) {
    // Each letter is looked up on its own as "-x".
    const char letter[] = {'-', option[i], '\0'};
    auto single = listed_option(options, letter);
    // For git tag, "-n5" reads "-n" as a flag, then meets "5", which is no listed letter but
    // digits after "-n", and "-n<n>" is listed.
    if (!single) {
      // "-n5", "-vv": a count glued to a listed short option.
      if (i > 1 && all_digits(option.substr(i)) && listed(options, std::string(option.substr(0, i)) + "<n>"))
        return DisplayOption{};
      // Any unlisted letter that starts no count makes the whole word unknown.
      return std::nullopt;
    }
    // A valued letter ends the bundle: for grep, "-A3" carries its value and takes none, while
    // "-nA" ends at "A" and takes the next word.
    if (single->takes_value) return DisplayOption{.takes_value = i + 1 == option.size()};
  }
  // Every letter was a listed flag, as in grep's "-rn".
  return DisplayOption{};
}

}  // namespace

// Only option words are looked at; the first fitting table that lists the name with choices
// answers at once.
std::vector<std::string_view> display_option_choices(std::string_view program, std::string_view subcommand,
                                                    std::string_view name) {
  if (name.size() < 2 || name[0] != '-') return {};
  std::vector<std::string_view> near;
  for (const ProgramDisplay& entry : kPrograms) {
    if (entry.program != program || (!entry.subcommand.empty() && entry.subcommand != subcommand)) continue;
    // Tried with "=" first: "--tb" finds "--tb=(...)" and "--color" finds "--color(...)".
    for (std::string_view form : {std::string(name) + "=", std::string(name)}) {
      if (auto choices = choices_of(listed_entry(entry.options, form)); !choices.empty()) return choices;
    }
    // A mistyped name ("--colour" where only "--color" is known) has the choices of the one meant.
    for (std::string_view known : option_names(entry.options)) {
      const std::size_t distance = levenshtein_bounded(name, known);
      // The distance must be 1 or 2 and less than the known name's length minus one, so a
      // one-letter option such as "-x" is never a near miss. Only the first near name that has
      // choices is kept, and an exact match in a later table still wins, since it returns at once
      // while the near one waits for the loop to end.
      if (near.empty() && distance > 0 && distance <= 2 && distance < known.size() - 1) {
        near = choices_of(listed_entry(entry.options, std::string(known) + "="));
        if (near.empty()) near = choices_of(listed_entry(entry.options, known));
      }
    }
  }
  // Empty when neither a listed nor a near name has choices.
  return near;
}

std::optional<DisplayOption> display_option(std::string_view program, std::string_view subcommand,
                                            std::string_view option) {
  // A word too short or not starting with a dash is no option.
  if (option.size() < 2 || option[0] != '-') return std::nullopt;
  for (const ProgramDisplay& entry : kPrograms) {
    if (entry.program != program || (!entry.subcommand.empty() && entry.subcommand != subcommand)) continue;
    // The first table that reads the word answers; later ones are not consulted.
    if (auto found = option_in(entry.options, option)) return found;
  }
  return std::nullopt;
}

}  // namespace vesk
