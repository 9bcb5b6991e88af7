#pragma once

// Streaming reads of JSON-lines session logs: a file is read in blocks with its memory
// bounded by the longest line, and each line that may matter is parsed with simdjson.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <simdjson.h>

#include <nlohmann/json.hpp>

#include "cmd/sessions/tool_input_rules.hpp"
#include "util/error.hpp"

namespace vesk {

// What a session file's reading skipped. The reader adds the lines it could not parse.
struct LineDamage {
  std::size_t not_utf8 = 0;
  std::size_t not_json = 0;  // invalid JSON, a half-written line, nesting past the bound
  bool cut_short = false;    // compressed data that ends in damage: the lines before it were read
  bool last_line_cut = false;  // a last line without its newline cut inside its JSON, not handed over
};

// Calls `on_line` with every line of `path` (split at "\n", one "\r" before it dropped, not
// trimmed), reading at most `max_bytes` (a file an agent is still appending to stops
// there). Each view is followed by at least SIMDJSON_PADDING readable bytes. A line that is
// not valid UTF-8 (a write cut inside a character, as a crash leaves it) is skipped and
// counted, and so is a last line without its newline that begins as JSON and is no JSON (a
// cut write). Fails with the open or read error.
Result<LineDamage> for_each_file_line(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                       const std::function<void(std::string_view)>& on_line);

// A session transcript's lines: refused above the session size limit, then read line by line.
// A ".zst" file is decompressed as it is read, its output held to the same limit; one whose
// compressed data is damaged or cut short gives the lines before the damage.
Result<LineDamage> for_each_session_line(const std::filesystem::path& path,
                                          const std::function<void(std::string_view)>& on_line);

// One warning for the file when anything was skipped: "warning: skipped 3 damaged lines (2 not
// JSON, 1 not UTF-8) in {path}", or "warning: read {path} up to where its compressed data is
// cut short" (with what else was skipped).
void warn_damaged_lines(const std::filesystem::path& path, const LineDamage& damage, std::vector<std::string>& warnings);

std::string_view trim_ascii_space(std::string_view text);

// The decimal number at the start of `text` (capped, so no overflow): the status an agent
// writes after its exit-code marker. None when no digit is there.
std::optional<int> leading_exit_status(std::string_view text);

// False only when no needle and no "\u" escape occurs in `line`: such a line cannot hold
// the member values a reader looks for, and skipping its parse is most of a reader's speed.
bool line_may_mention(std::string_view line, std::initializer_list<std::string_view> needles);

// Parses one line at a time; the values it returns live until the next parse.
class JsonLineParser {
 public:
  JsonLineParser();
  // The line's value when it is a JSON object nested no deeper than JSON_MAX_DEPTH; none
  // for invalid JSON, another value or a deeper nesting. `line` must be followed by
  // SIMDJSON_PADDING readable bytes.
  std::optional<simdjson::dom::object> parse_object(std::string_view line);
  // The lines that were no JSON at all, or nested too deep.
  std::size_t failures() const { return failures_; }

 private:
  simdjson::dom::parser parser_;
  std::size_t failures_ = 0;
};

using JsonMember = simdjson::simdjson_result<simdjson::dom::element>;

// The string value, empty when absent or of another type.
std::string_view element_string(JsonMember value);
std::string_view element_string(simdjson::dom::element value);
// The boolean value, `fallback` when absent or of another type.
bool element_bool(JsonMember value, bool fallback);
// Whether the value is present and a boolean.
bool element_is_bool(JsonMember value);
std::string_view object_string(const simdjson::dom::object& object, std::string_view key);
// A copy as a nlohmann value; null when absent.
nlohmann::json element_to_json(JsonMember value);

// The input of a call named `name` whose arguments are `args` (absent gives null).
ToolInput tool_input_from_element(ToolNameRules rules, std::string_view name, JsonMember args);

// A result's text: the string itself, or the string "text" members of an array's object
// elements joined with "\n"; anything else gives empty text.
std::string result_text_of(JsonMember content);

}  // namespace vesk
