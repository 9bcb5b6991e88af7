#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "transform/language.hpp"
#include "transform/mode.hpp"
#include "util/error.hpp"

namespace vesk {

// The modes tried for a requested mode, in order: each list starts with it and ends with Types.
std::span<const Mode> cascade_modes(Mode requested);

// One transform of the source in the given mode.
using ModeTransform = std::function<Result<std::string>(Mode)>;

struct CascadeOutcome {
  std::string output;
  Mode effective_mode = Mode::Structure;  // the mode that produced the output
};

// Steps from the requested mode through more compact modes until the output fits the budget,
// then through the fuller modes before it, noticing every change of plan on standard error.
// An empty view never fits; when nothing fits, the smallest non-empty view is cut to lines.
// JSON, YAML and TOML try only the requested mode and, from full/minimal/pseudo, structure.
// Notices go to standard error, or, given `notices`, are added to it for the caller to say.
Result<CascadeOutcome> run_token_cascade(Language language, Mode requested,
                                         std::uint64_t budget, const ModeTransform& transform,
                                         std::string* notices = nullptr);

// The longest run of leading lines that fits the budget, followed by the language's
// truncation marker; when the marker pushes out every line, the marker alone (said on standard
// error where it is past the budget), or the text whole where the marker costs as much.
std::string truncate_to_token_budget(std::string_view text, Language language,
                                     std::uint64_t budget, Mode mode,
                                     std::optional<std::uint64_t> known_count,
                                     std::string* notices = nullptr);

// The source instead of a view with more tokens, when the source fits the budget: a budget
// read never shows more than the file. Said on standard error when it happens.
std::string never_larger_than_source(std::string view, std::string_view source,
                                     std::uint64_t budget, std::string* notices = nullptr);

}  // namespace vesk
