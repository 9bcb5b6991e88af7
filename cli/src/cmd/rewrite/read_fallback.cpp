#include "cmd/rewrite/read_fallback.hpp"

#include <charconv>
#include <cstdint>
#include <string>

#include "transform/language.hpp"

namespace vesk {
namespace {

enum class Reader { Cat, Head, Tail };

std::optional<Reader> reader_of(std::string_view word) {
  if (word == "cat") return Reader::Cat;
  if (word == "head") return Reader::Head;
  if (word == "tail") return Reader::Tail;
  return std::nullopt;
}

// The line limits the root command accepts.
constexpr std::uint64_t MAX_LINE_COUNT = 1000000;

// Plain decimal digits only: "+N" means "from line N on" to tail and is refused; a count
// the root command would refuse is refused here too.
std::optional<std::uint64_t> parse_count(std::string_view text) {
  if (text.empty() || text.front() == '+') return std::nullopt;
  std::uint64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc{} || end != text.data() + text.size()) return std::nullopt;
  if (value == 0 || value > MAX_LINE_COUNT) return std::nullopt;
  return value;
}

// The last path component after dropping repeated separators and "." components.
std::string_view final_component(std::string_view path) {
  while (true) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    if (path.size() >= 2 && path.ends_with("/.")) {
      path.remove_suffix(2);
      continue;
    }
    break;
  }
  std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// A source file vesk reads: a known extension, and nothing the shell would expand into
// several files or another name.
bool is_source_file(std::string_view path) {
  if (path.find_first_of("*?[{$`") != std::string_view::npos) return false;
  std::string_view name = final_component(path);
  if (name.empty() || name == "." || name == ".." || name == "/") return false;
  std::size_t dot = name.rfind('.');
  if (dot == std::string_view::npos || dot == 0) return false;
  return language_from_extension(name.substr(dot + 1)).has_value();
}

struct ReadArgs {
  std::optional<std::size_t> file;  // index into the arguments
  std::optional<std::uint64_t> count;
};

// Exactly one file: the root command reads one FILE, so several would fail.
bool add_file(ReadArgs& args, std::size_t index) {
  if (args.file) return false;
  args.file = index;
  return true;
}

std::optional<ReadArgs> scan_head_tail(std::span<const std::string_view> args) {
  ReadArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    std::optional<std::uint64_t> count;
    if (word == "-n") {
      if (i + 1 == args.size()) return std::nullopt;
      count = parse_count(args[++i]);
    } else if (word.starts_with("-n")) {
      count = parse_count(word.substr(2));
    } else if (word.size() >= 2 && word.front() == '-') {
      count = parse_count(word.substr(1));
    } else {
      if (!add_file(out, i)) return std::nullopt;
      continue;
    }
    if (!count) return std::nullopt;
    out.count = count;
  }
  return out;
}

std::optional<ReadArgs> scan_cat(std::span<const std::string_view> args) {
  ReadArgs out;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string_view word = args[i];
    if (word == "-s") continue;
    if (word.size() > 1 && word.front() == '-') return std::nullopt;
    if (!add_file(out, i)) return std::nullopt;
  }
  return out;
}

}  // namespace

std::optional<RewritePlan> plan_read_fallback(std::span<const std::string_view> command,
                                              std::size_t first_word) {
  if (command.size() < 2) return std::nullopt;
  std::optional<Reader> reader = reader_of(command.front());
  if (!reader) return std::nullopt;
  std::span<const std::string_view> args = command.subspan(1);
  std::optional<ReadArgs> scanned = *reader == Reader::Cat ? scan_cat(args) : scan_head_tail(args);
  if (!scanned || !scanned->file || !is_source_file(args[*scanned->file])) return std::nullopt;

  RewritePlan plan;
  plan.category = RewriteCategory::Read;
  plan.assignments = first_word;
  plan.keep_from = first_word + command.size();
  plan.head.push_back({"vesk", std::nullopt});
  plan.head.push_back({{}, first_word + 1 + *scanned->file});
  plan.head.push_back({"--mode=pseudo", std::nullopt});
  if (scanned->count && *reader != Reader::Cat) {
    plan.head.push_back({*reader == Reader::Head ? "--max-lines" : "--last-lines", std::nullopt});
    plan.head.push_back({std::to_string(*scanned->count), std::nullopt});
  }
  return plan;
}

}  // namespace vesk
