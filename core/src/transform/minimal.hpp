#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/byte_range.hpp"
#include "transform/core_error.hpp"
#include "transform/language.hpp"

namespace vesk {

// Byte offsets into a source text, end exclusive.

enum class InsideBody : bool { No, Yes };

// Whether the node's descendants count as inside a body, where comments stay.
bool is_body_kind(Language language, TSNode node);

// A comment outside every body that is neither a doc comment nor a leading "#!" line.
// `inside_body` says whether an ancestor of the node is a body kind.
bool is_removable_comment(TSNode node, std::string_view source, Language language,
                          InsideBody inside_body);

// Appends the ranges of removable comments in document order.
std::expected<void, CoreError> collect_removable_comments(TSNode root, std::string_view source,
                                                          Language language,
                                                          std::vector<ByteRange>& ranges);

// Widens a range to whole lines where only white space would be left around it.
ByteRange widen_to_whole_lines(std::string_view source, ByteRange range);

// Stable sort by start, then drops adjacent duplicates.
void sort_ranges(std::vector<ByteRange>& ranges);
void sort_and_dedupe_ranges(std::vector<ByteRange>& ranges);

// The source without the ranges, which come in ascending order of start.
std::expected<std::string, CoreError> remove_ranges(std::string_view source,
                                                    const std::vector<ByteRange>& ranges);

// Trailing white space removed, at most two blank lines in a row, none at the start, LF endings.
// A line whose break `breaks_in_literals` marks (one flag per line, or none at all) lies inside
// a multi-line literal: it keeps its trailing white space, and the next line, blank or not,
// is the literal's own and is kept as it is.
std::string normalize_blank_lines(std::string_view text,
                                  const std::vector<bool>& breaks_in_literals = {});

// The source without removable comments, blank lines normalised.
std::expected<std::string, CoreError> minimal_view(std::string_view source, TSTree* tree,
                                                   Language language);

}  // namespace vesk
