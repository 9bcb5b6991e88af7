#pragma once

// What a linter would have printed in its default text form, rebuilt from the machine report
// vesk asked it for. Lines that are no report are kept as they are; standard error follows as
// written.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vesk {

// mypy's JSON lines as "file:line: severity: message  [code]"; its summary line when the run
// printed none.
std::string mypy_plain_text(std::string_view stdout_text, std::string_view stderr_text);

// The lines of a source file a rebuild quotes (line 1 first); none when it cannot be read or
// is larger than a few megabytes.
std::optional<std::vector<std::string>> source_file_lines(const std::filesystem::path& path);

// The current directory as text; empty when it cannot be read.
std::string working_directory_text();

// ruff's JSON report as its concise lines ("path:row:col: CODE [*] message"), paths relative to
// `base`, then the found and fixable counts.
std::string ruff_plain_text(std::string_view base, std::string_view stdout_text,
                            std::string_view stderr_text);

// golangci-lint's JSON report (1.x or 2.x) as its text: each issue's line, the source lines it
// carries and a caret under the column, then the count per linter.
std::string golangci_plain_text(std::string_view stdout_text, std::string_view stderr_text);

// oxlint's JSON report as its graphical report into a pipe: each diagnostic's mark, code and
// message, the source lines of its labels (read below `base`) with carets, its help, then the
// totals.
std::string oxlint_plain_text(std::string_view base, std::string_view stdout_text,
                              std::string_view stderr_text);


}  // namespace vesk
