/*
 * Recovers what the SQL grammar leaves in error nodes and finds statement bodies.
 * procedure_header_in_error reads upper-cased words with next_word and checks for the CREATE [OR
 * REPLACE] PROCEDURE name sequence. It then matches parentheses to find where the header ends;
 * sql_body_child looks up the first direct child of a body kind.
 */
#include "transform/sql_headers.hpp"

#include <array>
#include <cctype>
#include <string>

#include "transform/parser.hpp"
#include "transform/walk.hpp"

namespace vesk {
namespace {

constexpr std::array<std::string_view, 2> kSqlBodyKinds = {"function_body", "create_query"};

// A parameter list longer than this is no header vesk shows.
constexpr std::size_t kMaxHeaderBytes = 4096;

// The next word at `at` (after blanks), upper-cased, and where it ends.
std::string next_word(std::string_view text, std::size_t& at) {
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  std::string word;
  // Dots and double quotes count as word characters, so a qualified or quoted name such as
  // schema.proc reads as one word.
  while (at < text.size() &&
         (std::isalnum(static_cast<unsigned char>(text[at])) || text[at] == '_' ||
          text[at] == '.' || text[at] == '"')) {
    word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
    ++at;
  }
  return word;
}

}  // namespace

std::optional<ByteRange> procedure_header_in_error(TSNode error, std::string_view source) {
  const std::size_t start = ts_node_start_byte(error);
  const std::size_t end = std::min<std::size_t>(ts_node_end_byte(error), source.size());
  if (start >= end) return std::nullopt;
  // Only the first kMaxHeaderBytes are searched, so a parameter list not closed within them gives
  // nothing.
  std::string_view text = source.substr(start, std::min(end - start, kMaxHeaderBytes));
  std::size_t at = 0;
  if (next_word(text, at) != "CREATE") return std::nullopt;
  std::string word = next_word(text, at);
  if (word == "OR") {
    if (next_word(text, at) != "REPLACE") return std::nullopt;
    word = next_word(text, at);
  }
  if (word != "PROCEDURE" || next_word(text, at).empty()) return std::nullopt;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  if (at >= text.size() || text[at] != '(') return std::nullopt;
  // Nesting is counted so only the outer ")" ends the header: for "CREATE PROCEDURE p(x)" starting
  // at byte 10, ")" sits at offset 20 and the range is 10 to 31.
  int open = 0;
  for (; at < text.size(); ++at) {
    if (text[at] == '(') ++open;
    if (text[at] == ')' && --open == 0) return ByteRange{start, start + at + 1};
  }
  return std::nullopt;
}

std::optional<TSNode> sql_body_child(TSNode statement) {
  return first_child_of_kind(statement, kSqlBodyKinds);
}

}  // namespace vesk
