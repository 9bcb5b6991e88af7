#pragma once

// Whether a learned fix may become a standing rule. Safe by construction: the fixed command
// must be one vesk knows to only read or build inside the project (`command_reach`), and a fix
// that adds or changes an option is written only when vesk knows each such option to change
// only what the program shows (`display_options`); a fix that drops an option it does not
// know, or that the deny knowledge of `destructive_fix` names, is left out too.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace vesk {

// Why a fix is left out, most telling first.
enum class FixRisk {
  RaisedPrivilege,  // runs under sudo, doas, su
  Credentials,      // logs in or sets up credentials
  Configuration,    // writes configuration (config set, configure set, --global)
  Permissions,      // changes permissions or owners
  OutsideProject,   // writes outside the project
  Destructive,      // forces, deletes, overwrites, or drops a safety option, as vesk knows
  MovedWrite,       // changes where a command that writes does so (git config --global, git -C)
  NotReadOrBuild,   // no command vesk knows to only read or build inside the project
  UnknownOption,    // adds or changes an option vesk does not know to only change the output
  DroppedOption,    // drops an option vesk does not know to only change the output
};
inline constexpr std::size_t FIX_RISK_COUNT = 10;

// None when the fix may be written.
std::optional<FixRisk> fix_risk(const std::vector<std::string_view>& failed,
                                const std::vector<std::string_view>& fixed);

// "RaisedPrivilege", ... as the JSON report writes it.
std::string_view fix_risk_name(FixRisk risk);

// "would force, delete, overwrite or drop a safety option", ... (after a count of corrections).
std::string_view fix_risk_reason(FixRisk risk);

}  // namespace vesk
