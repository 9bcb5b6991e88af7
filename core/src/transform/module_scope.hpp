#pragma once

#include <span>
#include <string_view>

#include <tree_sitter/api.h>

namespace vesk {

// Whether a JavaScript or TypeScript function's body is module scope in effect: a function
// called where it is written ("(function () { ... })()", "!function () { ... }()",
// "(() => { ... })()", "function () { ... }.call(this)", "(function () { ... }).apply(this,
// arguments)") and the factory handed to one (the UMD wrapper of a bundle). Any other
// function body holds no declaration of the module. `ancestors` are the nodes around the
// function, outermost first, its parent last.
bool opens_module_scope(TSNode function, std::span<const TSNode> ancestors,
                        std::string_view source);

// Whether `call` runs a function written in place, directly or through its "call" or "apply".
bool is_immediate_call(TSNode call, std::string_view source);

}  // namespace vesk
