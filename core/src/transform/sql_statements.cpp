#include "transform/sql_statements.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cstddef>
#include <span>
#include <vector>

#include "transform/byte_range.hpp"

namespace vesk {
namespace {

bool is_word_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '$';
}

// Where a quoted string or name that opens at `at` ends (past its closing quote; a doubled
// quote stands for itself), or the end of the text.
std::size_t quoted_end(std::string_view text, std::size_t at) {
  const char quote = text[at];
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] != quote) continue;
    if (i + 1 < text.size() && text[i + 1] == quote) {
      ++i;
      continue;
    }
    return i + 1;
  }
  return text.size();
}

// "$$" or "$body$" at `at`: where the body it opens ends (past the closing tag), or nothing
// when no tag opens there ("$1" is a parameter).
std::optional<std::size_t> dollar_quoted_end(std::string_view text, std::size_t at) {
  std::size_t tag_end = at + 1;
  while (tag_end < text.size() && text[tag_end] != '$') {
    const char c = text[tag_end];
    if (!(std::isalpha(static_cast<unsigned char>(c)) || c == '_' ||
          (tag_end > at + 1 && std::isdigit(static_cast<unsigned char>(c))))) {
      return std::nullopt;
    }
    ++tag_end;
  }
  if (tag_end >= text.size()) return std::nullopt;
  const std::string_view tag = text.substr(at, tag_end + 1 - at);
  const std::size_t close = text.find(tag, tag_end + 1);
  return close == std::string_view::npos ? text.size() : close + tag.size();
}

// Where what starts at `at` ends when it is a comment, a quoted text or a dollar-quoted body;
// nothing when it is none of them.
std::optional<std::size_t> skipped_end(std::string_view text, std::size_t at) {
  const char c = text[at];
  const char next = at + 1 < text.size() ? text[at + 1] : '\0';
  if (c == '-' && next == '-') {
    const std::size_t end = text.find('\n', at);
    return end == std::string_view::npos ? text.size() : end;
  }
  if (c == '/' && next == '*') {
    const std::size_t end = text.find("*/", at + 2);
    return end == std::string_view::npos ? text.size() : end + 2;
  }
  if (c == '\'' || c == '"') return quoted_end(text, at);
  if (c == '$' && (at == 0 || !is_word_char(text[at - 1]))) return dollar_quoted_end(text, at);
  return std::nullopt;
}

// The first words of a statement, upper-cased, comments between them passed over.
std::vector<std::string> leading_words(std::string_view text, std::size_t at, std::size_t count) {
  std::vector<std::string> words;
  while (at < text.size() && words.size() < count) {
    const char c = text[at];
    if (std::isspace(static_cast<unsigned char>(c))) {
      ++at;
    } else if (std::optional<std::size_t> end = skipped_end(text, at);
               end && (c == '-' || c == '/')) {
      at = *end;
    } else if (std::isalpha(static_cast<unsigned char>(c)) || c == '_') {
      std::string word;
      for (; at < text.size() && is_word_char(text[at]); ++at) {
        word += static_cast<char>(std::toupper(static_cast<unsigned char>(text[at])));
      }
      words.push_back(std::move(word));
    } else {
      break;
    }
  }
  return words;
}

constexpr std::array<std::string_view, 3> kUnreadStarts = {"GRANT", "REVOKE", "DO"};
constexpr std::array<std::string_view, 5> kUnreadCreations = {"RULE", "POLICY", "AGGREGATE",
                                                              "OPERATOR", "DOMAIN"};
// Not "END": it also closes a procedure's BEGIN.
constexpr std::array<std::string_view, 4> kTransactionWords = {"BEGIN", "COMMIT", "ROLLBACK",
                                                               "START"};

bool is_one_of(std::string_view word, std::span<const std::string_view> words) {
  for (std::string_view listed : words) {
    if (word == listed) return true;
  }
  return false;
}

// Whether the grammar cannot read a statement that starts with `words`.
bool is_unread(const std::vector<std::string>& words) {
  if (words.empty()) return false;
  if (is_one_of(words[0], kUnreadStarts)) return true;
  if (words[0] == "ALTER") return words.size() > 1 && words[1] == "DEFAULT";
  if (words[0] == "CREATE") {
    std::size_t at = 1;
    if (words.size() > 3 && words[1] == "OR" && words[2] == "REPLACE") at = 3;
    return at < words.size() && is_one_of(words[at], kUnreadCreations);
  }
  // "BEGIN;" or "START TRANSACTION;", never a block that opens a procedure's body.
  if (is_one_of(words[0], kTransactionWords)) {
    return words.size() == 1 || words[1] == "TRANSACTION" || words[1] == "WORK";
  }
  return false;
}

}  // namespace

std::optional<std::string> blank_unread_sql_statements(std::string_view source) {
  std::vector<ByteRange> unread;
  std::optional<std::size_t> statement;  // where the statement being read starts
  for (std::size_t at = 0; at < source.size();) {
    const char c = source[at];
    if (std::optional<std::size_t> end = skipped_end(source, at)) {
      if (!statement && c != '-' && c != '/') statement = at;
      at = std::max(*end, at + 1);
      continue;
    }
    if (c == ';') {
      if (statement && is_unread(leading_words(source, *statement, 4))) {
        unread.push_back({*statement, at + 1});
      }
      statement.reset();
    } else if (!statement && !std::isspace(static_cast<unsigned char>(c))) {
      statement = at;
    }
    ++at;
  }
  if (unread.empty()) return std::nullopt;
  std::string text(source);
  for (const ByteRange& range : unread) {
    for (std::size_t i = range.start; i < range.end; ++i) {
      if (text[i] != '\n') text[i] = ' ';
    }
  }
  return text;
}

}  // namespace vesk
