#pragma once

#include <optional>
#include <string_view>

#include <tree_sitter/api.h>

#include "transform/byte_range.hpp"

namespace vesk {

// The SQL grammar reads no CREATE PROCEDURE and leaves it in an error node: its header,
// "CREATE [OR REPLACE] PROCEDURE name(parameters)", when the node starts with one.
std::optional<ByteRange> procedure_header_in_error(TSNode error, std::string_view source);

// Where a SQL statement's body starts: a function's body, a view's query.
std::optional<TSNode> sql_body_child(TSNode statement);

}  // namespace vesk
