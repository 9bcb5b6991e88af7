#include "cmd/learn/display_options.hpp"

#include <cctype>
#include <string>

namespace vesk {
namespace {

// Space-separated options: "-x" a flag, "-x=" one that takes a value (glued or the next word),
// "--name" and "--name=" likewise, "-name" a single-dash word option, "-<n>" a count such as
// "-20", and "--" where what follows it is read the same (git checkout's "--" would turn a
// branch into files to restore). An empty subcommand: whatever words follow the program.
struct ProgramDisplay {
  std::string_view program;
  std::string_view subcommand;
  std::string_view options;
};

constexpr std::string_view kGrepOptions =
    "-a -i -n -r -R -l -L -c -v -w -x -o -h -H -E -F -G -P -s -q -I -b -A= -B= -C= -e= -m= --text --ignore-case "
    "--line-number --recursive --dereference-recursive --files-with-matches --files-without-match --count "
    "--invert-match --word-regexp --line-regexp --only-matching --no-filename --with-filename --extended-regexp "
    "-- --fixed-strings --basic-regexp --perl-regexp --no-messages --quiet --silent --byte-offset --after-context= "
    "--before-context= --context= --regexp= --max-count= --include= --exclude= --exclude-dir= --color --colour "
    "-<n>";

constexpr std::string_view kGitLogOptions =
    "-- --oneline -n= --max-count= -<n> --stat --shortstat --numstat --name-only --name-status --graph --decorate "
    "--no-decorate --all --branches --tags --remotes -p -u --patch --no-patch -s --format= --pretty= --abbrev-commit "
    "--reverse --author= --committer= --since= --until= --after= --before= --grep= -i --regexp-ignore-case "
    "--no-merges --merges --first-parent --follow -S= -G= -L= --date= --relative-date --color --no-color "
    "--summary --skip= --left-right --cherry-pick --topo-order --date-order --full-history --abbrev= -w "
    "--ignore-all-space -M -C --find-renames --walk-reflogs -g";

constexpr std::string_view kGitDiffOptions =
    "-- --stat --shortstat --numstat --name-only --name-status --cached --staged -w -b --ignore-all-space "
    "--ignore-space-change --word-diff --color-words --no-color --color -U= --unified= -M -C --find-renames "
    "--summary --check --merge-base --minimal --patience --histogram -R -p -u --patch --no-patch --raw "
    "--abbrev= --relative --exit-code --quiet";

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
     "--regexp= -m= --max-count= --max-depth= -d= --max-columns= --sort= --color= --colors= --column "
     "--trim -0 --null --type-list --debug"},
    {"ls", "",
     "-- -a -A -l -h -t -r -S -R -1 -d -F -G -i -n -g -o -p -s -x -X -v -c -u -U -C -m -Q -L --all --almost-all "
     "--human-readable --recursive --reverse --directory --classify --inode --numeric-uid-gid --size "
     "--color --sort= --time= --time-style= --full-time --group-directories-first --format= --width= -w= "
     "--ignore= -I= --hide= --literal --quoting-style= --indicator-style= --dereference -H --si"},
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
                 "--side-by-side --width= --show-c-function --report-identical-files --text --color --normal "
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
    {"git", "show", "-- --stat --shortstat --numstat --name-only --name-status --oneline --format= --pretty= -s "
                    "--no-patch -p --patch --abbrev-commit --color --no-color -w --summary --date= -U= --unified= "
                    "-M -C --raw --word-diff --quiet"},
    {"git", "status", "-s --short -b --branch --porcelain --porcelain= --long -u --untracked-files= --ignored "
                      "--ignored= -v --verbose --show-stash --ahead-behind --no-ahead-behind --column --no-column "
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
                      "--package= --test= --message-format= --color= --no-fail-fast --nocapture --show-output "
                      "--exact --ignored --include-ignored --list --test-threads= --format="},
    {"cargo", "check", "-q -v -vv --quiet --verbose --all-targets --workspace --lib --bins --tests -p= --package= "
                       "--message-format= --color="},
    {"cargo", "build", "-q -v -vv --quiet --verbose --message-format= --color="},
    {"cargo", "clippy", "-q -v --quiet --verbose --all-targets --workspace -p= --package= --message-format= --color="},
    {"go", "test", "-v -run= -count= -short -race -cover -json -failfast -list= -timeout= -bench= -benchmem"},
    {"go", "vet", "-json"},
    {"go", "list", "-m -json -f= -u -deps -test"},
    {"pytest", "", "-- -v -vv -q -x -s -l -r= -k= -m= --tb= --lf --ff --co --collect-only --maxfail= --no-header "
                   "--verbose --quiet --exitfirst --showlocals --durations= --color= -p= --strict-markers "
                   "--last-failed --failed-first -W="},
    {"tsc", "", "--noEmit --pretty --listFiles --listFilesOnly --extendedDiagnostics --diagnostics "
                "--traceResolution --showConfig --explainFiles --noErrorTruncation"},
    {"eslint", "", "--format= -f= --max-warnings= --quiet --no-color --color --debug --print-config= --ext="},
    {"npm", "ls", "--depth= --all -a --json --long -l --parseable -p --omit= --prod --dev --global -g"},
    {"npm", "outdated", "--json --long -l --all -a --parseable -p --depth= --global -g"},
    {"npm", "view", "--json"},
    {"npm", "", "--silent -s --loglevel= --no-color --color= --json"},
    {"docker", "ps", "-a -q -s -l -n= --all --quiet --size --latest --last= --no-trunc --format= --filter= -f="},
    {"docker", "images", "-a -q --all --quiet --no-trunc --digests --format= --filter= -f="},
    {"docker", "logs", "-t -n= --tail= --since= --until= --timestamps --details"},
    {"docker", "inspect", "-f= --format= -s --size --type="},
    {"kubectl", "get", "-o= --output= -A --all-namespaces -n= --namespace= -l= --selector= --show-labels "
                       "--field-selector= --sort-by= --no-headers -L= --label-columns= --show-kind --chunk-size="},
    {"kubectl", "describe", "-n= --namespace= -A --all-namespaces -l= --selector= --show-events="},
    {"kubectl", "logs", "-n= --namespace= -c= --container= --tail= --since= --timestamps --previous -p "
                        "--all-containers --prefix -l= --selector="},
};

bool listed(std::string_view options, std::string_view entry) {
  std::size_t at = 0;
  while (at < options.size()) {
    std::size_t end = options.find(' ', at);
    if (end == std::string_view::npos) end = options.size();
    if (options.substr(at, end - at) == entry) return true;
    at = end + 1;
  }
  return false;
}

std::optional<DisplayOption> listed_option(std::string_view options, std::string_view name) {
  if (listed(options, name)) return DisplayOption{.takes_value = false};
  if (listed(options, std::string(name) + "=")) return DisplayOption{.takes_value = true};
  return std::nullopt;
}

bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (!std::isdigit(static_cast<unsigned char>(c))) return false;
  }
  return true;
}

// One table's reading of the option word.
std::optional<DisplayOption> option_in(std::string_view options, std::string_view option) {
  const std::size_t equals = option.find('=');
  const std::string_view name = option.substr(0, equals);
  if (auto whole = listed_option(options, name)) {
    if (equals != std::string_view::npos) return DisplayOption{.takes_value = false};
    return whole;
  }
  if (option.starts_with("--")) return std::nullopt;
  if (all_digits(option.substr(1))) {
    return listed(options, "-<n>") ? std::optional<DisplayOption>(DisplayOption{}) : std::nullopt;
  }
  // A bundle of short options; one that takes a value ends it, the rest being its value.
  for (std::size_t i = 1; i < option.size(); ++i) {
    const char letter[] = {'-', option[i], '\0'};
    auto single = listed_option(options, letter);
    if (!single) {
      // "-n5", "-vv": a count glued to a listed short option.
      if (i > 1 && all_digits(option.substr(i)) && listed(options, std::string(option.substr(0, i)) + "<n>"))
        return DisplayOption{};
      return std::nullopt;
    }
    if (single->takes_value) return DisplayOption{.takes_value = i + 1 == option.size()};
  }
  return DisplayOption{};
}

}  // namespace

std::optional<DisplayOption> display_option(std::string_view program, std::string_view subcommand,
                                            std::string_view option) {
  if (option.size() < 2 || option[0] != '-') return std::nullopt;
  for (const ProgramDisplay& entry : kPrograms) {
    if (entry.program != program || (!entry.subcommand.empty() && entry.subcommand != subcommand)) continue;
    if (auto found = option_in(entry.options, option)) return found;
  }
  return std::nullopt;
}

}  // namespace vesk
