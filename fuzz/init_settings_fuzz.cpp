// The settings-file patcher on arbitrary settings text: an install either refuses the file
// and leaves it alone, or leaves exactly one vesk entry that the uninstall clean-up removes.
// The first byte also drives the shell quoting of the hook command round trip.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "cmd/init/read_text.hpp"
#include "cmd/init/settings_file.hpp"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view input(reinterpret_cast<const char*>(data), size);
  if (vesk::shell_unquote_word(vesk::shell_quote_path(input)) != input) std::abort();

  static const fs::path dir = [] {
    std::string pattern = (fs::temp_directory_path() / "vesk-fuzz-XXXXXX").string();
    return fs::path(::mkdtemp(pattern.data()));
  }();
  fs::path settings = dir / "settings.json";
  std::ofstream(settings, std::ios::binary | std::ios::trunc) << input;
  std::fflush(stdout);
  auto patched = vesk::patch_settings_for_install(dir, settings, "/c/hooks/vesk-rewrite.sh", true);
  auto text = vesk::read_text_file(settings);
  if (!text) std::abort();
  if (!patched) {
    if (*text != input) std::abort();  // a refused file is never touched
    return 0;
  }
  nlohmann::json value = nlohmann::json::parse(*text);
  if (!vesk::holds_vesk_hook_entry(value)) std::abort();
  vesk::remove_hook_entries(value);
  if (vesk::holds_vesk_hook_entry(value)) std::abort();
  return 0;
}
