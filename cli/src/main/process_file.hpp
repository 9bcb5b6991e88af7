#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "main/file_result.hpp"
#include "main/process_options.hpp"
#include "transform/config.hpp"
#include "util/error.hpp"
#include "util/utf8.hpp"

namespace vesk {

// One source file through the cache, the engine (or the token-budget cascade), the output
// guardrail and the token counts. Prints nothing on standard output; safe to call from
// several threads at once.
Result<FileResult> process_file(const std::string& path, const ProcessOptions& options);

// What process_file answers from the cache alone: none when the cache is off or holds no fresh
// entry for the file (a stale one is removed).
std::optional<Result<FileResult>> cached_file_result(const std::string& path, const ProcessOptions& options);

// The whole file as UTF-8 text (bytes that are not UTF-8 replaced by U+FFFD, counted),
// refused above 52428800 bytes without reading further.
Result<LossyText> read_source_text(const std::string& path);
Result<std::string> read_source_file(const std::string& path);

// A view of a tree with errors may leave out what the parser could not read: the line of
// standard error that says so, and where, for `what` ("'src/a.cpp'", "standard input").
std::string unparsed_notice(std::string_view what, const std::optional<UnparsedLines>& lines);

// Transforms in the language of the path's extension (of the text too for a ".h" header, where
// the given language wins); the given language serves when the path names none or its
// transform fails.
Result<std::string> transform_by_path(std::string_view source, std::string_view path,
                                      std::optional<Language> language,
                                      const TransformConfig& config);

}  // namespace vesk
