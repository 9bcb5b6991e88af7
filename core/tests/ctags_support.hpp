#pragma once

#include <cctype>
#include <cstdio>
#include <initializer_list>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>

#include <fmt/format.h>

namespace vesk::testing {

// The names of the given kinds ctags finds in a file read as `language`, or nothing without
// ctags. Anonymous functions ctags makes up a name for are left out.
inline std::optional<std::set<std::string>> ctags_names(const std::string& path,
                                                        std::string_view language,
                                                        std::string_view extra_flags,
                                                        std::initializer_list<std::string_view> kinds) {
  std::string command = fmt::format("ctags -x --language-force={} {} -o - '{}' 2>/dev/null",
                                    language, extra_flags, path);
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
  if (!pipe) return std::nullopt;
  std::set<std::string> names;
  char line[4096];
  bool any = false;
  while (fgets(line, sizeof line, pipe.get()) != nullptr) {
    any = true;
    char name[512];
    char kind[64];
    if (std::sscanf(line, "%511s %63s", name, kind) != 2) continue;
    if (std::string_view(name).starts_with("AnonymousFunction")) continue;
    for (std::string_view wanted : kinds) {
      if (kind == wanted) names.insert(name);
    }
  }
  if (!any) return std::nullopt;
  return names;
}

// Whether `name` stands in `text` as a whole word.
inline bool names_word(const std::string& text, const std::string& name) {
  for (std::size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
    auto is_word = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    bool starts = at == 0 || !is_word(text[at - 1]);
    bool ends = at + name.size() == text.size() || !is_word(text[at + name.size()]);
    if (starts && ends) return true;
  }
  return false;
}

}  // namespace vesk::testing
