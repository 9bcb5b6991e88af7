#pragma once

#include <expected>
#include <functional>
#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/core_error.hpp"
#include "transform/language.hpp"
#include "transform/view_item.hpp"

namespace vesk {

// What a view collects from a tree's root.
using CollectItems = std::function<std::expected<void, CoreError>(TSNode root, ViewItems& items)>;

// A Kotlin, Swift, Java, C#, Rust or Go tree with an error can lose far more than the line it
// stands on: an unclosed string, a stray quote or brace takes the class around it, or the rest
// of the file, into one error. Read piece by piece, each declaration that starts a line at the file's left
// edge is parsed apart, so an error costs only its own; a declaration whose part still holds
// an error is read again member by member (its header, one member, its closing line), so it
// keeps its header and every member the error is not in. The items of all the parts, in the
// source's order, each container header once; nothing for another language or where a part
// gives no tree. `collect` may gather what it reads elsewhere (the structure view's bodies).
std::expected<std::optional<ViewItems>, CoreError> items_by_pieces(std::string_view source,
                                                                   Language language,
                                                                   const CollectItems& collect);

}  // namespace vesk
