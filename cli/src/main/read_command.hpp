#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "main/file_result.hpp"
#include "transform/language.hpp"
#include "transform/mode.hpp"
#include "util/error.hpp"

namespace vesk {

// The default command: parses the whole argument list (program name first) with the root
// option parser, checks the options and reads FILE, standard input, a directory or a pattern.
// Returns the exit status: 2 when FILE is neither a command nor a path that exists.
Result<int> run_read_command(std::span<const std::string> argv, bool analytics_enabled);

// Standard input whose language neither "--language" nor "--filename" names.
Error language_detection_error(const std::optional<std::string>& filename);

// What a read was made from: the text itself (standard input) or the file to read again, and
// the line limit that made it a `head` or a `tail`.
struct ReadSource {
  std::string path;
  std::optional<std::string> text;
  std::optional<std::uint64_t> max_lines;
  std::optional<std::uint64_t> last_lines;
};

// Hands one analytics row to the background recorder: with the counts the read made, or
// counted on the writer thread against the lines of the source the user asked for.
void record_read_analytics(bool analytics_enabled, const FileResult& result,
                           std::string command, Mode mode, std::optional<Language> language,
                           const ReadSource& source);

}  // namespace vesk
