#include "transform/types.hpp"

#include <algorithm>
#include <array>

#include <optional>
#include <vector>

#include "transform/byte_range.hpp"
#include "transform/enclosing.hpp"
#include "transform/parser.hpp"
#include "transform/structure.hpp"
#include "transform/walk.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// Scopes whose line the types view keeps above the definitions they hold (TypeScript's
// namespaces and modules, Rust's modules among them).
constexpr std::array<std::string_view, 7> kNamespaceKinds = {
    "namespace_definition", "linkage_specification", "namespace_declaration",
    "file_scoped_namespace_declaration", "internal_module", "module", "mod_item"};

// Where a class header ends.
constexpr std::array<std::string_view, 7> kClassBodyKinds = {
    "block",       "class_body",       "protocol_body",          "body_statement",
    "enum_class_body", "declaration_list", "field_declaration_list",
};

// What wraps a nested type definition among a class's members: a decorator, a C++ member
// declaration or template.
constexpr std::array<std::string_view, 3> kMemberWrapperKinds = {
    "decorated_definition", "field_declaration", "template_declaration"};

// A C or C++ enum or struct without one of these is a forward declaration or a use.
constexpr std::array<std::string_view, 2> kMemberListKinds = {"enumerator_list",
                                                              "field_declaration_list"};

// "class EXPORT_MACRO Name : public Base {": the parser reads the macro as the class's name
// and the rest as a function definition named Name, whose body is the class body. The class
// header then runs up to that body.
std::optional<std::size_t> macro_class_header_end(TSNode specifier) {
  std::string_view kind = node_kind(specifier);
  if (kind != "class_specifier" && kind != "struct_specifier") return std::nullopt;
  if (!ts_node_is_null(ts_node_child_by_field_name(specifier, "body", 4))) return std::nullopt;
  TSNode parent = ts_node_parent(specifier);
  if (ts_node_is_null(parent) || node_kind(parent) != "function_definition") return std::nullopt;
  TSNode type = ts_node_child_by_field_name(parent, "type", 4);
  TSNode name = ts_node_child_by_field_name(parent, "declarator", 10);
  TSNode body = ts_node_child_by_field_name(parent, "body", 4);
  if (ts_node_is_null(type) || !ts_node_eq(type, specifier) || ts_node_is_null(name) ||
      node_kind(name) != "identifier" || ts_node_is_null(body)) {
    return std::nullopt;
  }
  return ts_node_start_byte(body);
}

// Definitions whose bodies are statements: a C++ type's member functions and lambdas, a Rust
// trait's provided methods, a Java or C# interface's default methods.
constexpr std::array<std::string_view, 5> kCodeHolderKinds = {
    "function_definition", "lambda_expression", "function_item", "method_declaration",
    "constructor_declaration"};

// Definitions whose body is code: the types declared there are its locals, never what the
// file declares. JavaScript's function expressions stay open, a bundle's wrapper among them.
constexpr std::array<std::string_view, 18> kFunctionKinds = {
    "function_definition",      "function_declaration",   "generator_function_declaration",
    "method_definition",        "method_declaration",     "function_item",
    "constructor_declaration",  "lambda_expression",      "closure_expression",
    "func_literal",             "method",                 "singleton_method",
    "init_declaration",         "secondary_constructor",  "anonymous_initializer",
    "local_function_statement", "lambda_literal",         "anonymous_function"};

// The code a function-like definition runs: its body.
std::optional<TSNode> code_body(TSNode definition) {
  if (!is_kind_in(node_kind(definition), kFunctionKinds)) return std::nullopt;
  TSNode body = ts_node_child_by_field_name(definition, "body", 4);
  if (!ts_node_is_null(body)) return body;
  return has_body_child(definition);
}

bool is_c_family(const TypeDefinitionKinds& kinds) { return kinds.struct_kind == "struct_specifier"; }

// The body a definition is cut at: a class's, a Ruby module's, a record's or an object's. The
// type definitions inside it are listed after its header.
std::optional<TSNode> cut_body(TSNode definition, const TypeDefinitionKinds& kinds) {
  std::string_view kind = node_kind(definition);
  if (kind != kinds.class_kind && kind != "module" && !kinds.is_extra(kind)) return std::nullopt;
  return first_child_of_kind(definition, kClassBodyKinds);
}

enum class Preprocessor : bool { Kept, Dropped };

// A type's text without what is no part of its type: the bodies of its member functions (a
// member reads as its declaration, "auto size() const -> size_t;"), constructor initializer
// lists and, in C and C++, preprocessor lines.
std::expected<std::string, CoreError> type_text_without_code(TSNode definition,
                                                             std::string_view source,
                                                             std::size_t start, std::size_t end,
                                                             Preprocessor preprocessor) {
  std::vector<ByteRange> cuts;
  auto walked = walk_subtree(definition, 0, [&](TSNode current, std::size_t level)
                                                -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    if (!is_kind_in(node_kind(current), kCodeHolderKinds)) return Descend::Yes;
    std::optional<TSNode> body = has_body_child(current);
    if (!body) return Descend::No;
    std::size_t cut_start = ts_node_start_byte(*body);
    if (std::optional<TSNode> initializers = first_child_of_kind(
            current, std::array<std::string_view, 1>{"field_initializer_list"})) {
      cut_start = ts_node_start_byte(*initializers);
    }
    // Back over the blanks before the body, so the header ends at its last word.
    while (cut_start > start && (source[cut_start - 1] == ' ' || source[cut_start - 1] == '\t')) {
      --cut_start;
    }
    cuts.push_back({cut_start, ts_node_end_byte(*body)});
    return Descend::No;
  });
  if (!walked) return std::unexpected(std::move(walked.error()));
  std::string text;
  std::size_t at = start;
  for (const ByteRange& cut : cuts) {
    if (cut.start < at || cut.end > end) continue;
    text.append(source.substr(at, cut.start - at));
    // "f() {}" followed by nothing reads as "f();"; "f() {};" keeps its own ';'.
    const bool semicolon_follows = cut.end < end && source[cut.end] == ';';
    if (!semicolon_follows) text += ';';
    at = cut.end;
  }
  if (at < end) text.append(source.substr(at, end - at));
  if (preprocessor == Preprocessor::Dropped) drop_preprocessor_lines(text);
  return text;
}

// Appends source[start, end) as an item without the code of its members.
std::expected<void, CoreError> append_without_code(TSNode definition, std::string_view source,
                                                   std::size_t start, std::size_t end,
                                                   const TypeDefinitionKinds& kinds,
                                                   ViewItems& items, Indentation indentation,
                                                   Preprocessor preprocessor) {
  const std::size_t before = items.size();
  if (auto added = append_item(source, start, end, node_kind(definition), "type definition",
                               items, indentation);
      !added || items.size() == before || cut_body(definition, kinds)) {
    return added;  // a header cut before its body holds no member's code
  }
  auto text = type_text_without_code(definition, source, start, end, preprocessor);
  if (!text) return std::unexpected(std::move(text.error()));
  const std::string_view trimmed = trim_white_space(*text);
  if (trimmed.empty()) {
    items.pop_back();
    return {};
  }
  std::string& kept = items.back().text;
  kept.erase(std::min(kept.find_first_not_of(" \t"), kept.size()));  // the column stays
  kept += trimmed;
  return {};
}

// A Python class's annotated fields ("x: int", "y: int = 0") are its type, as a dataclass or
// a typed dictionary declares them: the fields directly in its body, with their indentation.
std::string annotated_fields(TSNode class_definition, std::string_view source) {
  std::string fields;
  TSNode body = ts_node_child_by_field_name(class_definition, "body", 4);
  if (ts_node_is_null(body)) return fields;
  for (TSNode statement : child_nodes(body)) {
    if (node_kind(statement) != "expression_statement" || ts_node_named_child_count(statement) != 1) {
      continue;
    }
    TSNode assignment = ts_node_named_child(statement, 0);
    if (node_kind(assignment) != "assignment" ||
        ts_node_is_null(ts_node_child_by_field_name(assignment, "type", 4))) {
      continue;
    }
    const std::size_t end = ts_node_end_byte(statement);
    std::size_t line_start = source.rfind('\n', ts_node_start_byte(statement));
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    if (end > source.size() || line_start > end) continue;
    fields += '\n';
    fields += source.substr(line_start, end - line_start);
  }
  return fields;
}

std::expected<void, CoreError> add_type_definition(TSNode definition, std::string_view source,
                                                   const TypeDefinitionKinds& kinds,
                                                   ViewItems& items, Indentation indentation) {
  std::string_view kind = node_kind(definition);
  if (std::optional<std::size_t> header_end = macro_class_header_end(definition)) {
    return append_item(source, ts_node_start_byte(definition), *header_end, kind,
                       "type definition", items, indentation);
  }
  if ((kind == "enum_specifier" || kind == "struct_specifier" || kind == "union_specifier") &&
      !first_child_of_kind(definition, kMemberListKinds)) {
    return {};
  }
  std::size_t start = ts_node_start_byte(definition);
  std::size_t end = ts_node_end_byte(definition);
  if (std::optional<TSNode> body = cut_body(definition, kinds)) end = ts_node_start_byte(*body);
  if (is_c_family(kinds)) {
    // A template's header belongs to what it declares.
    TSNode parent = ts_node_parent(definition);
    if (!ts_node_is_null(parent) && node_kind(parent) == "template_declaration") {
      start = ts_node_start_byte(parent);
    }
    // A specifier ends with its member list, whatever error recovery read after it.
    if (std::optional<TSNode> members = first_child_of_kind(definition, kMemberListKinds)) {
      end = std::min(end, static_cast<std::size_t>(ts_node_end_byte(*members)));
    }
    const std::size_t count = items.size();
    auto added = append_without_code(definition, source, start, end, kinds, items, indentation,
                                     Preprocessor::Dropped);
    // A class header cut at its body may hold a conditional among its bases.
    if (added && items.size() > count && cut_body(definition, kinds)) {
      join_conditional_header(items.back().text);
    }
    return added;
  }
  if (kind != "class_definition") {
    return append_without_code(definition, source, start, end, kinds, items, indentation,
                               Preprocessor::Kept);
  }
  // Python: the decorators ("@dataclass") and the annotated fields belong to the class.
  TSNode parent = ts_node_parent(definition);
  if (!ts_node_is_null(parent) && node_kind(parent) == "decorated_definition") {
    start = ts_node_start_byte(parent);
  }
  const std::size_t before = items.size();
  if (auto added = append_item(source, start, end, kind, "type definition", items, indentation);
      !added) {
    return added;
  }
  if (items.size() > before) items.back().text += annotated_fields(definition, source);
  return {};
}

}  // namespace

std::expected<void, CoreError> collect_type_definitions(TSNode node, std::string_view source,
                                                        const TypeDefinitionKinds& kinds,
                                                        ViewItems& items, std::size_t depth) {
  Enclosing namespaces;
  std::vector<std::size_t> cut_levels;  // the definitions cut at their body around the node
  struct CodeBody {
    std::size_t level;  // the function's
    TSNode body;
  };
  std::vector<CodeBody> code_bodies;  // of the functions around the node
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    namespaces.leave_to(level);
    while (!cut_levels.empty() && cut_levels.back() >= level) cut_levels.pop_back();
    while (!code_bodies.empty() && code_bodies.back().level >= level) code_bodies.pop_back();
    if (!code_bodies.empty() && code_bodies.back().level + 1 == level &&
        ts_node_eq(code_bodies.back().body, current)) {
      return Descend::No;  // a function's local types
    }
    if (std::optional<TSNode> body = code_body(current)) code_bodies.push_back({level, *body});
    std::string_view kind = node_kind(current);
    // A keyword token shares its name with its node ("module", "class").
    if (!kinds.is_type_definition(kind) || !ts_node_is_named(current)) {
      // Inside a cut definition only what can hold a nested type is entered, never the code
      // of its members.
      if (!cut_levels.empty() && !is_kind_in(kind, kClassBodyKinds) &&
          !is_kind_in(kind, kMemberWrapperKinds)) {
        return Descend::No;
      }
      if (level > depth && is_kind_in(kind, kNamespaceKinds)) {  // a root ("module") is none
        namespaces.enter(current, container_level(current, level), false);
      }
      return Descend::Yes;
    }
    const std::size_t before = items.size();
    // A definition inside a cut one keeps its column, so it reads as nested.
    const Indentation indentation = cut_levels.empty() ? Indentation::Trimmed : Indentation::Kept;
    if (auto added = add_type_definition(current, source, kinds, items, indentation); !added) {
      return std::unexpected(std::move(added.error()));
    }
    if (items.size() > before) {
      // The namespace lines go before the definition they frame.
      ViewItem definition = std::move(items.back());
      items.pop_back();
      if (auto listed = namespaces.list_headers(source, items); !listed) {
        return std::unexpected(std::move(listed.error()));
      }
      items.push_back(std::move(definition));
    }
    // What a cut definition holds is not shown with it: its own type definitions are listed
    // after it. Other nested type definitions are part of this one.
    if (!cut_body(current, kinds)) return Descend::No;
    cut_levels.push_back(level);
    return Descend::Yes;
  });
}

}  // namespace vesk
