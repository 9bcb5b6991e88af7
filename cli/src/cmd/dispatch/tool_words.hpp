#pragma once

#include <string_view>
#include <vector>

namespace vesk {

// The words a command takes first, read from the tables its dispatch uses: the tools of
// file, test, infra, pkg and build, git's subcommands and the linters. Empty for other words.
std::vector<std::string_view> tool_words_of(std::string_view command);

// Whether the command takes "--json" for itself wherever it stands (file, infra, pkg, lint);
// test and build hand it to the tool, and git has no JSON form.
bool reads_json_flag(std::string_view command);

// Whether a "--json" after the tool word is the tool's own (curl, gh, rg), not vesk's.
bool tool_reads_json_word(std::string_view command, std::string_view tool);

}  // namespace vesk
