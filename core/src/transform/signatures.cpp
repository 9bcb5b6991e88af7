#include "transform/signatures.hpp"

#include <algorithm>
#include <cctype>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "transform/assigned_function.hpp"
#include "transform/byte_range.hpp"
#include "transform/enclosing.hpp"
#include "transform/macro_lines.hpp"
#include "transform/module_scope.hpp"
#include "transform/parser.hpp"
#include "transform/sql_headers.hpp"
#include "transform/structure.hpp"
#include "transform/vocabulary.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

// Nodes whose methods the signatures view lists under their header line, so the class (or
// impl, interface, object, namespace, module) they belong to can still be named.
constexpr std::array<std::string_view, 31> kContainerKinds = {
    "class_definition",      "class_declaration",     "abstract_class_declaration",
    "interface_declaration", "class",                 "module",
    "impl_item",             "trait_item",            "object_declaration",
    "companion_object",      "struct_declaration",    "record_declaration",
    "enum_declaration",      "protocol_declaration",  "class_specifier",
    "struct_specifier",      "namespace_definition",  "linkage_specification",
    "namespace_declaration", "file_scoped_namespace_declaration", "singleton_class",
    "extension_declaration", "enum_item",             "enum_specifier",
    "union_specifier",       "internal_module",       "mod_item",
    "struct_item",           "union_item",            "type_spec",
    "annotation_type_declaration",
};

// Containers that are declarations of their own: their header is listed even when they hold
// no method ("class AppError(Exception): pass", "class FullError < Error; end", an enum, an
// interface or a trait of fields or constants only, a struct of fields, a module or a
// namespace declared without a body here: "pub mod sinks;", a Java annotation type).
constexpr std::array<std::string_view, 23> kClassKinds = {
    "class_definition",      "class_declaration",    "abstract_class_declaration",
    "class",                 "module",               "object_declaration",
    "record_declaration",    "interface_declaration", "enum_declaration",
    "protocol_declaration",  "trait_item",           "struct_declaration",
    "enum_item",             "enum_specifier",       "struct_specifier",
    "class_specifier",       "union_specifier",      "internal_module",
    "mod_item",              "struct_item",          "union_item",
    "type_spec",             "annotation_type_declaration"};

// Whether a container is listed with no member under it. In C and C++ a named type with its
// members is ("enum color c;", "struct point p;" are uses; an unnamed one is its variable's).
bool is_listed_container(TSNode node, std::string_view kind, bool c_family) {
  if (!ts_node_is_named(node) || !is_kind_in(kind, kClassKinds)) return false;
  if (!c_family) return true;
  return !ts_node_is_null(ts_node_child_by_field_name(node, "name", 4)) &&
         !ts_node_is_null(ts_node_child_by_field_name(node, "body", 4));
}

// Go's named struct and interface types hold fields and methods: the other type
// specifications ("type ID int") are no containers.
bool is_container(TSNode node, std::string_view kind) {
  if (!is_kind_in(kind, kContainerKinds)) return false;
  if (kind != "type_spec") return true;
  const std::string_view type = node_kind(ts_node_child_by_field_name(node, "type", 4));
  return type == "struct_type" || type == "interface_type";
}

// "type Point struct" starts at its "type"; a specification of a group ("type ( ... )")
// starts at its name.
std::optional<std::size_t> go_type_start(TSNode spec, std::string_view source) {
  TSNode declaration = ts_node_parent(spec);
  if (ts_node_is_null(declaration) || node_kind(declaration) != "type_declaration") {
    return std::nullopt;
  }
  const std::size_t start = ts_node_start_byte(declaration);
  const std::size_t spec_start = ts_node_start_byte(spec);
  if (spec_start < start || source.substr(start, spec_start - start).find('(') !=
                                std::string_view::npos) {
    return std::nullopt;
  }
  return start;
}

// Python's compound statements outside functions: a definition under one ("if __name__ ==
// '__main__':") is shown under its header line, not under the function before it.
constexpr std::array<std::string_view, 9> kPythonBlockKinds = {
    "if_statement",   "elif_clause",  "else_clause",  "try_statement",  "except_clause",
    "finally_clause", "with_statement", "for_statement", "while_statement"};

// What follows the header of a Swift subscript or a C# indexer.
constexpr std::array<std::string_view, 3> kAccessorKinds = {
    "computed_property", "accessor_list", "arrow_expression_clause"};

// Declarators that wrap the name of a function without changing what it is.
constexpr std::array<std::string_view, 4> kWrappingDeclarators = {
    "pointer_declarator", "reference_declarator", "attributed_declarator",
    "parenthesized_declarator"};

// The type nodes a return type ends in.
constexpr std::array<std::string_view, 3> kReturnTypeKinds = {"primitive_type", "type_identifier",
                                                              "sized_type_specifier"};

// A C or C++ declaration of a function without its body: a prototype, a member function
// declaration, a constructor, destructor or operator. A function pointer is a variable
// ("int (*f)(int)"), a function that returns one is a function ("int (*f(int))(int)").
bool is_function_prototype(TSNode node) {
  std::string_view kind = node_kind(node);
  if (kind != "declaration" && kind != "field_declaration") return false;
  TSNode declarator = ts_node_child_by_field_name(node, "declarator", 10);
  bool in_parentheses = false;  // only "(*" opens a function that returns a pointer
  bool behind_pointer = false;
  for (int unwrapped = 0; unwrapped < 16 && !ts_node_is_null(declarator); ++unwrapped) {
    std::string_view declarator_kind = node_kind(declarator);
    if (declarator_kind == "operator_cast") return true;  // "operator bool() const"
    if (declarator_kind == "function_declarator") {
      if (in_parentheses && !behind_pointer) return false;
      TSNode name = ts_node_child_by_field_name(declarator, "declarator", 10);
      if (ts_node_is_null(name) || node_kind(name) != "parenthesized_declarator") return true;
      declarator = name;  // a function inside the parentheses returns the pointer
      continue;
    }
    if (!is_kind_in(declarator_kind, kWrappingDeclarators)) return false;
    if (declarator_kind == "parenthesized_declarator") {
      in_parentheses = true;
      behind_pointer = false;
    } else if (declarator_kind != "attributed_declarator") {
      behind_pointer = true;
    }
    TSNode inner = ts_node_child_by_field_name(declarator, "declarator", 10);
    declarator = ts_node_is_null(inner) ? ts_node_named_child(declarator, 0) : inner;
  }
  return false;
}

constexpr std::array<std::string_view, 5> kParameterListKinds = {
    "parameter_list", "template_parameter_list", "argument_list", "template_argument_list",
    "condition_clause"};

// Whether a template declaration holds a declaration before `child`: an error after the
// declaration may hold declarations of its own, one in the template's header does not.
bool has_declaration_before(TSNode template_declaration, TSNode child) {
  const std::size_t child_start = ts_node_start_byte(child);
  TreeCursor cursor(template_declaration);
  if (!cursor.goto_first_child()) return false;
  do {
    TSNode sibling = cursor.node();
    if (ts_node_start_byte(sibling) >= child_start) break;
    const std::string_view kind = node_kind(sibling);
    if (ts_node_is_named(sibling) && kind != "template_parameter_list" && kind != "comment" &&
        kind != "ERROR") {
      return true;
    }
  } while (cursor.goto_next_sibling());
  return false;
}

// Words that look like a function's name before parentheses in a fragment the parser could
// not place ("sizeof(From))>" of a template's parameters) and name no function.
constexpr std::array<std::string_view, 7> kOperatorWords = {
    "sizeof", "alignof", "decltype", "noexcept", "static_assert", "alignas", "typeid"};

std::string_view node_text(TSNode node, std::string_view source) {
  const std::size_t start = ts_node_start_byte(node);
  const std::size_t end = ts_node_end_byte(node);
  if (end > source.size() || end < start) return {};
  return source.substr(start, end - start);
}

// Prototypes followed by attribute macros ("extern int feof (FILE *__stream) __THROW;")
// parse as an error node holding function declarators, sometimes several in a row: each
// runs from the start of its line (or of the node) to the end of its declarator.
std::vector<ByteRange> prototypes_in_error(TSNode node, std::string_view source) {
  std::vector<ByteRange> found;
  if (node_kind(node) != "ERROR") return found;
  const std::size_t node_start = ts_node_start_byte(node);
  TreeCursor cursor(node);
  if (!cursor.goto_first_child()) return found;
  TSNode before_previous{};
  TSNode previous{};
  auto add = [&](TSNode name, TSNode last) {
    std::size_t line_start = source.rfind('\n', ts_node_start_byte(name));
    line_start = line_start == std::string_view::npos ? 0 : line_start + 1;
    found.push_back({std::max(node_start, line_start), ts_node_end_byte(last)});
  };
  do {
    TSNode child = cursor.node();
    std::string_view kind = node_kind(child);
    if (kind == "function_declarator") {
      TSNode name = ts_node_child_by_field_name(child, "declarator", 10);
      const bool operator_word =
          !ts_node_is_null(name) && is_kind_in(node_text(name, source), kOperatorWords);
      if (!operator_word &&
          (ts_node_is_null(name) || node_kind(name) != "parenthesized_declarator")) {
        add(child, child);
      }
    } else if (kind == "parameter_list" && !ts_node_is_null(previous) &&
               node_kind(previous) == "identifier" && !ts_node_is_null(before_previous) &&
               is_kind_in(node_kind(before_previous), kReturnTypeKinds)) {
      // Where the return type is a typedef name the parser may not build the declarator
      // ("extern __sighandler_t sigset (int __sig, ...) __THROW ..."): a type, a name, then
      // parameters.
      add(previous, child);
    }
    before_previous = std::exchange(previous, child);
  } while (cursor.goto_next_sibling());
  return found;
}

// A C declaration the parser closed with a ';' it had to invent: a macro word such as
// ZEXTERN or ZEXPORT that it took for a whole declaration.
bool ends_without_semicolon(TSNode node) {
  if (node_kind(node) != "declaration") return false;
  std::uint32_t count = ts_node_child_count(node);
  return count > 0 && ts_node_is_missing(ts_node_child(node, count - 1));
}

// Whether `node` ends a statement that macros split into several nodes
// ("ZEXTERN int ZEXPORT deflate OF((z_streamp strm, int flush));").
bool ends_statement(TSNode node, std::string_view source) {
  return source.substr(0, ts_node_end_byte(node)).ends_with(';');
}

// An explicit instantiation starts at the "extern" before it, which the parser did not read.
std::size_t extern_start(TSNode instantiation, std::string_view source) {
  const std::size_t start = ts_node_start_byte(instantiation);
  std::string_view before = source.substr(0, start);
  const std::size_t end = before.find_last_not_of(" \t\n");
  if (end == std::string_view::npos || !before.substr(0, end + 1).ends_with("extern")) return start;
  const std::size_t word = end + 1 - 6;
  const char previous = word > 0 ? source[word - 1] : ' ';
  const bool starts_word = !(std::isalnum(static_cast<unsigned char>(previous)) || previous == '_');
  return starts_word ? word : start;
}

struct SplitStatement {
  std::size_t start = 0;
  std::size_t level = 0;
  TSNode node{};  // where it started
};

// Whether what a JavaScript or TypeScript function holds is no declaration of the module:
// unless it runs as the module, or the parser could not tell where its body ends (an
// unclosed body swallows the declarations after it).
bool keeps_its_declarations(TSNode function, std::span<const TSNode> ancestors,
                            std::string_view source) {
  return !ts_node_has_error(function) && !opens_module_scope(function, ancestors, source);
}

// JavaScript and TypeScript nodes whose body is a function's, and so no scope of the module.
constexpr std::array<std::string_view, 8> kEcmaScriptFunctionKinds = {
    "function_declaration", "generator_function_declaration", "method_definition",
    "function_expression",  "arrow_function",                 "generator_function",
    "class_static_block",   "function"};

// Where a method's body holds statements, local types and the members of anonymous classes
// and objects handed to calls ("new Runnable() { public void run() {} }", Kotlin's "object :
// Runnable { ... }"), never a declaration of the file's own.
bool body_declares_nothing(Language language) {
  switch (language) {
    case Language::Java:
    case Language::CSharp:
    case Language::Kotlin:
    case Language::Swift:
    case Language::Go:
    case Language::Rust: return true;
    default: return false;
  }
}

// An anonymous class or object outside a body (a field's initializer): its members are the
// callback's, not the file's.
constexpr std::array<std::string_view, 2> kAnonymousObjectKinds = {"object_creation_expression",
                                                                   "object_literal"};

bool is_ecmascript(Language language) {
  return language == Language::JavaScript || language == Language::TypeScript;
}

// A C++ class the parser took for the return type of the function after it, when it could
// not read where the class ends ("class store { ... } void clear() { ... }" read as one
// function): the class's members are listed under it, and the function from its own start.
std::optional<TSNode> class_read_as_return_type(TSNode function) {
  if (node_kind(function) != "function_definition") return std::nullopt;
  TSNode type = ts_node_child_by_field_name(function, "type", 4);
  if (ts_node_is_null(type)) return std::nullopt;
  // "class X { ... } auto f() -> T" reads as a placeholder type around the class.
  if (node_kind(type) == "placeholder_type_specifier" && ts_node_named_child_count(type) > 0) {
    type = ts_node_named_child(type, 0);
  }
  const std::string_view kind = node_kind(type);
  if (kind != "class_specifier" && kind != "struct_specifier" && kind != "union_specifier") {
    return std::nullopt;
  }
  if (ts_node_is_null(ts_node_child_by_field_name(type, "body", 4))) return std::nullopt;
  return type;
}

// Where the function after such a class starts: its first child past the class that is no
// comment.
std::size_t start_after(TSNode function, TSNode type) {
  const std::size_t type_end = ts_node_end_byte(type);
  TreeCursor cursor(function);
  if (cursor.goto_first_child()) {
    do {
      TSNode child = cursor.node();
      if (ts_node_start_byte(child) >= type_end && !node_kind(child).ends_with("comment")) {
        return ts_node_start_byte(child);
      }
    } while (cursor.goto_next_sibling());
  }
  return type_end;
}

// The child a grammar names "body", whatever its kind.
std::optional<TSNode> body_field(TSNode node) {
  TSNode body = ts_node_child_by_field_name(node, "body", 4);
  if (ts_node_is_null(body)) return std::nullopt;
  return body;
}

// A TypeScript member with a decorator and no body ("@Log() stop(): void;", "@Dec() abstract
// g(): string;") is read as a field with an error inside it or right after it, holding the
// parameters: the member runs from the field to the end of that error.
std::optional<ByteRange> decorated_member_without_body(TSNode field) {
  if (node_kind(field) != "public_field_definition") return std::nullopt;
  if (!first_child_of_kind(field, std::array<std::string_view, 1>{"decorator"})) {
    return std::nullopt;
  }
  if (first_child_of_kind(field, std::array<std::string_view, 1>{"ERROR"})) {
    return ByteRange{ts_node_start_byte(field), ts_node_end_byte(field)};
  }
  TSNode next = ts_node_next_sibling(field);
  if (ts_node_is_null(next) || node_kind(next) != "ERROR" || ts_node_named_child_count(next) == 0 ||
      node_kind(ts_node_named_child(next, 0)) != "formal_parameters") {
    return std::nullopt;
  }
  return ByteRange{ts_node_start_byte(field), ts_node_end_byte(next)};
}

// Python's decorators belong to what they decorate: its header starts at the first of them.
std::optional<std::size_t> decorated_start(std::span<const TSNode> ancestors) {
  if (ancestors.empty() || node_kind(ancestors.back()) != "decorated_definition") {
    return std::nullopt;
  }
  return ts_node_start_byte(ancestors.back());
}

}  // namespace

std::expected<void, CoreError> collect_signatures(TSNode node, std::string_view source,
                                                  Language language, ViewItems& items,
                                                  std::size_t depth) {
  const DeclarationKinds& kinds = signature_declaration_kinds(language);
  const bool ecmascript = is_ecmascript(language);
  const bool c_family = language == Language::C || language == Language::Cpp;
  // Where indentation says what belongs to what: a method of "class << self" or a top-level
  // "def" in Ruby reads as what it is only at its own column.
  const Indentation indentation = language == Language::Python || language == Language::Ruby
                                      ? Indentation::Kept
                                      : Indentation::Trimmed;
  Enclosing enclosing;
  enclosing.set_indentation(indentation);
  std::vector<TSNode> ancestors;  // the nodes around the one visited, outermost first
  std::optional<SplitStatement> split;  // a statement that macros split, while open
  // A function whose return type the parser took a class for, while its children are visited.
  std::optional<SplitStatement> class_typed_function;
  // The header lines of the containers around the node not listed yet.
  auto list_headers = [&]() -> std::expected<void, CoreError> {
    const std::size_t count = items.size();
    if (auto listed = enclosing.list_headers(source, items); !listed) return listed;
    if (c_family) {
      for (std::size_t i = count; i < items.size(); ++i) join_conditional_header(items[i].text);
    }
    return {};
  };
  // An item, after the header lines of the containers around it not listed yet.
  auto list = [&](std::size_t start, std::size_t end,
                  std::string_view kind) -> std::expected<void, CoreError> {
    if (auto listed = list_headers(); !listed) return listed;
    const std::size_t count = items.size();
    auto added = append_item(source, start_with_leading_macros(source, start), end, kind,
                             "signature", items, indentation);
    if (added && c_family && items.size() > count) {
      drop_preprocessor_lines(items.back().text);
      if (items.back().text.empty()) items.pop_back();
    }
    return added;
  };
  return walk_subtree(node, depth, [&](TSNode current, std::size_t level)
                                       -> std::expected<Descend, CoreError> {
    if (level > kMaxAstDepth) return std::unexpected(item_walk_too_deep());
    ancestors.resize(level - depth);  // the walk never climbs above `depth`
    ancestors.push_back(current);
    const std::span<const TSNode> around =
        std::span<const TSNode>(ancestors).first(ancestors.size() - 1);
    enclosing.leave_to(level);
    std::string_view kind = node_kind(current);
    if (class_typed_function && class_typed_function->level + 1 != level) {
      if (class_typed_function->level >= level) class_typed_function.reset();
    } else if (class_typed_function) {
      // The function's own parts after the class: its header is listed, its body is not.
      if (kind == "function_declarator") {
        TSNode function = ancestors[ancestors.size() - 2];
        std::optional<TSNode> body = has_body_child(function);
        auto added = list(class_typed_function->start,
                          body ? ts_node_start_byte(*body) : ts_node_end_byte(current), kind);
        if (!added) return std::unexpected(std::move(added.error()));
        return Descend::No;
      }
      if (kind == "compound_statement") return Descend::No;
    }
    if (split && split->level != level) split.reset();  // left the statement's level
    // A preprocessor line or an empty line ends any statement: "FMT_PRAGMA(x)" alone on its
    // line is not the start of the declarations after it.
    if (split && (kind.starts_with("preproc_") ||
                  source.substr(split->start, ts_node_start_byte(current) - split->start)
                          .find("\n\n") != std::string_view::npos)) {
      // What it started holds its own prototypes still ("#ifdef X\nextern int f(...) __THROW;").
      TSNode started = std::exchange(split, std::nullopt)->node;
      for (TSNode child : child_nodes(started)) {
        for (ByteRange prototype : prototypes_in_error(child, source)) {
          auto added = list(prototype.start, prototype.end, "ERROR");
          if (!added) return std::unexpected(std::move(added.error()));
        }
      }
    }
    // A definition with a body ends what the macros began: its header starts with the
    // macro words (never with another statement's text), and its body is no part of a header.
    std::optional<std::size_t> macros_start;
    if (split && has_body_child(current)) {
      const std::size_t start = std::exchange(split, std::nullopt)->start;
      std::string_view words = source.substr(start, ts_node_start_byte(current) - start);
      if (words.find_first_of("{};") == std::string_view::npos) macros_start = start;
    }
    if (split) {
      // The statement runs on through its siblings up to the first ';'.
      if (!ends_statement(current, source)) return Descend::No;
      std::size_t start = std::exchange(split, std::nullopt)->start;
      std::string_view statement = source.substr(start, ts_node_end_byte(current) - start);
      if (statement.find('(') == std::string_view::npos) return Descend::No;
      auto added = list(start, ts_node_end_byte(current), kind);
      if (!added) return std::unexpected(std::move(added.error()));
      return Descend::No;
    }
    if (ends_without_semicolon(current)) {
      split = SplitStatement{ts_node_start_byte(current), level, current};
      return Descend::No;
    }
    if (kind == "ERROR") {
      // Within a template's or a function's parameters an error is a fragment of an
      // expression ("FMT_ENABLE_IF(a() && b())"), never a declaration.
      const bool in_parameters = std::ranges::any_of(around, [](TSNode outer) {
        return is_kind_in(node_kind(outer), kParameterListKinds);
      });
      const bool in_template_header = !around.empty() &&
                                      node_kind(around.back()) == "template_declaration" &&
                                      !has_declaration_before(around.back(), current);
      for (ByteRange prototype : in_parameters || in_template_header
                                     ? std::vector<ByteRange>{}
                                     : prototypes_in_error(current, source)) {
        auto added = list(prototype.start, prototype.end, kind);
        if (!added) return std::unexpected(std::move(added.error()));
      }
      if (language == Language::Sql) {
        if (std::optional<ByteRange> procedure = procedure_header_in_error(current, source)) {
          auto added = list(procedure->start, procedure->end, "create_function");
          if (!added) return std::unexpected(std::move(added.error()));
        }
      }
      return Descend::Yes;  // an error node can hold whole declarations after it
    }
    if (std::optional<TSNode> type = class_read_as_return_type(current)) {
      class_typed_function = SplitStatement{start_after(current, *type), level, current};
      return Descend::Yes;
    }
    if (body_declares_nothing(language) && is_kind_in(kind, kAnonymousObjectKinds)) {
      return Descend::No;
    }
    // A block outside any function, after a macro that declares one ("TEST_CASE(\"x\") {"),
    // holds statements, never declarations of the file.
    if (c_family && kind == "compound_statement") return Descend::No;
    // An interface type that no type declaration names ("var r interface{ Read() }") has
    // methods of no declaration of the file.
    if (language == Language::Go && kind == "interface_type" &&
        (around.empty() || node_kind(around.back()) != "type_spec")) {
      return Descend::No;
    }
    // A call's arguments declare nothing of the module, except those of a function called
    // where it is written (a bundle's wrapper).
    if (ecmascript && kind == "arguments" && !around.empty() && !is_immediate_call(around.back(), source) &&
        !ts_node_has_error(current)) {
      return Descend::No;
    }
    // A function expression is listed from what names it; a callback nothing names is not.
    std::optional<std::size_t> named_start;
    if (is_function_expression(kind)) {
      named_start = function_expression_start(current, around);
      if (!named_start) {
        // What a function declares inside is its own, unless it runs as the module.
        return ecmascript && keeps_its_declarations(current, around, source) ? Descend::No
                                                                      : Descend::Yes;
      }
    }
    if (language == Language::TypeScript) {
      if (std::optional<ByteRange> member = decorated_member_without_body(current)) {
        auto added = list(member->start, member->end, "method_signature");
        if (!added) return std::unexpected(std::move(added.error()));
        return Descend::No;
      }
    }
    const bool prototype = is_function_prototype(current);
    if (kinds.is_declaration(kind) || prototype || named_start) {
      // The header runs up to the body; without one the whole declaration is its header.
      std::optional<TSNode> body =
          language == Language::Sql ? sql_body_child(current) : has_body_child(current);
      // An expression body ("(a) => ({ ... })", "=> x * 2;") ends the header all the same, and
      // so do the accessors of a subscript or an indexer.
      if (!body) body = body_field(current);
      if (!body) body = first_child_of_kind(current, kAccessorKinds);
      const std::size_t start = macros_start.value_or(named_start.value_or(
          decorated_start(around).value_or(enclosing.start_of(current, level))));
      // A constructor's initializer list (": x_(x), y_(y)") is its body's first part, and the
      // "=" of Ruby's endless method ("def area = w * h") is no part of its header.
      std::optional<TSNode> header_stop = body;
      if (language == Language::Ruby && body) {
        TSNode before_body = ts_node_prev_sibling(*body);
        if (!ts_node_is_null(before_body) && node_kind(before_body) == "=") header_stop = before_body;
      }
      if (c_family && body) {
        if (std::optional<TSNode> initializers = first_child_of_kind(
                current, std::array<std::string_view, 1>{"field_initializer_list"})) {
          header_stop = initializers;
        }
      }
      std::size_t end = ts_node_end_byte(current);
      if (header_stop) {
        end = header_end_before(current, *header_stop);
        if (c_family) end = end_with_trailing_macros(source, end, ts_node_start_byte(*header_stop));
      }
      auto added = list(start, end, kind);
      if (!added) return std::unexpected(std::move(added.error()));
      // A C or C++ body holds statements, never declarations of the file's interface.
      if (prototype || (body && node_kind(*body) == "compound_statement")) return Descend::No;
      if (body && body_declares_nothing(language)) return Descend::No;
      if (ecmascript && is_kind_in(kind, kEcmaScriptFunctionKinds) &&
          keeps_its_declarations(current, around, source)) {
        return Descend::No;
      }
    } else if (ecmascript && is_kind_in(kind, kEcmaScriptFunctionKinds) &&
               keeps_its_declarations(current, around, source)) {
      return Descend::No;
    } else if (kind == "template_instantiation") {  // "template class buffer<char>;"
      auto added = list(extern_start(current, source), ts_node_end_byte(current), kind);
      if (!added) return std::unexpected(std::move(added.error()));
      return Descend::No;
    } else if (kind == "template_declaration") {
      enclosing.enter(current, level, true);
    } else if (level > depth && is_container(current, kind)) {  // a root is no container
      enclosing.enter(current, container_level(current, level), false,
                      kind == "type_spec" ? go_type_start(current, source)
                                          : decorated_start(around));
      if (is_listed_container(current, kind, c_family)) {
        if (auto listed = list_headers(); !listed) {
          return std::unexpected(std::move(listed.error()));
        }
      }
    } else if (language == Language::Python && is_kind_in(kind, kPythonBlockKinds) &&
               std::ranges::none_of(around, [](TSNode outer) {
                 return node_kind(outer) == "function_definition";
               })) {
      enclosing.enter(current, level, false);
    }
    return Descend::Yes;  // nested declarations are items of their own
  });
}

}  // namespace vesk
