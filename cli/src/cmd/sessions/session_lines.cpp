#include "cmd/sessions/session_lines.hpp"
#include "cmd/sessions/session_store_files.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <memory>

#include <fmt/format.h>

#include "util/bounded_json.hpp"
#include "util/file_descriptor.hpp"
#include "util/zstd_file_reader.hpp"

namespace vesk {

namespace {

constexpr std::size_t BLOCK_BYTES = std::size_t{1} << 20;

// A growable byte buffer that always keeps SIMDJSON_PADDING spare bytes after its capacity.
class LineBuffer {
 public:
  LineBuffer() { grow_to(BLOCK_BYTES); }
  char* data() { return bytes_.get(); }
  std::size_t capacity() const { return capacity_; }
  void grow_to(std::size_t capacity) {
    auto bigger = std::make_unique_for_overwrite<char[]>(capacity + simdjson::SIMDJSON_PADDING);
    if (bytes_) std::memcpy(bigger.get(), bytes_.get(), capacity_);
    std::memset(bigger.get() + capacity, ' ', simdjson::SIMDJSON_PADDING);
    bytes_ = std::move(bigger);
    capacity_ = capacity;
  }

 private:
  std::unique_ptr<char[]> bytes_;
  std::size_t capacity_ = 0;
};

std::string_view without_carriage_return(std::string_view line) {
  if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
  return line;
}

// Reads at most `room` (> 0) bytes into `into`; 0 at the end.
using ByteSource = std::function<Result<std::size_t>(char* into, std::size_t room)>;

// Hands over the lines of `lines` (whole lines, each ending in "\n" but perhaps the last)
// that are valid UTF-8, and counts the others into `damaged`. The common case, a block with no
// damage, is validated in one pass.
void deliver_lines(std::string_view lines, const std::function<void(std::string_view)>& on_line,
                   LineDamage& damage) {
  bool all_valid = simdjson::validate_utf8(lines.data(), lines.size());
  while (!lines.empty()) {
    std::size_t end = lines.find('\n');
    std::string_view line = lines.substr(0, end);
    lines.remove_prefix(end == std::string_view::npos ? lines.size() : end + 1);
    if (!all_valid && !simdjson::validate_utf8(line.data(), line.size())) {
      ++damage.not_utf8;
      continue;
    }
    on_line(without_carriage_return(line));
  }
}

// A last line without its newline: a write cut short when it begins as JSON and does not end
// as JSON (whatever words it holds, so a reader that parses only the lines it looks for still
// hears of it). Other text, such as a front matter's closing line, is handed over as it is.
// `line` is followed by SIMDJSON_PADDING readable bytes.
void deliver_last_line(std::string_view line, const std::function<void(std::string_view)>& on_line,
                       LineDamage& damage) {
  std::string_view text = trim_ascii_space(line);
  if (text.empty()) return;
  if ((text.front() == '{' || text.front() == '[') && simdjson::validate_utf8(line.data(), line.size())) {
    simdjson::dom::parser parser;
    simdjson::dom::element element;
    if (parser.allocate(line.size(), JSON_MAX_DEPTH) != simdjson::SUCCESS ||
        parser.parse(line.data(), line.size(), false).get(element)) {
      damage.last_line_cut = true;
      return;
    }
  }
  deliver_lines(line, on_line, damage);
}

// The lines of what `read` yields, at most `max_bytes` of it; see for_each_file_line.
Result<void> for_each_source_line(const ByteSource& read, std::uintmax_t max_bytes,
                                  const std::function<void(std::string_view)>& on_line, LineDamage& damage) {
  LineBuffer buffer;
  std::size_t filled = 0;  // bytes held; [0, filled) begins at a line start
  std::uintmax_t left = max_bytes;
  while (left > 0) {
    if (filled == buffer.capacity()) buffer.grow_to(buffer.capacity() * 2);
    std::size_t room = buffer.capacity() - filled;
    if (room > left) room = static_cast<std::size_t>(left);
    Result<std::size_t> got = read(buffer.data() + filled, room);
    if (!got) return std::unexpected(std::move(got.error()));
    if (*got == 0) break;
    left -= *got;
    std::size_t scanned = filled;
    filled += *got;
    const char* last_newline = static_cast<const char*>(
        ::memrchr(buffer.data() + scanned, '\n', filled - scanned));
    if (last_newline == nullptr) continue;
    std::size_t complete = static_cast<std::size_t>(last_newline - buffer.data()) + 1;
    deliver_lines(std::string_view(buffer.data(), complete), on_line, damage);
    std::memmove(buffer.data(), buffer.data() + complete, filled - complete);
    filled -= complete;
  }
  if (filled > 0) deliver_last_line(std::string_view(buffer.data(), filled), on_line, damage);
  return {};
}

// Codex may replace a rollout with its zstd-compressed copy: the output is capped as the
// plain file's size is, counted while it streams out.
Result<LineDamage> for_each_compressed_line(const std::filesystem::path& path,
                                            const std::function<void(std::string_view)>& on_line) {
  if (auto size = check_size_limit(path, SESSION_FILE_MAX_BYTES); !size) {
    return std::unexpected(std::move(size.error()));
  }
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::unexpected(Error::from_errno(errno));
  ZstdFileReader reader(fd, SESSION_FILE_MAX_BYTES);
  LineDamage damage;
  std::size_t delivered = 0;
  auto read = for_each_source_line(
      [&](char* into, std::size_t room) { return reader.read(into, room); },
      std::numeric_limits<std::uintmax_t>::max(),
      [&](std::string_view line) {
        ++delivered;
        on_line(line);
      },
      damage);
  if (!read && reader.over_limit()) {
    return std::unexpected(
        over_size_limit(fmt::format("decompressed, over the {} limit", limit_text(SESSION_FILE_MAX_BYTES))));
  }
  // Damage after whole lines: those were handed over, the rest is lost and said to be. Damage
  // before any line fails the session, which is never read as an empty one.
  if (!read && delivered == 0) return std::unexpected(std::move(read.error()));
  if (!read) damage.cut_short = true;
  return damage;
}

}  // namespace

Result<LineDamage> for_each_file_line(const std::filesystem::path& path, std::uintmax_t max_bytes,
                                      const std::function<void(std::string_view)>& on_line) {
  FileDescriptor file(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (file.get() < 0) return std::unexpected(Error::from_errno(errno));
  auto read_file = [&](char* into, std::size_t room) -> Result<std::size_t> {
    for (;;) {
      ssize_t got = ::read(file.get(), into, room);
      if (got >= 0) return static_cast<std::size_t>(got);
      if (errno != EINTR) return std::unexpected(Error::from_errno(errno));
    }
  };
  LineDamage damage;
  if (auto read = for_each_source_line(read_file, max_bytes, on_line, damage); !read) {
    return std::unexpected(std::move(read.error()));
  }
  return damage;
}

void warn_damaged_lines(const std::filesystem::path& path, const LineDamage& damage, std::vector<std::string>& warnings) {
  const std::size_t not_json = damage.not_json + (damage.last_line_cut ? 1 : 0);
  const std::size_t lines = damage.not_utf8 + not_json;
  std::string kinds;
  if (not_json > 0 && damage.not_utf8 > 0) {
    kinds = fmt::format("{} not JSON, {} not UTF-8", not_json, damage.not_utf8);
  } else {
    kinds = not_json > 0 ? "not JSON" : "not UTF-8";
  }
  const std::string skipped = fmt::format("skipped {} damaged line{} ({})", lines, lines == 1 ? "" : "s", kinds);
  if (damage.cut_short) {
    warnings.push_back(fmt::format("warning: read {} up to where its compressed data is cut short{}\n", path.string(),
                                   lines > 0 ? "; " + skipped : std::string()));
  } else if (lines > 0) {
    warnings.push_back(fmt::format("warning: {} in {}\n", skipped, path.string()));
  }
}

std::optional<int> leading_exit_status(std::string_view text) {
  constexpr int CAP = 100000;
  int code = 0;
  std::size_t i = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) code = std::min(code * 10 + (text[i] - '0'), CAP);
  if (i == 0) return std::nullopt;
  return code;
}

std::string_view trim_ascii_space(std::string_view text) {
  constexpr std::string_view SPACE = " \t\n\r\v\f";
  std::size_t begin = text.find_first_not_of(SPACE);
  if (begin == std::string_view::npos) return {};
  return text.substr(begin, text.find_last_not_of(SPACE) - begin + 1);
}

bool line_may_mention(std::string_view line, std::initializer_list<std::string_view> needles) {
  for (std::string_view needle : needles) {
    if (::memmem(line.data(), line.size(), needle.data(), needle.size()) != nullptr) return true;
  }
  return ::memmem(line.data(), line.size(), "\\u", 2) != nullptr;
}

JsonLineParser::JsonLineParser() {
  // On failure the parser stays empty and allocates at the first parse (default depth
  // limit then applies; simdjson never recurses on depth).
  if (parser_.allocate(BLOCK_BYTES, JSON_MAX_DEPTH) != simdjson::SUCCESS) return;
}

std::optional<simdjson::dom::object> JsonLineParser::parse_object(std::string_view line) {
  simdjson::dom::element element;
  if (parser_.parse(line.data(), line.size(), false).get(element)) {
    ++failures_;
    return std::nullopt;
  }
  simdjson::dom::object object;
  if (element.get_object().get(object)) return std::nullopt;
  return object;
}

std::string_view element_string(JsonMember value) {
  std::string_view text;
  if (value.get_string().get(text)) return {};
  return text;
}

std::string_view element_string(simdjson::dom::element value) {
  return element_string(JsonMember(std::move(value)));
}

bool element_bool(JsonMember value, bool fallback) {
  bool flag = fallback;
  if (value.get_bool().get(flag)) return fallback;
  return flag;
}

bool element_is_bool(JsonMember value) {
  bool flag = false;
  return !value.get_bool().get(flag);
}

std::string_view object_string(const simdjson::dom::object& object, std::string_view key) {
  return element_string(object.at_key(key));
}

nlohmann::json element_to_json(JsonMember value) {
  simdjson::dom::element element;
  if (value.get(element)) return nullptr;
  // Depth is already bounded by the line parser; this re-parse only changes the library.
  auto copy = parse_bounded_json(simdjson::minify(element));
  return copy ? std::move(*copy) : nlohmann::json(nullptr);
}

ToolInput tool_input_from_element(ToolNameRules rules, std::string_view name, JsonMember args) {
  const ToolNameRule* rule = find_tool_rule(rules, name);
  if (rule == nullptr) {
    return ToolInput{.kind = ToolInputKind::Other,
                     .text = std::string(name),
                     .other_input = element_to_json(args)};
  }
  simdjson::dom::object object;
  std::string text;
  if (!args.get_object().get(object)) {
    JsonMember member = object.at_key(rule->member);
    if (member.error() == simdjson::NO_SUCH_FIELD && !rule->fallback_member.empty()) {
      member = object.at_key(rule->fallback_member);
    }
    text = element_string(member);
  }
  return ToolInput{.kind = rule->kind, .text = std::move(text), .other_input = {}};
}

std::string result_text_of(JsonMember content) {
  std::string_view text;
  if (!content.get_string().get(text)) return std::string(text);
  simdjson::dom::array blocks;
  if (content.get_array().get(blocks)) return {};
  std::string joined;
  bool first = true;
  for (simdjson::dom::element block : blocks) {
    std::string_view block_text;
    if (block.is_object() && !block.at_key("text").get_string().get(block_text)) {
      if (!first) joined.push_back('\n');
      joined.append(block_text);
      first = false;
    }
  }
  return joined;
}

Result<LineDamage> for_each_session_line(const std::filesystem::path& path,
                                         const std::function<void(std::string_view)>& on_line) {
  if (path.extension() == ".zst") return for_each_compressed_line(path, on_line);
  if (auto size = check_size_limit(path, SESSION_FILE_MAX_BYTES); !size) {
    return std::unexpected(std::move(size.error()));
  }
  return for_each_file_line(path, SESSION_FILE_MAX_BYTES, on_line);
}

}  // namespace vesk
