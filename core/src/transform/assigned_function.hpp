#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string_view>

#include <tree_sitter/api.h>

namespace vesk {

// Whether the node is a JavaScript or TypeScript function written as an expression (a
// function expression, an arrow function, a generator expression).
bool is_function_expression(std::string_view kind);

// Where the signature of a function expression starts: at what names it, the declaration of
// the variable ("const f = () => ..."), the assignment ("res.links = function (links)",
// "View.prototype.lookup = function lookup(name)"), the object key ("render: function ()"),
// the class field or "export default". Nothing for one that nothing names: a callback, an
// argument, a returned value.
// `ancestors` holds the nodes around the function, outermost first, its parent last: the
// walk keeps them, so no parent is looked up from the root.
std::optional<std::size_t> function_expression_start(TSNode function,
                                                     std::span<const TSNode> ancestors);

}  // namespace vesk
