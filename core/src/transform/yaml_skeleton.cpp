/*
 * Turns YAML text into a key skeleton: the string keys of each mapping, indented two spaces per
 * level, with nested keys listed under a key whose value is a non-empty mapping or a sequence that
 * starts with a mapping. yaml_skeleton_of_text splits the stream with split_yaml_documents and
 * reads each document through read_yaml. read_yaml first measures nesting on the parser's events,
 * so deep input gets the depth error and not the reader's own message. yaml_skeleton then recurses
 * through yaml_mapping_skeleton. A key_count passed by reference through that recursion, and a
 * running total across documents, stop at kSkeletonMaxKeys; the skeletons of several documents are
 * joined by "---" lines.
 */
#include "transform/yaml_skeleton.hpp"

#include <algorithm>
#include <sstream>

#include <fmt/format.h>
#include <yaml-cpp/depthguard.h>
#include <yaml-cpp/eventhandler.h>
#include <yaml-cpp/parser.h>

#include "transform/data_skeleton.hpp"
#include "transform/lines.hpp"
#include "transform/skeleton_limits.hpp"

namespace vesk {
namespace {

constexpr std::string_view kCoreTagPrefix = "tag:yaml.org,2002:";

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\v\f") == std::string_view::npos;
}

// "---" or "..." at column 0, followed by nothing, white space or a comment.
bool is_marker_line(std::string_view line, std::string_view marker) {
  if (!line.starts_with(marker)) return false;
  std::string_view rest = line.substr(marker.size());
  if (rest.empty()) return true;
  if (rest.front() != ' ' && rest.front() != '\t') return false;
  std::size_t text = rest.find_first_not_of(" \t");
  return text == std::string_view::npos || rest[text] == '#';
}

// An explicit tag other than a core schema tag; such a value reads as a scalar.
bool is_tagged(const YAML::Node& node) {
  const std::string& tag = node.Tag();
  // Empty, "?" and "!" are non-specific tags, so only a named tag outside the core prefix counts;
  // a mapping with such a tag then shows no keys.
  return !(tag.empty() || tag == "?" || tag == "!" || tag.starts_with(kCoreTagPrefix));
}

bool is_mapping(const YAML::Node& node) { return node.IsMap() && !is_tagged(node); }
bool is_sequence(const YAML::Node& node) { return node.IsSequence() && !is_tagged(node); }

// The tag is looked through here: a tagged mapping still counts as a first mapping.
bool starts_with_mapping(const YAML::Node& sequence) {
  // IsMap alone is checked, so a sequence whose first item is a tagged mapping passes here and
  // yaml_skeleton then returns empty for it.
  return sequence.size() > 0 && sequence[0].IsMap();
}

bool all_of(std::string_view text, bool (*accept)(char)) {
  // Empty text fails, so "0x" alone or a bare sign is not a number.
  if (text.empty()) return false;
  for (char c : text) {
    if (!accept(c)) return false;
  }
  return true;
}

bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_octal(char c) { return c >= '0' && c <= '7'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

std::string_view without_sign(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  return text;
}

// [-+]? ( "." digits | digits ( "." digits? )? ) ( [eE] [-+]? digits )?
bool is_decimal_float(std::string_view text) {
  // For example "-1.5e3": the sign goes, the exponent "3" is digits, and the mantissa "1.5" splits
  // into "1" and "5", so it is true. "1." and ".5" pass, while "." and "e5" fail because all_of
  // rejects empty text.
  text = without_sign(text);
  std::size_t exponent = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponent);
  if (exponent != std::string_view::npos &&
      !all_of(without_sign(text.substr(exponent + 1)), is_digit)) {
    return false;
  }
  std::size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return all_of(mantissa, is_digit);
  std::string_view whole = mantissa.substr(0, dot);
  std::string_view fraction = mantissa.substr(dot + 1);
  if (whole.empty()) return all_of(fraction, is_digit);
  return all_of(whole, is_digit) && (fraction.empty() || all_of(fraction, is_digit));
}

// Plain scalars that the core schema resolves to null, booleans and numbers.
bool resolves_to_non_text(std::string_view text) {
  static constexpr std::string_view kWords[] = {"~",    "null", "Null",  "NULL",  "true",
                                                "True", "TRUE", "false", "False", "FALSE",
                                                ".nan", ".NaN", ".NAN"};
  static constexpr std::string_view kInfinities[] = {".inf", ".Inf", ".INF"};
  for (std::string_view word : kWords) {
    if (text == word) return true;
  }
  for (std::string_view word : kInfinities) {
    if (without_sign(text) == word) return true;
  }
  // Only the lowercase prefixes are matched, and no sign is allowed before them.
  if (text.starts_with("0x")) return all_of(text.substr(2), is_hex);
  if (text.starts_with("0o")) return all_of(text.substr(2), is_octal);
  // Plain integers such as "42" or "-7" pass here as floats without a dot.
  return is_decimal_float(text);
}

// The key as text, or nothing for keys that are not strings (numbers, nulls, containers).
const std::string* text_key(const YAML::Node& key) {
  if (!key.IsScalar()) return nullptr;
  const std::string& tag = key.Tag();
  // A quoted key or one tagged as a string is text even when it reads "true" or "1".
  if (tag == "!" || tag == std::string(kCoreTagPrefix) + "str") return &key.Scalar();
  // Any other explicit tag drops the key.
  if (tag != "?" && !tag.empty()) return nullptr;
  // A plain key that resolves to null, a boolean or a number is dropped, so "1: a" lists nothing.
  return resolves_to_non_text(key.Scalar()) ? nullptr : &key.Scalar();
}

bool shows_nested_keys(const YAML::Node& value) {
  // An empty mapping or a sequence of scalars leaves its key standing alone.
  return (is_mapping(value) && value.size() > 0) ||
         (is_sequence(value) && starts_with_mapping(value));
}

// Counts how deep collections nest as the parser reports them, building nothing.
class NestingCounter : public YAML::EventHandler {
 public:
  std::size_t deepest() const { return deepest_; }
  void OnDocumentStart(const YAML::Mark&) override {}
  void OnDocumentEnd() override {}
  void OnNull(const YAML::Mark&, YAML::anchor_t) override {}
  void OnAlias(const YAML::Mark&, YAML::anchor_t) override {}
  void OnScalar(const YAML::Mark&, const std::string&, YAML::anchor_t, const std::string&) override {}
  void OnSequenceStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    open();
  }
  void OnSequenceEnd() override { --depth_; }
  void OnMapStart(const YAML::Mark&, const std::string&, YAML::anchor_t, YAML::EmitterStyle::value) override {
    open();
  }
  void OnMapEnd() override { --depth_; }

 private:
  // depth_ counts the collections open now; deepest_ keeps the most ever open.
  void open() { deepest_ = std::max(deepest_, ++depth_); }
  std::size_t depth_ = 0;
  std::size_t deepest_ = 0;
};

// The reader recurses once per level and gives up short of 500 levels with a message that
// reads as a broken file: the nesting is measured first, on the parser's events.
bool yaml_nests_too_deep(const std::string& document) {
  std::istringstream input(document);
  YAML::Parser parser(input);
  NestingCounter counter;
  try {
    // One document, as the reader loads it: a second call may never end on text it cannot read.
    parser.HandleNextDocument(counter);
  } catch (const YAML::DeepRecursion&) {
    // The parser's own depth guard tripping also counts as too deep.
    return true;
  } catch (const YAML::Exception&) {
    return false;  // the reader names what is wrong
  }
  return counter.deepest() > kSkeletonMaxDepth;
}

std::expected<YAML::Node, CoreError> read_yaml(const std::string& document) {
  // Measuring comes before Load, so deep input never reaches the recursive reader.
  if (yaml_nests_too_deep(document)) return std::unexpected(skeleton_depth_error("YAML"));
  try {
    return YAML::Load(document);
  } catch (const YAML::Exception& error) {
    return std::unexpected(CoreError::parse_error(fmt::format("Invalid YAML: {}", error.what())));
  }
}

std::expected<std::string, CoreError> yaml_mapping_skeleton(const YAML::Node& mapping,
                                                            std::size_t depth,
                                                            std::size_t& key_count);

}  // namespace

std::vector<std::string> split_yaml_documents(std::string_view text) {
  std::vector<std::string> documents;
  std::string current;
  bool started = false;
  auto close_current = [&] {
    documents.push_back(std::move(current));
    current.clear();
  };
  for (std::string_view line : split_lines(text)) {
    if (is_marker_line(line, "---")) {
      // Text gathered before a "---" closes only once it has started and holds something other
      // than blanks.
      if (started && !is_blank(current)) close_current();
      started = true;
    } else if (is_marker_line(line, "...")) {
      if (!is_blank(current)) close_current();
      started = false;
    } else if (started || !is_blank(line)) {
      if (!current.empty()) current += '\n';
      current += line;
      started = true;
    } else {
      started = false;
    }
  }
  if (!is_blank(current)) close_current();
  // Empty or all-blank text still yields one document, the whole text.
  if (documents.empty()) documents.emplace_back(text);
  return documents;
}

std::expected<std::string, CoreError> yaml_skeleton(const YAML::Node& value, std::size_t depth,
                                                    std::size_t& key_count) {
  // The error reports the depth that was refused, one past the current one.
  if (depth >= kSkeletonMaxDepth) return std::unexpected(skeleton_depth_error("YAML", depth + 1));
  if (is_sequence(value)) {
    // Only a sequence's first mapping is sketched, standing for all its items; any other sequence
    // shows as "[]".
    if (!starts_with_mapping(value)) return std::string("[]");
    const YAML::Node first = value[0];
    // A tagged first item gives nothing, so its key is listed alone.
    if (is_tagged(first)) return std::string();
    return yaml_mapping_skeleton(first, depth, key_count);
  }
  if (!is_mapping(value)) return std::string();
  return yaml_mapping_skeleton(value, depth, key_count);
}

namespace {

std::expected<std::string, CoreError> yaml_mapping_skeleton(const YAML::Node& mapping,
                                                            std::size_t depth,
                                                            std::size_t& key_count) {
  // Nested empty mappings never get here, so "{}" comes only from the top or from a sequence whose
  // first item is empty.
  if (mapping.size() == 0) return std::string("{}");
  // Every entry counts, including keys dropped below, and the count runs across the whole
  // document.
  key_count += mapping.size();
  if (key_count > kSkeletonMaxKeys) {
    return std::unexpected(skeleton_key_count_error("YAML", key_count));
  }

  // Depth 2 gives four spaces.
  const std::string indent(2 * depth, ' ');
  std::string out;
  out.reserve(30 * mapping.size() + 10);
  for (auto entry = mapping.begin(); entry != mapping.end(); ++entry) {
    const std::string* key = text_key(entry->first);
    if (key == nullptr) continue;
    out += indent;
    out += *key;
    if (shows_nested_keys(entry->second)) {
      auto nested = yaml_skeleton(entry->second, depth + 1, key_count);
      // A deeper error passes up unchanged.
      if (!nested) return nested;
      if (!nested->empty()) {
        out += ":\n";
        out += *nested;
      }
    }
    out += '\n';
  }
  // This removes the last newline; when every key was dropped, out stays empty.
  if (!out.empty()) out.pop_back();
  return out;
}

}  // namespace

std::expected<std::string, CoreError> yaml_skeleton_of_text(std::string_view source) {
  std::vector<std::string> documents = split_yaml_documents(source);
  // A single document returns its skeleton or its error as it comes.
  if (documents.size() == 1) {
    auto value = read_yaml(documents.front());
    if (!value) return std::unexpected(value.error());
    std::size_t key_count = 0;
    return yaml_skeleton(*value, 0, key_count);
  }
  std::string out;
  std::size_t total_keys = 0;
  bool first = true;
  for (const std::string& document : documents) {
    if (is_blank(document)) continue;
    auto value = read_yaml(document);
    if (!value) return std::unexpected(value.error());
    std::size_t key_count = 0;
    auto skeleton = yaml_skeleton(*value, 0, key_count);
    if (!skeleton) return skeleton;
    total_keys += key_count;
    // Each document counts from zero, and the limit applies to their sum.
    if (total_keys > kSkeletonMaxKeys) {
      return std::unexpected(skeleton_key_count_error("YAML", total_keys));
    }
    // A document with an empty skeleton, such as a scalar, adds neither text nor a separator.
    if (skeleton->empty()) continue;
    if (!first) out += "\n---\n";
    out += *skeleton;
    first = false;
  }
  return out;
}

}  // namespace vesk
