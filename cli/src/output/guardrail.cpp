#include "output/guardrail.hpp"

#include <cstdio>

#include "output/stream_write.hpp"
#include "tokens/tokenizer.hpp"
#include "transform/truncate.hpp"
#include "util/debug.hpp"

namespace vesk {
namespace {

constexpr std::string_view kGuardrailNotice =
    "[vesk:guardrail] compressed output larger than raw; emitting raw\n";

// A raw text longer than this is counted a piece of whole lines at a time, and the counting
// stops once it is clearly past the compressed text's count: a tool's output can be tens of
// megabytes and its summary a few lines.
constexpr std::size_t kRawPieceBytes = std::size_t{64} << 10;
// Tokens a cut between two pieces can add or take away: the pieces of the pre-tokenisation
// that touch the cut.
constexpr std::uint64_t kTokensPerCut = 2;

// The end of the piece that starts at `from`: after the last line feed within the piece's
// bytes, or the piece's end when it holds none.
std::size_t piece_end(std::string_view text, std::size_t from) {
  std::size_t end = from + kRawPieceBytes;
  if (end >= text.size()) return text.size();
  // Only the piece's own bytes are searched: a long line without a line feed would otherwise
  // be scanned back to its start once per piece.
  std::size_t newline = text.substr(from, end - from).rfind('\n');
  return newline == std::string_view::npos ? end : from + newline + 1;
}

// Whether the raw text has fewer tokens than `limit`.
bool raw_has_fewer_tokens(std::string_view raw, std::uint64_t limit) {
  if (raw.size() <= kRawPieceBytes) return count_tokens(raw) < limit;
  std::uint64_t counted = 0;
  std::uint64_t cuts = 0;
  for (std::size_t at = 0; at < raw.size(); ++cuts) {
    std::size_t end = piece_end(raw, at);
    counted += count_tokens(raw.substr(at, end - at));
    if (counted >= limit + kTokensPerCut * (cuts + 1)) return false;
    at = end;
  }
  if (counted + kTokensPerCut * cuts < limit) return true;
  // Too close to call from the pieces: the whole text decides.
  return count_tokens(raw) < limit;
}

// Whether the raw text has fewer tokens than the compressed one, neither a prefix of the
// other, decided with as little counting as the texts allow.
bool raw_is_cheaper(std::string_view raw, std::string_view compressed) {
  // A token is at least a byte and a piece of the pre-tokenisation at least a token: a raw
  // text of as many pieces as the summary has bytes (or tokens) is told apart without
  // looking up its tokens. Its pieces are only worth finding when it is some times longer.
  bool worth_a_floor = raw.size() <= kRawPieceBytes && raw.size() / 2 >= compressed.size();
  std::uint64_t raw_floor = worth_a_floor ? min_token_count(raw) : 0;
  if (raw_floor >= compressed.size()) return false;
  std::uint64_t limit = count_tokens(compressed);
  return raw_floor < limit && raw_has_fewer_tokens(raw, limit);
}

}  // namespace

bool has_fewer_tokens_than(std::string_view text, std::uint64_t limit) {
  return raw_has_fewer_tokens(text, limit);
}

Result<GuardrailOutcome> apply_guardrail(std::string_view raw, std::string compressed,
                                         std::optional<std::uint64_t> raw_tokens,
                                         std::optional<std::uint64_t> compressed_tokens) {
  // With the raw text's count given, the chosen text's goes back with it.
  const auto counted = [&](std::string_view text) {
    return raw_tokens ? std::optional<std::uint64_t>(count_tokens(text)) : std::nullopt;
  };
  const auto compressed_count = [&] { return compressed_tokens ? *compressed_tokens : count_tokens(compressed); };
  if (compressed.empty() || std::string_view(compressed) == raw) {
    std::optional<std::uint64_t> tokens = compressed.empty() ? counted(compressed) : raw_tokens;
    return GuardrailOutcome{std::move(compressed), false, tokens};
  }
  // A text and the same text with more after it are told apart without counting either: a
  // summary that merely repeats a tool's huge output costs no tokenising of it.
  bool raw_is_fewer = compressed.starts_with(raw);
  std::optional<std::uint64_t> kept_tokens;
  if (!raw_is_fewer && raw.starts_with(compressed)) {
    if (raw_tokens) kept_tokens = compressed_count();
  } else if (!raw_is_fewer && raw_tokens) {
    kept_tokens = compressed_count();
    raw_is_fewer = *raw_tokens < *kept_tokens;
  } else if (!raw_is_fewer) {
    raw_is_fewer = raw_is_cheaper(raw, compressed);
  }
  if (!raw_is_fewer) return GuardrailOutcome{std::move(compressed), false, kept_tokens};

  // Said under --debug only: an agent reads standard error too. One write of the whole line,
  // so lines of parallel file runs never interleave.
  if (debug_enabled()) {
    auto written = write_all(stderr, kGuardrailNotice);
    if (!written) return std::unexpected(std::move(written.error()));
  }
  return GuardrailOutcome{std::string(raw), true, raw_tokens};
}

std::string_view requested_lines(std::string_view source, std::optional<std::uint64_t> max_lines,
                                 std::optional<std::uint64_t> last_lines) {
  if (max_lines) {
    std::size_t end = 0;
    for (std::uint64_t n = 0; n < *max_lines && end < source.size(); ++n) {
      std::size_t newline = source.find('\n', end);
      end = newline == std::string_view::npos ? source.size() : newline + 1;
    }
    return source.substr(0, end);
  }
  if (last_lines) {
    std::size_t start = source.size();
    if (start > 0 && source[start - 1] == '\n') --start;
    for (std::uint64_t n = 0; n < *last_lines && start > 0; ++n) {
      std::size_t newline = source.rfind('\n', start - 1);
      start = newline == std::string_view::npos ? 0 : newline;
    }
    return start > 0 ? source.substr(start + 1) : source;
  }
  return source;
}

std::optional<std::string> marked_line_cut(std::string_view source, Language language,
                                           std::optional<std::uint64_t> max_lines,
                                           std::optional<std::uint64_t> last_lines) {
  if (requested_lines(source, max_lines, last_lines).size() == source.size()) return std::nullopt;
  if (max_lines) return truncate_lines(source, language, *max_lines);
  return keep_last_lines(source, language, *last_lines);
}

Result<GuardrailOutcome> guard_view(std::string_view source, Language language,
                                    TransformOutput view, std::optional<std::uint64_t> max_lines,
                                    std::optional<std::uint64_t> last_lines,
                                    std::optional<std::uint64_t> source_tokens,
                                    std::optional<std::uint64_t> view_tokens) {
  if (!view.whole_view) {
    auto guarded = apply_guardrail(source, std::move(view.text), source_tokens, view_tokens);
    if (guarded) guarded->tokens.reset();
    return guarded;
  }
  auto guarded = apply_guardrail(source, std::move(*view.whole_view), source_tokens, view_tokens);
  if (!guarded) return guarded;
  if (!guarded->triggered) return GuardrailOutcome{std::move(view.text), false, std::nullopt};
  std::optional<std::string> cut = marked_line_cut(source, language, max_lines, last_lines);
  return GuardrailOutcome{cut ? std::move(*cut) : std::string(source), true, std::nullopt};
}

}  // namespace vesk
