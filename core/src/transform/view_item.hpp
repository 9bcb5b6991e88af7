#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "transform/core_error.hpp"

namespace vesk {

// One entry of the signatures or types view: the trimmed source text of a node and the
// kind name node_priority gives its kind.
struct ViewItem {
  std::string text;
  std::string_view kind;
  friend bool operator==(const ViewItem&, const ViewItem&) = default;
};

using ViewItems = std::vector<ViewItem>;

// Whether an item keeps the blanks before it on its line: where indentation says what
// belongs to what (Python), a method shows under its class and a nested function under its own.
enum class Indentation : bool { Trimmed, Kept };

// Appends source[start, end) trimmed of white space, unless it is empty. A range outside
// the source is skipped; one that splits a character fails, naming the range as
// "signature" or "type definition".
std::expected<void, CoreError> append_item(std::string_view source, std::size_t start,
                                           std::size_t end, std::string_view node_kind,
                                           std::string_view range_name, ViewItems& items,
                                           Indentation indentation = Indentation::Trimmed);

// Drops the lines that start with '#' (preprocessor lines of C and C++) and the blank lines and
// spaces that then end the text.
void drop_preprocessor_lines(std::string& text);

// A C++ class header with a conditional among its bases ("class Error : public Base\n#ifdef
// X\n    ,\n    public std::exception\n#endif"): one line, every base kept, no directive.
// Other texts stay as they are.
void join_conditional_header(std::string& text);

// The most items a signatures view lists, and its refusal past them.
inline constexpr std::size_t kMaxSignatures = 10000;
CoreError too_many_signatures(std::size_t count);

// The depth refusal of the signatures and types walks.
CoreError item_walk_too_deep();

}  // namespace vesk
