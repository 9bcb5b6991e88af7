#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "transform/config.hpp"
#include "transform/language.hpp"
#include "util/error.hpp"

namespace vesk {

struct GuardrailOutcome {
  std::string text;
  bool triggered = false;  // the raw text replaced the compressed text
  // The chosen text's tokens, when the raw text's count was given: a record of the run
  // takes them from here rather than counting the text again.
  std::optional<std::uint64_t> tokens;
};

// Keeps the compressed text unless it has more tokens than the raw text, whatever their
// sizes: a summary of an empty output is replaced by that empty output. When the raw text is
// chosen it says so on standard error under --debug. The raw text is copied only when it is
// chosen: a tool's output can be tens of megabytes. A caller that records the run's counts
// gives the raw text's count (`raw_tokens`): the texts are then told apart by their counts and
// the chosen text's count comes back. A caller that has counted the compressed text too gives
// that count (`compressed_tokens`), and neither text is counted here.
Result<GuardrailOutcome> apply_guardrail(std::string_view raw, std::string compressed,
                                         std::optional<std::uint64_t> raw_tokens = std::nullopt,
                                         std::optional<std::uint64_t> compressed_tokens = std::nullopt);

// Whether `text` has fewer tokens than `limit`, counted only as far as needed: a text of
// megabytes is known to outweigh a short summary after its first pieces.
bool has_fewer_tokens_than(std::string_view text, std::uint64_t limit);

// The lines of `source` a line limit asks for, what `head -n N` or `tail -n N` would print;
// the whole source without a limit. A read under a limit is guarded against these lines, so
// the raw side it may fall back to never has more lines than were asked for.
std::string_view requested_lines(std::string_view source, std::optional<std::uint64_t> max_lines,
                                 std::optional<std::uint64_t> last_lines);

// The lines a line limit keeps of the file itself, with the language's truncation marker
// standing for the lines cut (the marker is one of the N lines), so a cut never reads as the
// whole file. Nothing when the limit cuts no line.
std::optional<std::string> marked_line_cut(std::string_view source, Language language,
                                           std::optional<std::uint64_t> max_lines,
                                           std::optional<std::uint64_t> last_lines);

// What a read prints of a view: the view as the line limits cut it, or, where the whole view
// has more tokens than the whole file, the file cut by the same limits. The choice is made on
// the whole texts, so every limit cuts the same text: a larger limit never shows less, and the
// lines after a --last-lines marker are the last lines of what the read prints without it.
// The counts, when given, are the file's and the whole view's; no count comes back.
Result<GuardrailOutcome> guard_view(std::string_view source, Language language,
                                    TransformOutput view, std::optional<std::uint64_t> max_lines,
                                    std::optional<std::uint64_t> last_lines,
                                    std::optional<std::uint64_t> source_tokens = std::nullopt,
                                    std::optional<std::uint64_t> view_tokens = std::nullopt);

}  // namespace vesk
