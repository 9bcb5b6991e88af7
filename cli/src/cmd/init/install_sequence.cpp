/*
 * Plans and carries out install and uninstall for one agent and scope. plan_install builds an
 * InstallPlan of file changes and messages: the policy file where it applies, then script,
 * manifest and hook file, then guidance. apply_plan writes the changes and only then prints the
 * messages. Uninstall reads the manifest an install left to decide what to take back.
 * run_uninstall holds the same folder lock, refuses hand-edited files without --force, confirms,
 * applies, then removes recorded folders that are empty, deepest first. The manifest's record,
 * created folders included, is what connects the two.
 */
#include "cmd/init/install_sequence.hpp"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "cmd/hook/gemini_vesk_policy.hpp"
#include "cmd/hook/hook_integrity.hpp"
#include "cmd/hook/policy_toml.hpp"
#include "cmd/init/answer_line.hpp"
#include "cmd/init/guidance.hpp"
#include "cmd/init/hook_script_file.hpp"
#include "cmd/init/init_lock.hpp"
#include "cmd/init/init_markers.hpp"
#include "cmd/init/settings_file.hpp"
#include "util/display_name.hpp"

namespace vesk {
namespace fs = std::filesystem;

namespace {

// Strips surrounding blanks and lowercases byte by byte, so " YES " compares as "yes". Input of
// blanks only gives an empty string, which prompt_confirm takes as yes.
std::string trimmed_lower(std::string_view text) {
  std::size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string_view::npos) return {};
  std::string_view core = text.substr(begin, text.find_last_not_of(" \t\r\n") - begin + 1);
  std::string lower;
  for (char c : core) lower += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower;
}

std::string capitalised(std::string text) {
  // Raises only the first byte. The rest of the action text stays as planned.
  if (!text.empty()) text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

// The last key of the event path names the event in messages. event_path must hold at least one
// key.
std::string_view event_name(const HookRegistration& reg) { return reg.event_path.back(); }

// Gemini CLI's user policy folder holds vesk's rules for the lines its hook rewrites; it
// reads no workspace policies, so only a user-wide install writes them.
std::optional<ConfinedPath> gemini_policy_file(AgentKind kind, Scope scope, const AgentEnv& env) {
  if (kind != AgentKind::Gemini || scope != Scope::Global) return std::nullopt;
  auto reg = hook_registration(kind, scope, env);
  if (!reg) return std::nullopt;
  return confine(reg->config_dir / "policies" / GEMINI_POLICY_FILE_NAME, reg->root);
}

// Compares the whole file with the text this build generates. Equal text is only reported. A
// missing or differing file gets the generated text, mode 0644 when new.
Result<void> plan_gemini_policy(const ConfinedPath& file, InstallPlan& plan) {
  auto current = read_confined(file, POLICY_FILE_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  std::string text = gemini_vesk_policy_text();
  std::string shown = display_name(file.full().string());
  if (*current == text) {
    plan.messages.push_back(fmt::format("  {} Skipped: {} (already current)", init_ok(), shown));
    return {};
  }
  plan.changes.add(FileChange{.place = file, .text = text, .new_file_mode = 0644, .mode = std::nullopt,
                              .action = fmt::format("{} Gemini CLI policy file: {}",
                                                    *current ? "update" : "create", shown)});
  plan.messages.push_back(fmt::format("  {} {}: {}", init_ok(), *current ? "Updated" : "Created", shown));
  return {};
}

// The folders above every file init writes for this agent and scope, outermost first: the
// ones install creates are recorded, and uninstall removes only recorded ones.
std::vector<ConfinedPath> init_folders(AgentKind kind, Scope scope, const AgentEnv& env, bool guidance) {
  // Collects every file that sits below a folder init may create. The guidance flag decides
  // whether the instruction file's folders count.
  std::vector<ConfinedPath> files;
  if (auto reg = hook_registration(kind, scope, env)) {
    files.push_back(reg->script());
    files.push_back(reg->hook_file);
  }
  if (guidance) {
    if (auto file = instruction_file(kind, scope, env)) files.push_back(*file);
  }
  if (auto policy = gemini_policy_file(kind, scope, env)) files.push_back(*policy);
  std::vector<ConfinedPath> folders;
  for (const ConfinedPath& file : files) {
    fs::path relative;
    // Each prefix of the file's relative parent becomes a folder: a/b/file gives a, then a/b. The
    // root itself is never listed, and folders shared by several files appear once.
    for (const fs::path& part : file.relative.parent_path()) {
      relative /= part;
      ConfinedPath folder{file.root, relative};
      bool listed = std::any_of(folders.begin(), folders.end(),
                                [&](const ConfinedPath& seen) { return seen.full() == folder.full(); });
      if (!listed) folders.push_back(std::move(folder));
    }
  }
  return folders;
}

// Every file init writes for this agent and scope.
std::vector<ConfinedPath> init_files(AgentKind kind, Scope scope, const AgentEnv& env) {
  // Unlike init_folders, this list includes the manifest and lists the instruction file whatever
  // the guidance choice.
  std::vector<ConfinedPath> files;
  if (auto reg = hook_registration(kind, scope, env)) {
    files = {reg->script(), reg->manifest(), reg->hook_file};
  }
  if (auto file = instruction_file(kind, scope, env)) files.push_back(*file);
  if (auto policy = gemini_policy_file(kind, scope, env)) files.push_back(*policy);
  return files;
}

// How the record names a folder: below the hook's root, relative to it (a project's files
// name no path of this machine); elsewhere in full.
std::string recorded_name(const fs::path& folder, const fs::path& root) {
  // With root /h/p, the folder /h/p/x gives "x". /other relates as ../../other and so is kept in
  // full. The root itself relates as "." and is also kept in full.
  fs::path relative = folder.lexically_normal().lexically_relative(root.lexically_normal());
  if (relative.empty() || relative == "." || *relative.begin() == "..") return folder.lexically_normal().string();
  return relative.string();
}

std::vector<std::string> folders_to_create(const InitState& state, const InstallChoices& choices,
                                           const AgentEnv& env) {
  std::vector<std::string> missing;
  // The made lock folder comes first, then every init folder not on disk yet.
  if (!state.registration) return missing;  // no manifest to keep the record in
  const fs::path& root = state.registration->root;
  for (const fs::path& made : choices.made_folders) missing.push_back(recorded_name(made, root));
  for (const ConfinedPath& folder : init_folders(state.kind, choices.scope, env, !choices.no_guidance)) {
    // Checked before anything is written, so the list is exactly what this install will create.
    if (!confined_entry_exists(folder)) missing.push_back(recorded_name(folder.full(), root));
  }
  return missing;
}

// The script, its manifest and the hook file, in the order that never leaves an entry
// naming a missing script: script first, hook file last.
Result<void> plan_hook(const InitState& state, bool plugin, std::vector<std::string> new_folders,
                       InstallPlan& plan) {
  // hook_file_after_install returns both the new text and a record of what it added, such as
  // container levels and whether it created the file.
  const HookRegistration& reg = *state.registration;
  auto current = read_confined(reg.hook_file, SETTINGS_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  auto updated = hook_file_after_install(reg, *current, plugin);
  if (!updated) return std::unexpected(std::move(updated.error()));
  bool unchanged = *current == updated->text;
  auto manifest = read_confined(reg.manifest(), 4096);
  // A manifest that is missing or fails to read gives a default record, which the branches below
  // treat as no earlier install.
  HookFileRecord earlier = manifest && *manifest ? parse_record(**manifest) : HookFileRecord{};
  updated->record.created_folders = std::move(new_folders);
  std::string record = record_line(updated->record);
  if (unchanged) {
    // Nothing added to the hook file now: what the earlier install recorded still holds.
    HookFileRecord folders_only{.known = true, .created_file = false, .hook_levels = 0, .marketplace_levels = 0,
                                .created_folders = updated->record.created_folders};
    record = earlier.known ? record_line(combined_record(earlier, folders_only)) : "";
  } else if (earlier.known && state.hook_installed) {
    // vesk's entry renewed: the containers the earlier install added are still its own.
    record = record_line(combined_record(earlier, updated->record));
  }
  // Planned even when the hook file is unchanged, so a script edited by hand or a stale manifest
  // is still repaired.
  if (auto done = plan_hook_script(state, record, plan.changes, plan.messages); !done) return done;
  if (unchanged) return {};
  std::string shown = display_name(reg.hook_file.full().string());
  // The marketplace is named only when ClaudeCode, the plugin was chosen and it is not registered
  // yet, the same conditions under which the install adds it.
  bool marketplace = plugin && reg.kind == AgentKind::ClaudeCode && !state.marketplace_registered;
  std::string added = marketplace ? fmt::format("{} hook and extraKnownMarketplaces.vesk ({})", event_name(reg),
                                                PLUGIN_REPOSITORY)
                                  : fmt::format("{} hook", event_name(reg));
  plan.changes.add(FileChange{.place = reg.hook_file, .text = updated->text, .new_file_mode = 0600,
                              .mode = std::nullopt,
                              .action = fmt::format("{} settings: {} (add {})", *current ? "patch" : "create",
                                                    shown, added)});
  // The verb follows whether a hook file was read: Patched for an existing file, Created for a new
  // one.
  plan.messages.push_back(fmt::format("  {} {}: {} ({} added)", init_ok(), *current ? "Patched" : "Created", shown,
                                      added));
  return {};
}

void print_lines(const std::vector<std::string>& lines) {
  for (const std::string& line : lines) fmt::print("{}\n", line);
}

}  // namespace

// Only reads and plans; nothing is written until apply_plan. It can therefore be called just to
// learn whether anything would change. The policy needs both the Gemini global case and a
// registration. An error in any step discards the whole plan.
Result<InstallPlan> plan_install(const InitState& state, const InstallChoices& choices,
                                 const AgentEnv& env) {
  InstallPlan plan;
  if (auto policy = gemini_policy_file(state.kind, choices.scope, env); policy && state.registration) {
    if (auto done = plan_gemini_policy(*policy, plan); !done) return std::unexpected(std::move(done.error()));
  }
  if (state.registration) {
    if (auto done = plan_hook(state, choices.plugin, folders_to_create(state, choices, env), plan); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  if (!choices.no_guidance) {
    if (auto done = plan_guidance_install(state, choices.scope, env, plan.changes, plan.messages); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return plan;
}

void print_dry_run_plan(const InstallPlan& plan) {
  // An empty plan prints one line. Changes with no action text are not listed.
  if (plan.changes.empty()) fmt::print("  [dry-run] Nothing to change\n");
  for (const FileChange& change : plan.changes.list()) {
    if (!change.action.empty()) fmt::print("  [dry-run] Would {}\n", display_name(change.action));
  }
}

Result<void> apply_plan(const InstallPlan& plan) {
  // A failing change returns its error before any message is printed, so no success line is shown
  // for a partial apply.
  if (auto applied = plan.changes.apply(); !applied) return applied;
  print_lines(plan.messages);
  return {};
}

void clean_after_interrupted_runs(AgentKind kind, Scope scope, const AgentEnv& env) {
  // Clears leftover temporaries beside every file init writes, the manifest included.
  remove_stale_temporaries(init_files(kind, scope, env));
}

fs::path lock_folder_for(AgentKind kind, Scope scope, const AgentEnv& env) {
  // The hook's root when there is a registration, otherwise the instruction file's root, otherwise
  // the current folder.
  if (auto reg = hook_registration(kind, scope, env)) return reg->root;
  if (auto file = instruction_file(kind, scope, env)) return file->root;
  return ".";
}

Result<Confirm> prompt_confirm() {
  while (true) {
    fmt::print("  ? Proceed? [Y/n] ");
    if (std::fflush(stdout) != 0) return std::unexpected(Error::from_errno(errno));
    auto line = read_answer_line();
    if (!line) return std::unexpected(line.error());
    // Unlike prompt_choice, where end of input picks option 1, end of input here refuses.
    if (!*line) {
      // Ctrl-D is not consent.
      fmt::print("\n");
      return Confirm::No;
    }
    std::string answer = trimmed_lower(**line);
    if (answer.empty() || answer == "y" || answer == "yes") {
      fmt::print("\n");
      return Confirm::Yes;
    }
    // Any other answer is asked again; there is no limit on retries.
    if (answer == "n" || answer == "no") return Confirm::No;
    fmt::print("  Please answer y or n.\n");
  }
}

namespace {

// The uninstall plan together with the facts decided while planning, which refuse_modified_files
// and folders_to_remove read afterwards.
struct UninstallPlan {
  InstallPlan plan;
  bool script_present = false;
  bool recorded = false;  // the manifest of an install is there
  std::optional<HookRegistration> reg;
  HookFileRecord record;  // what install created, from its manifest
  std::vector<std::string> notes;  // what is left alone, and why
  std::vector<std::string> kept;   // what stays installed when nothing is changed without --force
  bool policy_edited = false;      // Gemini CLI's vesk.toml holds other rules than vesk writes
};

void plan_hook_file_removal(const HookRegistration& reg, const std::string& current, UninstallPlan& out) {
  std::optional<std::string> updated = hook_file_after_uninstall(reg, current, out.record);
  // Equal text means nothing of vesk's is in the file, so nothing is planned. An empty optional
  // means the whole file goes, which the action calls a delete.
  if (updated == current) return;
  std::string shown = display_name(reg.hook_file.full().string());
  // The marketplace is looked up in the current text, so the wording names it only when it is
  // there to remove.
  bool marketplace = reg.kind == AgentKind::ClaudeCode && read_hook_file_facts(reg, current).marketplace;
  std::string what = marketplace ? "hook entry and vesk marketplace" : "hook entry";
  std::string action = updated ? fmt::format("remove {} from {}", what, shown)
                               : fmt::format("delete {} (vesk init created it)", shown);
  out.plan.changes.add(FileChange{.place = reg.hook_file, .text = updated, .new_file_mode = 0600,
                                  .mode = std::nullopt, .action = action});
  out.plan.messages.push_back(updated ? fmt::format("  {} Removed: {} from {}", init_ok(), what, shown)
                                      : fmt::format("  {} Deleted: {} (vesk init created it)", init_ok(), shown));
}

// Earlier releases wrote Copilot CLI's user hook inline in its settings.json, which current
// releases do not run: vesk's entry there goes too; the file and its containers stay.
Result<void> plan_legacy_copilot_removal(const HookRegistration& reg, UninstallPlan& out) {
  HookRegistration legacy = reg;
  // Two levels above the hook file, then settings.json: a/hooks/f.json gives a/settings.json.
  legacy.hook_file.relative = reg.hook_file.relative.parent_path().parent_path() / "settings.json";
  // The record claims no created file and no container levels, so only vesk's entry comes out of
  // the shared file.
  legacy.hook_file_is_ours = false;
  auto current = read_confined(legacy.hook_file, SETTINGS_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  if (!*current || !read_hook_file_facts(legacy, **current).vesk_entry) return {};
  HookFileRecord containers_stay{.known = true, .created_file = false, .hook_levels = 0, .marketplace_levels = 0};
  std::string shown = display_name(legacy.hook_file.full().string());
  out.plan.changes.add(FileChange{.place = legacy.hook_file,
                                  .text = hook_file_after_uninstall(legacy, **current, containers_stay),
                                  .new_file_mode = 0600, .mode = std::nullopt,
                                  .action = fmt::format("remove the hook entry of an earlier install from {}", shown)});
  out.plan.messages.push_back(fmt::format("  {} Removed: earlier hook entry from {}", init_ok(), shown));
  return {};
}

// An empty text marks the change as a deletion.
void plan_removal(const ConfinedPath& file, UninstallPlan& out) {
  std::string action = fmt::format("delete {}", display_name(file.full().string()));
  out.plan.changes.add(FileChange{.place = file, .text = std::nullopt, .new_file_mode = 0644,
                                  .mode = std::nullopt, .action = action});
  out.plan.messages.push_back(fmt::format("  {} Deleted: {}", init_ok(), display_name(file.full().string())));
}

// Only what an install recorded is taken back: without its manifest the hook file and a
// script of that name are someone else's (--force takes vesk's entries and the script).
Result<void> plan_hook_uninstall(const UninstallOptions& options, UninstallPlan& out) {
  const HookRegistration& reg = *out.reg;
  auto current = read_confined(reg.hook_file, SETTINGS_MAX_BYTES);
  if (!current) return std::unexpected(std::move(current.error()));
  auto manifest = read_confined(reg.manifest(), 4096);
  if (!manifest) return std::unexpected(std::move(manifest.error()));
  // The manifest's presence alone marks a recorded install, whatever its content parses to.
  out.recorded = manifest->has_value();
  if (out.recorded) out.record = parse_record(**manifest);
  out.script_present = confined_entry_exists(reg.script());
  // Without a record or --force, findings go into notes and kept, and nothing is planned. A
  // non-empty kept list later stops the whole uninstall.
  if (!out.recorded && !options.force) {
    bool entry = *current && read_hook_file_facts(reg, **current).vesk_entry;
    if (entry || out.script_present) {
      out.notes.push_back(fmt::format(
          "  Left alone: no record of a vesk install here ({} is missing); use --force to remove\n"
          "  vesk's hook entry and {} anyway.",
          display_name(reg.manifest().full().string()), display_name(reg.script().full().string())));
      if (entry) out.kept.push_back(fmt::format("the hook entry in {}", display_name(reg.hook_file.full().string())));
      if (out.script_present) out.kept.push_back(display_name(reg.script().full().string()));
    }
    return {};
  }
  if (*current) {
    auto parsed = parse_settings_text(**current, reg.hook_file.full().string());
    // A file that does not parse may still hold vesk's entry: deleting the script would
    // leave it naming a missing script.
    if (!parsed && (*current)->find(VESK_SCRIPT_MARK) != std::string::npos) {
      return std::unexpected(std::move(parsed.error()));
    }
    // A file that fails to parse and holds no script mark is left as it is, while the script and
    // the rest are still removed.
    if (parsed) plan_hook_file_removal(reg, **current, out);
  }
  if (reg.kind == AgentKind::Copilot && reg.scope == Scope::Global) {
    if (auto done = plan_legacy_copilot_removal(reg, out); !done) return done;
  }
  if (out.script_present) plan_removal(reg.script(), out);
  if (auto policy = gemini_policy_file(reg.kind, reg.scope, AgentEnv::from_env());
      policy && confined_entry_exists(*policy)) {
    auto text = read_confined(*policy, POLICY_FILE_MAX_BYTES);
    // A file that fails to read, is absent or differs from the generated text counts as edited, so
    // its removal then needs --force.
    out.policy_edited = !text || !*text || **text != gemini_vesk_policy_text();
    plan_removal(*policy, out);
  }
  // Planned after every file it records.
  if (out.recorded) plan_removal(reg.manifest(), out);
  return {};
}

Result<UninstallPlan> plan_uninstall(const UninstallOptions& options, const AgentEnv& env) {
  UninstallPlan out;
  out.reg = hook_registration(options.kind, options.scope, env);
  // Only an unknown home leaves a supported agent's global registration empty. Codex and OpenCode
  // have none in any case and go on to guidance.
  if (options.scope == Scope::Global && !out.reg && options.kind != AgentKind::Codex &&
      options.kind != AgentKind::OpenCode) {
    return fail("Could not determine home directory");
  }
  if (out.reg) {
    if (auto done = plan_hook_uninstall(options, out); !done) return std::unexpected(std::move(done.error()));
  }
  // A hook left alone leaves the rest too: the guidance tells the agent about a hook that runs.
  if (!out.kept.empty()) return out;
  if (auto done = plan_guidance_removal(options.kind, options.scope, env, out.plan.changes, out.plan.messages);
      !done) {
    return std::unexpected(std::move(done.error()));
  }
  // Only project installs for Cursor get the extra clean-up.
  if (options.kind == AgentKind::Cursor && options.scope == Scope::Project) {
    if (auto done = plan_legacy_cursorrules_cleanup(out.plan.changes, out.plan.messages); !done) {
      return std::unexpected(std::move(done.error()));
    }
  }
  return out;
}

// A script or a Gemini CLI policy file changed by hand is only removed with --force (the
// policy may hold the user's own rules, a deny among them). None: go on.
std::optional<int> refuse_modified_files(const UninstallPlan& planned, const UninstallOptions& options) {
  bool script_changed = false;
  // Checked only for a script that exists and was recorded. A check that cannot run counts as
  // unchanged.
  if (planned.script_present && planned.recorded) {
    const HookRegistration& reg = *planned.reg;
    auto intact = verify_hook_integrity(reg.config_dir, agent_cli_name(reg.kind), reg.script().full());
    script_changed = intact && !*intact;
  }
  std::vector<std::string_view> changed;
  if (script_changed) changed.push_back("hook script");
  if (planned.policy_edited) changed.push_back("Gemini CLI policy file");
  if (changed.empty()) return std::nullopt;
  // Keeps earlier stdout lines ahead of these stderr warnings on a shared terminal.
  std::fflush(stdout);
  for (std::string_view what : changed) {
    if (!options.force) {
      fmt::print(stderr, "warning: {} has been modified since installation\n", what);
    } else {
      fmt::print(stderr, "warning: {} has been modified (proceeding with --force)\n", what);
    }
  }
  if (options.force) return std::nullopt;
  fmt::print(stderr, "hint: use --force to uninstall anyway\n");
  // Exit status 1 with nothing written. The warnings have already named each modified file.
  return 1;
}

// The folders install made that uninstall takes back once they are empty.
std::vector<ConfinedPath> folders_to_remove(const UninstallOptions& options, const AgentEnv& env,
                                            const UninstallPlan& planned) {
  std::vector<ConfinedPath> folders;
  // Without a manifest nothing was recorded, so no folder is taken back.
  if (!planned.reg || !planned.recorded) return folders;
  std::vector<ConfinedPath> all = init_folders(options.kind, options.scope, env, true);
  // The folder made to hold the lock (the agent's own, when install found none) comes last.
  all.insert(all.begin(), confine(planned.reg->root, {}));
  const std::vector<std::string>& made = planned.record.created_folders;
  // Only folders whose recorded name appears in the record qualify. Duplicates are dropped by full
  // path.
  for (auto it = all.rbegin(); it != all.rend(); ++it) {
    std::string name = recorded_name(it->full(), planned.reg->root);
    bool listed = std::any_of(folders.begin(), folders.end(),
                              [&](const ConfinedPath& seen) { return seen.full() == it->full(); });
    if (!listed && std::find(made.begin(), made.end(), name) != made.end()) folders.push_back(*it);
  }
  // Deepest first: a folder can only go once the ones inside it have.
  auto depth = [](const ConfinedPath& folder) {
    fs::path full = folder.full().lexically_normal();
    return std::distance(full.begin(), full.end());
  };
  std::stable_sort(folders.begin(), folders.end(),
                   [&](const ConfinedPath& a, const ConfinedPath& b) { return depth(a) > depth(b); });
  return folders;
}

}  // namespace

Result<int> run_uninstall(const UninstallOptions& options) {
  AgentEnv env = AgentEnv::from_env();
  std::optional<UniqueFd> lock;
  if (!options.dry_run) {
    auto held = lock_folder(lock_folder_for(options.kind, options.scope, env));
    if (held) lock = std::move(*held);
  }
  // Only outside a dry run, since this deletes files.
  if (!options.dry_run) remove_stale_temporaries(init_files(options.kind, options.scope, env));
  auto planned = plan_uninstall(options, env);
  if (!planned) return std::unexpected(std::move(planned.error()));
  for (const std::string& note : planned->notes) fmt::print("{}\n", note);
  // Exit status 1: the hook, the script and the guidance all stay as they were.
  if (!planned->kept.empty()) {
    fmt::print("  Nothing was changed: still installed: {}.\n", fmt::join(planned->kept, " and "));
    return 1;
  }
  // An empty plan with nothing kept means no vesk files were found, and that counts as success.
  if (planned->plan.changes.empty()) {
    fmt::print("  vesk hook not found. Nothing to uninstall.\n");
    return 0;
  }
  // Refused before the confirmation, so a modified file stops the run without a question.
  if (auto refused = refuse_modified_files(*planned, options)) return *refused;
  std::vector<ConfinedPath> folders = folders_to_remove(options, env, *planned);
  std::vector<std::string> actions;
  for (const FileChange& change : planned->plan.changes.list()) {
    if (!change.action.empty()) actions.push_back(display_name(change.action));
  }
  for (const ConfinedPath& folder : folders) {
    actions.push_back(fmt::format("remove {} once empty (vesk init made it)", display_name(folder.full().string())));
  }
  // With yes, neither the list nor the question is shown. A dry run then prints only the "Would"
  // lines.
  if (!options.yes) {
    fmt::print("\n  vesk init --uninstall\n\n");
    for (const std::string& action : actions) fmt::print("    * {}\n", capitalised(action));
    fmt::print("\n");
    auto answer = prompt_confirm();
    if (!answer) return std::unexpected(std::move(answer.error()));
    if (*answer == Confirm::No) {
      fmt::print("  Cancelled.\n");
      return 0;
    }
  }
  if (options.dry_run) {
    for (const std::string& action : actions) fmt::print("  [dry-run] Would {}\n", action);
    return 0;
  }
  if (auto applied = apply_plan(planned->plan); !applied) return std::unexpected(std::move(applied.error()));
  for (const ConfinedPath& folder : folders) {
    // A folder that still holds other files stays, and the message appears only for one that is
    // gone.
    remove_confined_dir_if_empty(folder);
    if (!confined_entry_exists(folder)) {
      fmt::print("  {} Removed: {} (vesk init made it)\n", init_ok(), display_name(folder.full().string()));
    }
  }
  fmt::print("\n  vesk hook has been uninstalled.\n\n");
  return 0;
}

}  // namespace vesk
