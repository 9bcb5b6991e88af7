// The settings-file text editor on arbitrary settings text, for each agent's hook shape: an
// install either refuses the text or yields valid JSON holding vesk's entry, and the
// uninstall of that gives back the input byte for byte, white space alone included.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "cmd/init/hook_registration.hpp"
#include "cmd/init/json_text_edit.hpp"
#include "cmd/init/settings_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  static const vesk::AgentKind kinds[] = {vesk::AgentKind::ClaudeCode, vesk::AgentKind::Gemini,
                                          vesk::AgentKind::Cursor, vesk::AgentKind::Copilot};
  vesk::AgentEnv env;
  env.home = "/h";
  auto reg = vesk::hook_registration(kinds[data[0] % 4], vesk::Scope::Global, env);
  if (!reg) std::abort();
  std::string input(reinterpret_cast<const char*>(data) + 1, size - 1);
  auto installed = vesk::hook_file_after_install(*reg, input, true);
  if (!installed) return 0;
  if (!vesk::parse_settings_text(installed->text, "")) std::abort();
  if (!vesk::read_hook_file_facts(*reg, installed->text).vesk_entry) std::abort();
  // Input that already held vesk's entries (alone or in a group beside the user's hooks) loses
  // them on uninstall and stays valid; only other input must come back whole.
  if (vesk::read_hook_file_facts(*reg, input).vesk_entry) {
    auto removed = vesk::hook_file_after_uninstall(*reg, installed->text, installed->record);
    if (removed && (!vesk::parse_settings_text(*removed, "") ||
                    vesk::read_hook_file_facts(*reg, *removed).vesk_entry)) {
      std::abort();
    }
    return 0;
  }
  // The record goes through the manifest's text, as uninstall reads it. A file of white
  // space alone comes back whole when the record could keep it (it is capped).
  vesk::HookFileRecord record = vesk::parse_record("sha256:x\n" + vesk::record_line(installed->record));
  std::string_view body = input;
  if (body.starts_with("\xEF\xBB\xBF")) body.remove_prefix(3);
  bool blank = body.find_first_not_of(" \t\r\n") == std::string_view::npos;
  if (blank && !record.blank_before) return 0;
  auto removed = vesk::hook_file_after_uninstall(*reg, installed->text, record);
  if (!removed || *removed != input) std::abort();
  return 0;
}
