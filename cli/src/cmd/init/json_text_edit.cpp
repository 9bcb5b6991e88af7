/*
 * Edits JSON settings text in place rather than re-serialising it, so the file's comments,
 * indentation, key order and line ends survive an install or uninstall. A small scanner
 * (skip_blank, string_end, walk_brackets, value_end) turns an object or array into byte spans of
 * its items. locate follows a key path through those spans, and the insert and remove helpers
 * splice rendered text in or cut spans out, in the layout detected from the file. The scanner
 * assumes text that already parses, so parse_settings_text is the check before any edit. After
 * each change the spans are scanned again, because every offset past the change has moved.
 */
#include "cmd/init/json_text_edit.hpp"

#include <algorithm>
#include <optional>

#include <fmt/format.h>

#include "util/bounded_json.hpp"

namespace vesk {
namespace {

using nlohmann::json;
using nlohmann::ordered_json;

// The UTF-8 byte order mark is stepped over when looking for the root, but it stays in the edited
// text.
constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Half-open byte range [begin, end) into the settings text.
struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;
};

// One member of an object or element of an array; for an element `key` stays empty and
// `item` equals `value`.
struct Item {
  std::string key;
  // Runs from the key's opening quote, or the element's first byte, to the end of the value; a
  // following comma or comment lies outside it.
  Span item;
  Span value;
};

struct Container {
  // Position of the opening bracket; insertions into an empty container go right after it.
  std::size_t open = 0;
  std::size_t close = 0;  // the closing bracket
  std::vector<Item> items;
};

// White space and comments.
std::size_t skip_blank(std::string_view text, std::size_t pos) {
  // Returns the first position that is neither blank nor inside a comment; an unterminated block
  // comment runs to the end of the text.
  while (pos < text.size()) {
    char c = text[pos];
    if (c == ' ' || c == '\t' || c == '\n' || c == '\r') {
      ++pos;
    } else if (text.substr(pos, 2) == "//") {
      // Where the JSON reader ends such a comment too: at either line end, or past a NUL.
      std::size_t end = text.find_first_of(std::string_view("\n\r\0", 3), pos);
      // At a line end, pos stops on the newline, which the next pass skips as blank; a NUL is not
      // in the blank set, so the walk steps past it here.
      pos = end == std::string_view::npos ? text.size() : end + (text[end] == '\0' ? 1 : 0);
    } else if (text.substr(pos, 2) == "/*") {
      std::size_t end = text.find("*/", pos + 2);
      pos = end == std::string_view::npos ? text.size() : end + 2;
    } else {
      break;
    }
  }
  return pos;
}

// `pos` is the opening quote. A backslash skips the next character, so an escaped quote never ends
// the string, and an unterminated string runs to the end of the text.
std::size_t string_end(std::string_view text, std::size_t pos) {
  for (++pos; pos < text.size(); ++pos) {
    if (text[pos] == '\\') {
      ++pos;
    } else if (text[pos] == '"') {
      return pos + 1;
    }
  }
  return text.size();
}

// Hands each bracket outside strings and comments, from `pos` on, to `on_bracket` until it
// returns true; then returns the position past that bracket (else the end of the text).
template <typename OnBracket>
std::size_t walk_brackets(std::string_view text, std::size_t pos, OnBracket on_bracket) {
  while (pos < text.size()) {
    char c = text[pos];
    // Strings and comments are jumped over whole, so a bracket inside a key, value or comment
    // never reaches the callback.
    if (c == '"') {
      pos = string_end(text, pos);
      continue;
    }
    if (c == '/' && (text.substr(pos, 2) == "//" || text.substr(pos, 2) == "/*")) {
      pos = skip_blank(text, pos);
      continue;
    }
    if ((c == '{' || c == '[' || c == '}' || c == ']') && on_bracket(c)) return pos + 1;
    ++pos;
  }
  return pos;
}

// Past the value starting at `pos`; the text is known to parse, so brackets balance.
std::size_t value_end(std::string_view text, std::size_t pos) {
  if (pos >= text.size()) return pos;
  if (text[pos] == '"') return string_end(text, pos);
  // A number, true, false or null ends at the first comma, closing bracket, blank or slash, so a
  // comment right after it is not taken into the value.
  if (text[pos] != '{' && text[pos] != '[') {
    while (pos < text.size() && std::string_view(",]} \t\r\n/").find(text[pos]) == std::string_view::npos) ++pos;
    return pos;
  }
  // The opening bracket at `pos` is counted too, so the walk stops just past the bracket that
  // brings depth back to zero: for `[1,[2]],` it returns the position of the comma.
  std::size_t depth = 0;
  return walk_brackets(text, pos, [&](char c) {
    if (c == '{' || c == '[') {
      ++depth;
      return false;
    }
    return --depth == 0;
  });
}

// Runs the quoted key through the JSON reader to undo escapes, so the key text "a\"b" compares as
// a"b; if that fails, the raw quoted text is kept.
std::string decode_key(std::string_view raw) {
  auto key = parse_bounded_json(raw);
  return key && key->is_string() ? key->get<std::string>() : std::string(raw);
}

// The nesting depth is within the limit; brackets in strings and comments do not count, as
// the reader skips them (counting them refused files that install itself had written).
bool depth_within_limit(std::string_view text) {
  // A closing bracket at depth zero is ignored rather than taking the count below zero, and the
  // walk stops at the first bracket that goes past JSON_MAX_DEPTH.
  std::size_t depth = 0;
  bool too_deep = false;
  walk_brackets(text, 0, [&](char c) {
    if (c == '{' || c == '[') {
      too_deep = ++depth > JSON_MAX_DEPTH;
    } else if (depth > 0) {
      --depth;
    }
    return too_deep;
  });
  return !too_deep;
}

// One item of the file: comments allowed there as in the whole file, depth bounded.
std::optional<json> parse_item(std::string_view text, const Item& item) {
  // Only the value span is read, so an object member's key never reaches the reader. A value that
  // is too deep or fails to parse gives nullopt, and callers pass over it as not ours.
  std::string_view value = text.substr(item.value.begin, item.value.end - item.value.begin);
  if (!depth_within_limit(value)) return std::nullopt;
  json parsed = json::parse(value, nullptr, /*allow_exceptions=*/false, /*ignore_comments=*/true);
  if (parsed.is_discarded()) return std::nullopt;
  return parsed;
}

// Lists the direct items of the container whose bracket is at `open`. It checks neither colons nor
// commas, because the text is known to parse. `close` stops at the first closing bracket on this
// level.
Container scan_container(std::string_view text, std::size_t open) {
  Container container{.open = open, .close = open, .items = {}};
  bool object = text[open] == '{';
  std::size_t pos = skip_blank(text, open + 1);
  while (pos < text.size() && text[pos] != '}' && text[pos] != ']') {
    Item item;
    item.item.begin = pos;
    if (object) {
      std::size_t key_end = string_end(text, pos);
      item.key = decode_key(text.substr(pos, key_end - pos));
      pos = skip_blank(text, key_end);
      pos = skip_blank(text, pos + 1);  // the colon
    }
    item.value.begin = pos;
    item.value.end = value_end(text, pos);
    item.item.end = item.value.end;
    container.items.push_back(std::move(item));
    // One optional comma and the blanks after it are consumed, so the loop resumes at the next
    // item or at the closing bracket.
    pos = skip_blank(text, item.value.end);
    if (pos < text.size() && text[pos] == ',') pos = skip_blank(text, pos + 1);
  }
  container.close = pos;
  return container;
}

std::size_t root_start(std::string_view text) {
  std::size_t pos = text.starts_with(BOM) ? BOM.size() : 0;
  return skip_blank(text, pos);
}

// The last member named `key`: the one a JSON reader keeps when keys repeat.
const Item* find_member(const Container& object, std::string_view key) {
  const Item* found = nullptr;
  for (const Item& item : object.items) {
    if (item.key == key) found = &item;
  }
  return found;
}

// The defaults are also the layout new_settings_text writes: LF, a two-space unit and ": " after
// keys.
struct Layout {
  std::string newline = "\n";
  std::string unit = "  ";
  std::string colon = ": ";
};

Layout detect_layout(std::string_view text) {
  Layout layout;
  // One CRLF anywhere in the file makes every inserted line end in CRLF.
  if (text.find("\r\n") != std::string_view::npos) layout.newline = "\r\n";
  std::optional<std::string> smallest;
  // The unit is the shortest non-empty run of leading spaces and tabs on any line with content;
  // blank lines and unindented lines are skipped. With lines indented by 4 and 8 spaces, the unit
  // is four spaces.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    std::size_t end = text.find_first_not_of(" \t", at + 1);
    if (end == std::string_view::npos || end == at + 1 || text[end] == '\r' || text[end] == '\n') continue;
    std::string indent(text.substr(at + 1, end - at - 1));
    if (!smallest || indent.size() < smallest->size()) smallest = indent;
  }
  if (smallest) layout.unit = *smallest;
  std::size_t start = root_start(text);
  // Only the root's first member decides the colon style, so `"a" : 1` still gives ": " and
  // `"a":1` gives ":".
  if (start < text.size() && text[start] == '{') {
    Container root = scan_container(text, start);
    if (!root.items.empty()) {
      const Item& first = root.items.front();
      std::size_t key_end = string_end(text, first.item.begin);
      std::string_view between = text.substr(key_end, first.value.begin - key_end);
      layout.colon = between.find(": ") != std::string_view::npos ? ": " : ":";
    }
  }
  return layout;
}

std::string line_indent(std::string_view text, std::size_t pos) {
  std::size_t line = text.rfind('\n', pos);
  line = line == std::string_view::npos ? 0 : line + 1;
  std::size_t end = text.find_first_not_of(" \t", line);
  // The indent never reaches past `pos`, even when `pos` sits inside the leading blanks.
  if (end == std::string_view::npos || end > pos) end = pos;
  return std::string(text.substr(line, end - line));
}

std::string render(const ordered_json& value, const Layout& layout, const std::string& indent,
                   bool multiline) {
  // Scalars and empty containers are dumped compact. Multiline puts each item on its own line at
  // `indent` plus one unit and closes at `indent`. Single-line joins items with ", " and adds no
  // padding inside the brackets, so {"a":[1,2]} renders as {"a": [1, 2]}.
  if (!value.is_structured() || value.empty()) return value.dump();
  bool object = value.is_object();
  std::string inner = indent + layout.unit;
  std::string out(1, object ? '{' : '[');
  bool first = true;
  for (auto it = value.begin(); it != value.end(); ++it) {
    out += first ? "" : ",";
    out += multiline ? layout.newline + inner : (first ? "" : " ");
    // Keys go through the JSON dumper so that quotes and control characters in them come out
    // escaped.
    if (object) out += json(it.key()).dump() + layout.colon;
    out += render(it.value(), layout, inner, multiline);
    first = false;
  }
  out += multiline ? layout.newline + indent : "";
  out += object ? '}' : ']';
  return out;
}

// The white space right before the last item: after the comma (or the opening bracket) and
// after any comment, so the next item is laid out like the last one.
std::string separator_before(std::string_view text, const Container& container) {
  // For `[1,\n    2]`, the text between the two items is ",\n    " and its last non-blank is the
  // comma, so the separator is "\n    ". With one item, the span starts after the opening bracket
  // and is kept whole if it is all blank.
  std::size_t from = container.items.size() >= 2
                         ? container.items[container.items.size() - 2].item.end
                         : container.open + 1;
  std::string_view between = text.substr(from, container.items.back().item.begin - from);
  std::size_t last = between.find_last_not_of(" \t\r\n");
  return std::string(last == std::string_view::npos ? between : between.substr(last + 1));
}

// Appends `item_text` (already rendered for `indent`) to a container.
void append_item(std::string& text, const Container& container, const Layout& layout,
                 const std::function<std::string(const std::string& indent, bool multiline)>& item_text) {
  if (container.items.empty()) {
    // White space or comments inside an empty container stay, after the item, so that
    // cutting the item out later gives them back byte for byte.
    if (container.close > container.open + 1) {
      text.insert(container.open + 1, item_text(line_indent(text, container.open), false));
      return;
    }
    // A bare `{}` or `[]` only opens onto new lines if the file has any newline, so a one-line
    // file stays on one line. In `  "hooks": {}`, the member lands on its own line at four spaces
    // and the brace closes at two.
    bool multiline = text.find('\n') != std::string::npos;
    std::string indent = line_indent(text, container.open);
    std::string inner = indent + layout.unit;
    std::string inserted = multiline ? layout.newline + inner + item_text(inner, true) + layout.newline + indent
                                     : item_text(indent, false);
    text.replace(container.open + 1, container.close - container.open - 1, inserted);
    return;
  }
  // Otherwise the new item copies the separator before the last item. A newline in it makes the
  // item multiline, at the indent after that newline. The text goes right after the last value, so
  // a comment that followed that value ends up after the new item.
  std::string separator = separator_before(text, container);
  std::size_t newline = separator.rfind('\n');
  bool multiline = newline != std::string::npos;
  std::string indent = multiline ? separator.substr(newline + 1) : line_indent(text, container.open);
  text.insert(container.items.back().item.end, "," + separator + item_text(indent, multiline));
}

// Each case undoes the matching case of append_item, so an item appended there and then erased
// here gives back the original bytes.
void erase_item(std::string& text, const Container& container, std::size_t index) {
  const auto& items = container.items;
  if (items.size() == 1) {
    std::string_view before = std::string_view(text).substr(container.open + 1, items[0].item.begin - container.open - 1);
    if (before.empty()) {
      // Placed first in a container that held white space or comments: those stay.
      text.erase(container.open + 1, items[0].item.end - container.open - 1);
    } else if (before.find_first_not_of(" \t\r\n") == std::string_view::npos) {
      // Only blanks precede the lone item, so everything between the brackets goes, leaving `{}`
      // or `[]`.
      text.erase(container.open + 1, container.close - container.open - 1);
    } else {
      // A comment precedes the lone item, so only the item's own span is cut and the comment and
      // blanks stay.
      text.erase(items[0].item.begin, items[0].item.end - items[0].item.begin);
    }
  } else if (index + 1 == items.size()) {
    // The last item takes the comma and blanks before it, cutting from the end of the item in
    // front.
    text.erase(items[index - 1].item.end, items[index].item.end - items[index - 1].item.end);
  } else {
    // Any other item goes along with its comma and the blanks up to the next item.
    text.erase(items[index].item.begin, items[index + 1].item.begin - items[index].item.begin);
  }
}

// Joins the first `count` keys with dots for messages: ["hooks", "Stop"] with count 2 gives
// hooks.Stop.
std::string path_text(const JsonPath& path, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count; ++i) out += (i == 0 ? "" : ".") + path[i];
  return out;
}

// The container at `path`, or the deepest existing object on it and how many keys matched.
struct Located {
  Container container;
  std::size_t depth = 0;
};

// A missing key stops the walk, with `depth` keys matched and `container` set to the last object
// reached, where callers insert the rest. For path hooks.PreToolUse against `{"hooks": {}}`, the
// result is depth 1 and the hooks object. A present key of the wrong kind fails instead.
Result<Located> locate(std::string_view text, const JsonPath& path, bool last_is_array) {
  std::size_t start = root_start(text);
  if (start >= text.size() || text[start] != '{') return fail("settings root is not an object");
  Located found{scan_container(text, start), 0};
  for (; found.depth < path.size(); ++found.depth) {
    const Item* member = find_member(found.container, path[found.depth]);
    if (member == nullptr) return found;
    bool want_array = last_is_array && found.depth + 1 == path.size();
    // The value's first byte decides its kind, so a string, number or null on the path fails as
    // well.
    char open = text[member->value.begin];
    if (open != (want_array ? '[' : '{')) {
      return fail(fmt::format("settings '{}' is not an {}", path_text(path, found.depth + 1),
                              want_array ? "array" : "object"));
    }
    found.container = scan_container(text, member->value.begin);
  }
  return found;
}

// The value for the missing part of `path`, ending in `leaf`.
ordered_json nest(const JsonPath& path, std::size_t from, ordered_json leaf) {
  // Wraps `leaf` in objects keyed from path[from+1] onward, while insert_missing uses path[from]
  // as the member key. For path a.b.c with from 0, the loop wraps with "c", then "b", giving {"b":
  // {"c": leaf}}.
  for (std::size_t i = path.size(); i-- > from + 1;) {
    ordered_json wrapper = ordered_json::object();
    wrapper[path[i]] = std::move(leaf);
    leaf = std::move(wrapper);
  }
  return leaf;
}

std::string member_text(std::string_view key, const ordered_json& value, const Layout& layout,
                        const std::string& indent, bool multiline) {
  return json(std::string(key)).dump() + layout.colon + render(value, layout, indent, multiline);
}

// Inserts `leaf` at `path` (whose last step may be missing along with others).
void insert_missing(std::string& text, const Located& at, const JsonPath& path, const ordered_json& leaf,
                    const Layout& layout) {
  ordered_json value = nest(path, at.depth, leaf);
  append_item(text, at.container, layout, [&](const std::string& indent, bool multiline) {
    return member_text(path[at.depth], value, layout, indent, multiline);
  });
}

// Drops emptied containers from `path` upwards, at most `levels` of them, the root excepted.
void prune_empty(std::string& text, const JsonPath& path, std::size_t levels) {
  // `levels` counts from the innermost container outward, capped at the path length. Each step
  // locates the parent again in the edited text and erases the member only if its container is now
  // empty. It stops at the first container that still holds items or can't be found. With path
  // hooks.Stop and levels 2, an empty Stop goes first, then hooks if that left it empty.
  std::size_t last = path.size() - std::min(levels, path.size());
  for (std::size_t depth = path.size(); depth > last; --depth) {
    JsonPath parent(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(depth - 1));
    auto at = locate(text, parent, false);
    if (!at || at->depth != parent.size()) return;
    const Container& owner = at->container;
    const Item* member = find_member(owner, path[depth - 1]);
    if (member == nullptr) return;
    Container inner = scan_container(text, member->value.begin);
    if (!inner.items.empty()) return;
    erase_item(text, owner, static_cast<std::size_t>(member - owner.items.data()));
  }
}

// The element with only the items of its group that `ours` accepts (`mine`) or only the others.
json group_part(json value, std::string_view group_key, const ElementTest& ours, bool mine) {
  // `value` is a copy, so the caller's element is left alone; callers get here only once an array
  // under `group_key` is known.
  json& items = value[std::string(group_key)];
  json kept = json::array();
  for (json& item : items) {
    if (ours(item) == mine) kept.push_back(std::move(item));
  }
  items = std::move(kept);
  return value;
}

// Whether `value` groups items under `group_key`, holds both ours and others there, and is
// ours only through those items.
bool shared_group(const json& value, std::string_view group_key, const ElementTest& ours) {
  if (group_key.empty() || !value.is_object()) return false;
  auto items = value.find(std::string(group_key));
  if (items == value.end() || !items->is_array()) return false;
  bool mine = false;
  bool theirs = false;
  for (const json& item : *items) (ours(item) ? mine : theirs) = true;
  // The last test makes an element that is ours in its own right count as not shared, so it is
  // removed whole. An element whose group holds one of ours and one other, and is not ours without
  // them, is shared.
  return mine && theirs && !ours(group_part(value, group_key, ours, false));
}

// Cuts the items `ours` accepts out of the group of the element at `element`.
void cut_ours_from_group(std::string& text, const Item& element, std::string_view group_key,
                         const ElementTest& ours) {
  Container group_owner = scan_container(text, element.value.begin);
  const Item* member = find_member(group_owner, group_key);
  if (member == nullptr) return;
  Container group = scan_container(text, member->value.begin);
  // Going from the last item back keeps the earlier items' indices valid; the group is scanned
  // again after each cut because offsets have shifted.
  for (std::size_t i = group.items.size(); i-- > 0;) {
    const Item& item = group.items[i];
    auto value = parse_item(text, item);
    if (!value || !ours(*value)) continue;
    erase_item(text, group, i);
    group = scan_container(text, group.open);
  }
}

// Removes vesk's part of the element: all of it, or its items of a shared group.
void cut_ours(std::string& text, Container& array, std::size_t index, const json& value,
              std::string_view group_key, const ElementTest& ours) {
  if (shared_group(value, group_key, ours)) {
    cut_ours_from_group(text, array.items[index], group_key, ours);
  } else {
    erase_item(text, array, index);
  }
  // Scanning `array` again in place gives the caller's backward loop valid spans for the lower
  // indices it has yet to visit.
  array = scan_container(text, array.open);
}

}  // namespace

// Whitespace-only text, or a lone BOM, reads as an empty object so that a blank file can be filled
// in. The depth check runs before the reader, so nesting past JSON_MAX_DEPTH is reported like a
// parse error, with `shown_path` and the hint.
Result<json> parse_settings_text(std::string_view text, std::string_view shown_path) {
  std::string_view body = text.starts_with(BOM) ? text.substr(BOM.size()) : text;
  if (body.find_first_not_of(" \t\r\n") == std::string_view::npos) return json::object();
  if (!depth_within_limit(body)) {
    return fail(fmt::format("Failed to parse {}: nesting deeper than {} levels\nhint: Fix the JSON "
                            "manually, then re-run `vesk init`",
                            shown_path, JSON_MAX_DEPTH));
  }
  try {
    return json::parse(body, nullptr, true, true);
  } catch (const json::exception& error) {
    return fail(fmt::format("Failed to parse {}: {}\nhint: Fix the JSON manually, then re-run `vesk init`",
                            shown_path, error.what()));
  }
}

Result<std::string> insert_array_element(std::string text, const JsonPath& path,
                                         const ordered_json& element, const ElementTest& ours,
                                         std::size_t* created, std::string_view group_key) {
  Layout layout = detect_layout(text);
  auto at = locate(text, path, true);
  if (!at) return std::unexpected(std::move(at.error()));
  // Counts the path steps that did not exist: 0 when the array is there, 2 for hooks.Stop when
  // hooks is missing.
  if (created != nullptr) *created = path.size() - at->depth;
  if (at->depth < path.size()) {
    insert_missing(text, *at, path, ordered_json::array({element}), layout);
    return text;
  }
  // The element is converted to the json type parse_item returns, so the comparison ignores key
  // order.
  json wanted = json::parse(element.dump());
  bool current = false;
  // Walking from the end, the first of our elements that equals `element` and is last in the array
  // at that moment is kept; for a shared element, only our group items are compared. Every other
  // element of ours is cut. Because cuts shrink the array, [match, older ours] keeps match, while
  // [match, theirs] cuts match and appends a fresh copy after theirs.
  for (std::size_t i = at->container.items.size(); i-- > 0;) {
    const Item& item = at->container.items[i];
    auto value = parse_item(text, item);
    if (!value || !ours(*value)) continue;
    bool shared = shared_group(*value, group_key, ours);
    if ((shared ? group_part(*value, group_key, ours, true) : *value) == wanted &&
        i + 1 == at->container.items.size() && !current) {
      current = true;
      continue;
    }
    cut_ours(text, at->container, i, *value, group_key, ours);
  }
  // The wanted element is already last, and any older copies have been cut.
  if (current) return text;
  append_item(text, at->container, layout, [&](const std::string& indent, bool multiline) {
    return render(element, layout, indent, multiline);
  });
  return text;
}

std::string remove_array_elements(std::string text, const JsonPath& path, const ElementTest& ours,
                                  std::size_t prune_levels, std::string_view group_key) {
  // A missing path, or one of the wrong kind, leaves the text as it was.
  auto at = locate(text, path, true);
  if (!at || at->depth < path.size()) return text;
  bool removed = false;
  for (std::size_t i = at->container.items.size(); i-- > 0;) {
    const Item& item = at->container.items[i];
    auto value = parse_item(text, item);
    if (!value || !ours(*value)) continue;
    cut_ours(text, at->container, i, *value, group_key, ours);
    removed = true;
  }
  // Pruning runs only after a removal, so empty containers the user wrote are kept.
  if (removed) prune_empty(text, path, prune_levels);
  return text;
}

Result<std::string> insert_member(std::string text, const JsonPath& path, std::string_view key,
                                  const ordered_json& value, std::size_t* created) {
  Layout layout = detect_layout(text);
  auto at = locate(text, path, false);
  if (!at) return std::unexpected(std::move(at.error()));
  if (created != nullptr) *created = path.size() - at->depth;
  if (at->depth < path.size()) {
    // For a missing path such as env with key X, the root gains "env": {"X": value} and `*created`
    // is 1.
    ordered_json leaf = ordered_json::object();
    leaf[std::string(key)] = value;
    insert_missing(text, *at, path, leaf, layout);
    return text;
  }
  // An existing member named `key` keeps its current value, even if it differs from `value`.
  if (find_member(at->container, key) != nullptr) return text;
  append_item(text, at->container, layout, [&](const std::string& indent, bool multiline) {
    return member_text(key, value, layout, indent, multiline);
  });
  return text;
}

std::string remove_member(std::string text, const JsonPath& path, std::string_view key,
                          std::size_t prune_levels) {
  auto at = locate(text, path, false);
  if (!at || at->depth < path.size()) return text;
  // Only the last member named `key` is removed, the one a reader keeps, so earlier repeats
  // remain; pruning starts from the container that held it.
  const Item* member = find_member(at->container, key);
  if (member == nullptr) return text;
  erase_item(text, at->container, static_cast<std::size_t>(member - at->container.items.data()));
  prune_empty(text, path, prune_levels);
  return text;
}

std::string new_settings_text(const ordered_json& skeleton) {
  // A new file is rendered multiline in the default layout and ends with a newline.
  return render(skeleton, Layout{}, "", true) + "\n";
}

}  // namespace vesk
