#include "cascade/token_budget.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <vector>

#include <fmt/format.h>

#include "tokens/tokenizer.hpp"

namespace vesk {
namespace {

constexpr std::array<Mode, 3> kFromStructure{Mode::Structure, Mode::Signatures, Mode::Types};
constexpr std::array<Mode, 2> kFromSignatures{Mode::Signatures, Mode::Types};
constexpr std::array<Mode, 1> kFromTypes{Mode::Types};
constexpr std::array<Mode, 6> kFromFull{Mode::Full,      Mode::Minimal,    Mode::Pseudo,
                                        Mode::Structure, Mode::Signatures, Mode::Types};
constexpr std::array<Mode, 5> kFromMinimal{Mode::Minimal, Mode::Pseudo, Mode::Structure,
                                           Mode::Signatures, Mode::Types};
constexpr std::array<Mode, 4> kFromPseudo{Mode::Pseudo, Mode::Structure, Mode::Signatures,
                                          Mode::Types};

// A notice on standard error, or kept for the caller to say (and to store beside the output).
void say(std::string* notices, const std::string& text) {
  if (notices != nullptr) {
    *notices += text;
  } else {
    std::fputs(text.c_str(), stderr);
  }
}

void notice_escalation(Mode from, Mode to, std::uint64_t count, std::string* notices) {
  say(notices, fmt::format("[vesk] token budget: escalated from {} to {} mode ({} tokens)\n",
                           mode_cli_name(from), mode_cli_name(to), count));
}

struct Attempt {
  std::string text;
  std::uint64_t count = 0;
};

Result<Attempt> attempt(const ModeTransform& transform, Mode mode) {
  auto text = transform(mode);
  if (!text) return std::unexpected(std::move(text.error()));
  std::uint64_t count = count_tokens(*text);
  return Attempt{std::move(*text), count};
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n") == std::string_view::npos;
}

bool is_line_view_mode(Mode mode) {
  return mode == Mode::Structure || mode == Mode::Signatures || mode == Mode::Types;
}

Result<CascadeOutcome> data_language_road(Language language, Mode requested,
                                          std::uint64_t budget, const ModeTransform& transform,
                                          std::string* notices) {
  auto first = attempt(transform, requested);
  if (!first) return std::unexpected(std::move(first.error()));
  if (first->count <= budget) return CascadeOutcome{std::move(first->text), requested};
  if (is_line_view_mode(requested)) {
    return CascadeOutcome{
        truncate_to_token_budget(first->text, language, budget, requested, first->count, notices),
        requested};
  }
  auto structure = attempt(transform, Mode::Structure);
  if (!structure) return std::unexpected(std::move(structure.error()));
  if (structure->count <= budget) {
    notice_escalation(requested, Mode::Structure, structure->count, notices);
    return CascadeOutcome{std::move(structure->text), Mode::Structure};
  }
  return CascadeOutcome{truncate_to_token_budget(structure->text, language, budget,
                                                 Mode::Structure, structure->count, notices),
                        Mode::Structure};
}

// Offsets where each line's content ends and the next line starts, over the cut text.
struct LineIndex {
  std::string joined;                   // lines without their endings, joined with "\n"
  std::vector<std::size_t> line_ends;  // end offset of line i in `joined`
};

LineIndex index_lines(std::string_view text) {
  LineIndex index;
  index.joined.reserve(text.size());
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t newline = text.find('\n', start);
    std::size_t end = newline == std::string_view::npos ? text.size() : newline;
    std::string_view line = text.substr(start, end - start);
    if (newline != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    if (!index.line_ends.empty()) index.joined += '\n';
    index.joined += line;
    index.line_ends.push_back(index.joined.size());
    if (newline == std::string_view::npos) break;
    start = newline + 1;
  }
  return index;
}

}  // namespace

std::span<const Mode> cascade_modes(Mode requested) {
  switch (requested) {
    case Mode::Structure: return kFromStructure;
    case Mode::Signatures: return kFromSignatures;
    case Mode::Types: return kFromTypes;
    case Mode::Full: return kFromFull;
    case Mode::Minimal: return kFromMinimal;
    case Mode::Pseudo: return kFromPseudo;
  }
  return kFromTypes;
}

// The requested mode's list first, then the fuller modes it skipped, from the first: a view
// of a header without bodies can be empty while its comment-free text fits.
std::vector<Mode> modes_to_try(Mode requested) {
  auto listed = cascade_modes(requested);
  std::vector<Mode> order(listed.begin(), listed.end());
  for (Mode mode : kFromFull) {
    if (std::ranges::find(order, mode) == order.end()) order.push_back(mode);
  }
  return order;
}

Result<CascadeOutcome> run_token_cascade(Language language, Mode requested,
                                         std::uint64_t budget, const ModeTransform& transform,
                                         std::string* notices) {
  if (is_data_language(language)) {
    return data_language_road(language, requested, budget, transform, notices);
  }
  std::optional<Attempt> smallest;  // the smallest view with content, cut when nothing fits
  Mode smallest_mode = requested;
  const std::size_t listed = cascade_modes(requested).size();
  const std::vector<Mode> order = modes_to_try(requested);
  for (std::size_t index = 0; index < order.size(); ++index) {
    const Mode mode = order[index];
    auto tried = attempt(transform, mode);
    if (!tried) return std::unexpected(std::move(tried.error()));
    // An empty view says nothing about the file: it never counts as fitting.
    if (is_blank(tried->text)) continue;
    if (tried->count <= budget) {
      if (mode != requested) notice_escalation(requested, mode, tried->count, notices);
      return CascadeOutcome{std::move(tried->text), mode};
    }
    // Ties go to the more compact mode of the requested list, as the cut always did.
    const bool smaller = !smallest || tried->count < smallest->count ||
                         (index < listed && tried->count == smallest->count);
    if (smaller) {
      smallest = std::move(*tried);
      smallest_mode = mode;
    }
  }
  if (!smallest) return CascadeOutcome{std::string{}, requested};  // nothing to show at all
  return CascadeOutcome{truncate_to_token_budget(smallest->text, language, budget, smallest_mode,
                                                 smallest->count, notices),
                        smallest_mode};
}

std::string truncate_to_token_budget(std::string_view text, Language language,
                                     std::uint64_t budget, Mode mode,
                                     std::optional<std::uint64_t> known_count,
                                     std::string* notices) {
  say(notices, fmt::format("[vesk] token budget: all modes exceeded budget, applying line "
                           "truncation ({} mode)\n",
                           mode_cli_name(mode)));
  std::uint64_t count = known_count ? *known_count : count_tokens(text);
  if (count <= budget) return std::string(text);

  LineIndex index = index_lines(text);
  const std::size_t total = index.line_ends.size();
  if (total == 0) return {};
  CommentMarker comment = language_comment_marker(language);
  auto marker = [&](std::size_t cut) {
    return fmt::format("{} ... ({} lines truncated){}", comment.prefix, cut, comment.suffix);
  };
  auto candidate = [&](std::size_t kept) {
    std::string out(index.joined, 0, index.line_ends[kept - 1]);
    out += '\n';
    out += marker(total - kept);
    return out;
  };

  // The longest run of leading lines for which `fits(kept)` holds, 0 when not even one does.
  auto longest_fitting = [&](auto fits) {
    std::size_t lo = 1;
    std::size_t hi = total;
    std::size_t best = 0;
    while (lo <= hi) {
      std::size_t mid = lo + (hi - lo) / 2;
      if (fits(mid)) {
        best = mid;
        lo = mid + 1;
      } else {
        hi = mid - 1;  // mid is at least 1: hi never wraps
      }
    }
    return best;
  };

  // A cut always says so: where the marker does not fit beside even one line, the marker
  // alone, and where even that costs more than the whole text, the text whole.
  std::string result;
  if (std::size_t with_marker = longest_fitting(
          [&](std::size_t kept) { return count_tokens(candidate(kept)) <= budget; })) {
    result = candidate(with_marker);
  } else {
    result = marker(total);
    const std::uint64_t marker_count = count_tokens(result);
    if (marker_count >= count) {
      say(notices, fmt::format("[vesk] token budget: shown whole, as its truncation marker would "
                               "cost more ({} tokens)\n",
                               count));
      return std::string(text);
    }
    if (marker_count > budget) {
      say(notices, fmt::format("[vesk] token budget: the truncation marker takes the output past "
                               "{} tokens\n",
                               budget));
    }
  }
  if (text.ends_with('\n')) result += '\n';
  return result;
}

std::string never_larger_than_source(std::string view, std::string_view source,
                                     std::uint64_t budget, std::string* notices) {
  if (std::string_view(view) == source) return view;
  const std::uint64_t source_count = count_tokens(source);
  if (source_count > budget || source_count > count_tokens(view)) return view;
  say(notices, fmt::format("[vesk] token budget: the file itself is smaller than its view ({} "
                           "tokens)\n",
                           source_count));
  return std::string(source);
}

}  // namespace vesk
