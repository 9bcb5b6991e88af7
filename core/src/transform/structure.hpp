#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include <tree_sitter/api.h>

#include "transform/byte_range.hpp"
#include "transform/core_error.hpp"
#include "transform/vocabulary.hpp"

namespace vesk {

// What stands in for every collapsed body: 14 bytes, one leading space.
inline constexpr std::string_view kBodyPlaceholder = " { /* ... */ }";


// The bodies to replace by kBodyPlaceholder, keyed by their byte range. Every entry maps
// to the same placeholder, so only the keys are kept; collection order does not matter.
using BodyMap = std::vector<ByteRange>;

// Whether a body stays open: in a script, the body of a function that runs as the module (a
// bundle's wrapper), which holds what the module declares.
enum class ModuleWrappers : bool { Collapsed, Open };

// Records the body of every declaration in the subtree of `node`, nested ones included.
std::expected<void, CoreError> collect_structure(TSNode node, std::string_view source,
                                                 const DeclarationKinds& kinds,
                                                 BodyMap& bodies, std::size_t depth,
                                                 ModuleWrappers wrappers = ModuleWrappers::Collapsed);

// The first direct child of `node` that is a body ("block", "statement_block", ...).
std::optional<TSNode> has_body_child(TSNode node);

}  // namespace vesk
