#include "cmd/learn/fix_safety.hpp"

#include <algorithm>
#include <span>
#include <string>

#include "cmd/learn/command_reach.hpp"
#include "cmd/learn/correction_rules.hpp"
#include "cmd/learn/destructive_fix.hpp"
#include "cmd/learn/display_options.hpp"

namespace vesk {
namespace {

using Words = std::vector<std::string_view>;

// An option as written with the value it takes from the next word, when it may take one: an
// option vesk does not know is read as taking the word after it, so a changed value counts.
struct OptionForm {
  std::string_view option;
  std::string form;
};

std::vector<OptionForm> option_forms(const Words& words, const CommandProgram& program) {
  std::vector<OptionForm> forms;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (i == program.index || words[i].size() < 2 || !words[i].starts_with('-')) continue;
    const std::string_view option = words[i];
    std::string form(option);
    const auto known = display_option(program.name, program.subcommand, option);
    const bool next_is_value = i + 1 < words.size() && !words[i + 1].starts_with('-');
    if (next_is_value && option != "--" && (known ? known->takes_value : option.find('=') == std::string_view::npos)) {
      form += ' ';
      form += words[++i];
    }
    forms.push_back({option, std::move(form)});
  }
  return forms;
}

// The forms of `from` that `other` does not hold, counted as a multiset.
std::vector<OptionForm> forms_missing_from(std::vector<OptionForm> from, std::vector<OptionForm> other) {
  std::vector<OptionForm> missing;
  for (OptionForm& form : from) {
    auto same = std::find_if(other.begin(), other.end(), [&](const OptionForm& o) { return o.form == form.form; });
    if (same != other.end()) {
      other.erase(same);
    } else {
      missing.push_back(std::move(form));
    }
  }
  return missing;
}

// A mistyped option the fix replaced by a known one ("--onelin" by "--oneline", "-z" by "-a").
bool replaced_by(std::string_view dropped, const std::vector<OptionForm>& added) {
  return std::any_of(added.begin(), added.end(), [&](const OptionForm& form) {
    const std::size_t distance = levenshtein_bounded(dropped, form.option);
    return distance <= 2 && distance < std::min(dropped.size(), form.option.size());
  });
}

// Options that choose where git acts, before its subcommand, and where git config reads or
// writes. An option safe for what a read shows is not safe for where a write goes.
constexpr std::string_view kGitPlaces[] = {"-C", "--git-dir", "--work-tree", "--namespace", "-c", "--config-env"};
constexpr std::string_view kConfigPlaces[] = {"--global", "--system", "--local", "--worktree", "--file", "-f", "--blob"};
constexpr std::string_view kConfigValuedPlaces[] = {"--file", "-f", "--blob"};
constexpr std::string_view kConfigReads[] = {"--get", "--get-all", "--get-regexp", "--get-urlmatch", "--list", "-l",
                                             "get", "list"};

bool among(std::string_view word, std::span<const std::string_view> list) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The command's place options with their values, and (for a git config that writes) its other
// words, which name what is written: "git config --global user.email x".
struct GitPlaces {
  std::vector<std::string> places;
  std::vector<std::string_view> written;
  bool config_write = false;
};

GitPlaces git_places(const Words& words, const CommandProgram& program) {
  GitPlaces found;
  if (program.name != "git" || program.index >= words.size()) return found;
  const bool config = program.subcommand == "config";
  bool reads = false;
  bool past_subcommand = false;
  for (std::size_t i = program.index + 1; i < words.size(); ++i) {
    const std::string_view word = words[i];
    const std::string_view name = word.substr(0, word.find('='));
    const bool glued = name.size() != word.size();
    if (!past_subcommand && among(name, kGitPlaces)) {
      found.places.emplace_back(word);
      if (!glued && i + 1 < words.size()) found.places.back() += " " + std::string(words[++i]);
      continue;
    }
    if (!past_subcommand && word == program.subcommand) {
      past_subcommand = true;
      continue;
    }
    if (!config || !past_subcommand) continue;
    reads |= among(word, kConfigReads);
    if (among(name, kConfigPlaces)) {
      found.places.emplace_back(word);
      if (!glued && among(name, kConfigValuedPlaces) && i + 1 < words.size()) {
        found.places.back() += " " + std::string(words[++i]);
      }
    } else if (!word.starts_with('-')) {
      found.written.push_back(word);
    }
  }
  found.config_write = config && !reads;
  return found;
}

// A fix that moves where git acts, or where or what git config writes.
bool moves_a_write(const Words& failed, const Words& fixed) {
  GitPlaces before = git_places(failed, command_program(failed));
  GitPlaces after = git_places(fixed, command_program(fixed));
  std::sort(before.places.begin(), before.places.end());
  std::sort(after.places.begin(), after.places.end());
  const bool writes = before.config_write || after.config_write;
  auto git_level = [](const std::vector<std::string>& places) {
    std::vector<std::string> kept;
    for (const std::string& place : places) {
      if (among(std::string_view(place).substr(0, place.find_first_of("= ")), kGitPlaces)) kept.push_back(place);
    }
    return kept;
  };
  if (git_level(before.places) != git_level(after.places)) return true;
  return writes && (before.places != after.places || before.written != after.written);
}

}  // namespace

std::optional<FixRisk> fix_risk(const Words& failed, const Words& fixed) {
  // What the fixed command reaches beyond the project says most; off the table of commands that
  // only read or build there, the deny knowledge may still say more.
  const std::optional<FixRisk> reach = command_reach(fixed);
  if (reach && *reach < FixRisk::Destructive) return reach;
  if (fix_is_destructive(failed, fixed)) return FixRisk::Destructive;
  if (moves_a_write(failed, fixed)) return FixRisk::MovedWrite;
  if (reach) return reach;
  const CommandProgram program = command_program(fixed);
  const CommandProgram failed_program = command_program(failed);
  const std::vector<OptionForm> before = option_forms(failed, failed_program);
  const std::vector<OptionForm> after = option_forms(fixed, program);
  const std::vector<OptionForm> added = forms_missing_from(after, before);
  const std::vector<OptionForm> dropped = forms_missing_from(before, after);
  auto shows_only = [&](const OptionForm& form) {
    return display_option(program.name, program.subcommand, form.option).has_value();
  };
  if (!std::all_of(added.begin(), added.end(), shows_only)) return FixRisk::UnknownOption;
  for (const OptionForm& form : dropped) {
    if (!shows_only(form) && !replaced_by(form.option, added)) return FixRisk::DroppedOption;
  }
  return std::nullopt;
}

std::string_view fix_risk_name(FixRisk risk) {
  switch (risk) {
    case FixRisk::RaisedPrivilege: return "RaisedPrivilege";
    case FixRisk::Credentials: return "Credentials";
    case FixRisk::Configuration: return "Configuration";
    case FixRisk::Permissions: return "Permissions";
    case FixRisk::OutsideProject: return "OutsideProject";
    case FixRisk::Destructive: return "Destructive";
    case FixRisk::MovedWrite: return "MovedWrite";
    case FixRisk::NotReadOrBuild: return "NotReadOrBuild";
    case FixRisk::UnknownOption: return "UnknownOption";
    case FixRisk::DroppedOption: return "DroppedOption";
  }
  return {};
}

std::string_view fix_risk_reason(FixRisk risk) {
  switch (risk) {
    case FixRisk::RaisedPrivilege: return "would run with raised privilege (sudo, doas, su)";
    case FixRisk::Credentials: return "would log in or set up credentials";
    case FixRisk::Configuration: return "would write configuration (config set, configure set, --global)";
    case FixRisk::Permissions: return "would change permissions or owners";
    case FixRisk::OutsideProject: return "would write outside the project";
    case FixRisk::NotReadOrBuild: return "is no command vesk knows to only read or build inside the project";
    case FixRisk::Destructive: return "would force, delete, overwrite or drop a safety option";
    case FixRisk::MovedWrite: return "would change where or what the command writes";
    case FixRisk::UnknownOption: return "would add or change an option vesk does not know to be safe";
    case FixRisk::DroppedOption: return "would drop an option vesk does not know to be safe";
  }
  return {};
}

}  // namespace vesk
