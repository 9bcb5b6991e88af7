#include "cmd/infra/http_body.hpp"

#include <algorithm>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <fmt/format.h>

#include "cmd/infra/infra_frame.hpp"
#include "transform/lines.hpp"
#include "util/bounded_json.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

constexpr std::size_t SHAPE_KEYS = 20;

// The top level of a JSON body: its keys, or its length and the keys of its first element.
std::vector<InfraItem> json_shape(std::string_view body) {
  std::string_view trimmed = trim_white_space(body);
  if (trimmed.empty() || trimmed.size() > INFRA_JSON_LIMIT) return {};
  auto value = parse_bounded_json(trimmed);
  if (!value) return {};
  auto keys_of = [](const nlohmann::json& object) {
    std::vector<std::string> keys;
    for (const auto& [key, member] : object.items()) {
      if (keys.size() == SHAPE_KEYS) break;
      keys.push_back(key);
    }
    std::string text = fmt::format("{}", fmt::join(keys, ", "));
    if (object.size() > SHAPE_KEYS) text += fmt::format(", ... ({} keys)", object.size());
    return text;
  };
  if (value->is_object()) return {{"shape", fmt::format("object with {} keys: {}", value->size(), keys_of(*value))}};
  if (value->is_array()) {
    std::string shape = fmt::format("array with {} elements", value->size());
    if (!value->empty() && value->front().is_object()) {
      shape += fmt::format(", each an object like: {}", keys_of(value->front()));
    }
    return {{"shape", std::move(shape)}};
  }
  return {};
}

// The first `limit` bytes, cut at a line end when there is one, never inside a character.
std::string_view first_part(std::string_view body, std::size_t limit) {
  if (body.size() <= limit) return body;
  std::string_view part = body.substr(0, limit);
  std::size_t line_end = part.rfind('\n');
  if (line_end != std::string_view::npos && line_end > limit / 2) return part.substr(0, line_end);
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(body[cut]) & 0xC0) == 0x80) --cut;
  return body.substr(0, cut);
}

bool is_control_byte(char c) {
  auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 && (byte < '\t' || byte > '\r');  // the white space of \t..\r is text
}

// Whether a byte below 0x20 other than white space is in `body`. A body of up to the capture
// limit is read whole, so sixteen bytes are compared at a time where the processor can.
bool has_control_byte(std::string_view body) {
  std::size_t at = 0;
#if defined(__SSE2__)
  const __m128i below_space = _mm_set1_epi8(0x1F);
  const __m128i tab = _mm_set1_epi8('\t');
  const __m128i white_span = _mm_set1_epi8('\r' - '\t');
  for (; body.size() - at >= 16; at += 16) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(body.data() + at));
    // Unsigned comparisons as "the smaller of the two is the first".
    const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, below_space), bytes);
    const __m128i from_tab = _mm_sub_epi8(bytes, tab);
    const __m128i white = _mm_cmpeq_epi8(_mm_min_epu8(from_tab, white_span), from_tab);
    if (_mm_movemask_epi8(_mm_andnot_si128(white, control)) != 0) return true;
  }
#endif
  return std::ranges::any_of(body.substr(at), is_control_byte);
}

}  // namespace

bool is_binary_body(std::string_view body) {
  return has_control_byte(body) || body.find("\xEF\xBF\xBD") != std::string_view::npos;
}

HttpBody describe_http_body(std::string_view body, std::string_view fetch_hint,
                            std::size_t gap_bytes, std::size_t gap_lines) {
  HttpBody described;
  if (trim_white_space(body).empty() && gap_bytes == 0) return described;
  if (is_binary_body(body)) {
    // Its size is not told: bytes that were not UTF-8 were replaced on capture.
    described.items.push_back({"body", "binary (not shown)"});
    return described;
  }
  std::string_view text = body;
  while (text.ends_with('\n') || text.ends_with('\r')) text.remove_suffix(1);
  if (text.size() <= HTTP_BODY_SHOWN_BYTES && gap_bytes == 0) {
    described.shown = std::string(text);
    return described;
  }
  // The sizes are the whole body's, its final line end and the part between the kept ends
  // (counted as it went by) included: the file `curl -o` saves has this size.
  std::size_t bytes = body.size() + gap_bytes;
  std::size_t lines = count_lines(text) + gap_lines;
  if (gap_bytes == 0) described.items = json_shape(text);
  std::string_view part = first_part(text, HTTP_BODY_PREVIEW_BYTES);
  described.items.push_back(
      {"body", fmt::format("{} bytes, {} lines; the first {} bytes below; {}", bytes, lines,
                           part.size(), fetch_hint)});
  described.shown = fmt::format("{}\n... {} more bytes", part, bytes - part.size());
  return described;
}

InfraResult http_result(std::string tool, std::string operation, std::string summary,
                        std::vector<InfraItem> items, HttpBody body) {
  std::ranges::move(body.items, std::back_inserter(items));
  InfraResult result =
      build_infra_result(std::move(tool), std::move(operation), std::move(summary), std::move(items));
  if (!body.shown.empty()) {
    result.rendered += '\n';
    result.rendered += body.shown;
    bool cut = std::ranges::any_of(result.items, [](const InfraItem& item) { return item.label == "body"; });
    result.items.push_back({cut ? "body_preview" : "body", std::move(body.shown)});
  }
  return result;
}

}  // namespace vesk
