#include "transform/conditional_branches.hpp"

#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "transform/byte_range.hpp"
#include "transform/c_text.hpp"
#include "transform/macro_lines.hpp"

namespace vesk {
namespace {

// What a branch leaves open: braces and parentheses.
struct Balance {
  long braces = 0;
  long parentheses = 0;
  bool zero() const { return braces == 0 && parentheses == 0; }
  void add(Balance other) {
    braces += other.braces;
    parentheses += other.parentheses;
  }
};

struct Branch {
  std::size_t start = 0;  // after its directive line
  std::size_t end = 0;    // at the next directive line of its conditional
  Balance balance;
};

struct Conditional {
  std::vector<ByteRange> directives;
  std::vector<Branch> branches;
  char code_before = '\0';       // the last character of code before it
  char code_after_first = '\0';  // and at the end of its first branch
  long parentheses_before = 0;   // open before it, a template's angle brackets too
  bool in_initializer = false;   // inside the braces of an initializer ("= { 1,\n#if X ...")
  std::size_t braces_before = 0;
};

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The characters the reader acts on past a line's start.
constexpr std::array<bool, 256> kBranchesActOn = [] {
  std::array<bool, 256> acted{};
  for (const unsigned char c : std::string_view("\n/\"'{}();<>")) acted[c] = true;
  return acted;
}();

void blank(std::string& text, ByteRange range) {
  for (std::size_t at = range.start; at < range.end && at < text.size(); ++at) {
    if (text[at] != '\n') text[at] = ' ';
  }
}

class Reader {
 public:
  explicit Reader(std::string_view source) : source_(source) {}

  std::vector<ByteRange> unbalanced_parts() {
    bool line_start = true;
    for (std::size_t at = 0; at < source_.size();) {
      const char c = source_[at];
      if (line_start && (is_blank(c) || c == '#')) {
        std::size_t first = at;
        while (first < source_.size() && is_blank(source_[first])) ++first;
        if (first < source_.size() && source_[first] == '#') {
          at = read_directive(at);
          continue;
        }
      }
      line_start = c == '\n';
      if (c == '/' && at + 1 < source_.size() && source_[at + 1] == '*') {
        const std::size_t close = source_.find("*/", at + 2);
        at = close == std::string_view::npos ? source_.size() : close + 2;
        continue;
      }
      if (c == '/' && at + 1 < source_.size() && source_[at + 1] == '/') {
        at = line_end(at);
        continue;
      }
      if (c == '"' || c == '\'') {
        at = quoted_literal_end(source_, at);
        continue;
      }
      if (c == '{') {
        braces_.push_back(last_code_ == '=' || last_code_ == ',' || last_code_ == '{' ||
                          last_code_ == '(');
      }
      if (c == '}' && !braces_.empty()) braces_.pop_back();
      if (!is_blank(c) && c != '\n' && c != '\r') last_code_ = c;
      // A statement's end or a brace closes any expression: a parenthesis a disabled branch
      // or a typo left open is forgotten there.
      if (c == '(') ++parentheses_;
      if (c == ')' && parentheses_ > 0) --parentheses_;
      // Angle brackets open a template's parameters or arguments where no operator reads
      // them ("<<", "<=", "->", ">=").
      const char next = at + 1 < source_.size() ? source_[at + 1] : '\0';
      if (c == '<' && next != '<' && next != '=' && (at == 0 || source_[at - 1] != '<')) ++angles_;
      if (c == '>' && angles_ > 0 && next != '=' && (at == 0 || source_[at - 1] != '-')) --angles_;
      if (c == ';' || c == '{' || c == '}') {
        parentheses_ = 0;
        angles_ = 0;
      }
      if (!open_.empty()) {
        Balance& balance = open_.back().branches.back().balance;
        if (c == '{') ++balance.braces;
        if (c == '}') --balance.braces;
        if (c == '(') ++balance.parentheses;
        if (c == ')') --balance.parentheses;
      }
      ++at;
      // Up to the next character acted on, what follows on the line is only the last code.
      if (line_start) continue;
      for (; at < source_.size() && !kBranchesActOn[static_cast<unsigned char>(source_[at])]; ++at) {
        if (!is_blank(source_[at]) && source_[at] != '\r') last_code_ = source_[at];
      }
    }
    return std::move(parts_);
  }

 private:
  // The line's end, a line feed escaped by a backslash aside.
  std::size_t line_end(std::size_t at) const { return continued_line_end(source_, at); }

  std::size_t read_directive(std::size_t start) {
    const std::size_t end = continued_line_end(source_, start);
    const ByteRange line{start, end};
    switch (conditional_directive(source_.substr(start, end - start))) {
      case ConditionalDirective::Open:
        open_.push_back(Conditional{{line},
                                    {Branch{end, end, {}}},
                                    last_code_,
                                    '\0',
                                    parentheses_ + angles_,
                                    !braces_.empty() && braces_.back(),
                                    braces_.size()});
        break;
      case ConditionalDirective::Alternative:
        if (!open_.empty()) {
          // Each branch starts where the conditional did; the first one's end goes on after.
          if (open_.back().branches.size() == 1) open_.back().code_after_first = last_code_;
          last_code_ = open_.back().code_before;
          if (braces_.size() > open_.back().braces_before) braces_.resize(open_.back().braces_before);
          open_.back().branches.back().end = start;
          open_.back().directives.push_back(line);
          open_.back().branches.push_back(Branch{end, end, {}});
        }
        break;
      case ConditionalDirective::Close:
        if (!open_.empty()) close(line);
        break;
      case ConditionalDirective::Other: break;
    }
    return end;
  }

  void close(ByteRange endif) {
    Conditional conditional = std::move(open_.back());
    open_.pop_back();
    conditional.branches.back().end = endif.start;
    conditional.directives.push_back(endif);
    if (conditional.branches.size() > 1) last_code_ = conditional.code_after_first;
    // The grammar reads no directive inside a statement ("if (a && (\n#ifdef X\n b\n#else\n
    // c\n#endif\n))", "static const Mem m\n#if X\n __attribute__((aligned(8)))\n#endif\n =
    // {...}"): there even a balanced conditional is read as its first branch. Between
    // statements, declarations, members, enumerators or elements one stays as it is.
    const char before = conditional.code_before;
    bool balanced = !conditional.in_initializer &&
                    (before == '\0' || before == ';' || before == '{' || before == '}' ||
                     before == ':' || (before == ',' && conditional.parentheses_before == 0));
    for (const Branch& branch : conditional.branches) balanced = balanced && branch.balance.zero();
    // The enclosing branch goes on as the first branch leaves it.
    const Balance kept = balanced ? Balance{} : conditional.branches.front().balance;
    if (!open_.empty()) open_.back().branches.back().balance.add(kept);
    if (balanced) return;
    parts_.insert(parts_.end(), conditional.directives.begin(), conditional.directives.end());
    for (std::size_t i = 1; i < conditional.branches.size(); ++i) {
      parts_.push_back({conditional.branches[i].start, conditional.branches[i].end});
    }
  }

  std::string_view source_;
  char last_code_ = '\0';  // the last character of code read, first branches only
  long parentheses_ = 0;
  long angles_ = 0;  // "<" open since the statement started
  std::vector<bool> braces_;  // the braces open, each whether it opens an initializer
  std::vector<Conditional> open_;
  std::vector<ByteRange> parts_;
};

}  // namespace

void blank_unbalanced_conditionals(std::string_view source, std::optional<std::string>& text) {
  // Without a directive there is nothing to read.
  if (source.find('#') == std::string_view::npos) return;
  const std::vector<ByteRange> parts = Reader(source).unbalanced_parts();
  if (parts.empty()) return;
  if (!text) text.emplace(text_to_blank(source));
  for (const ByteRange& part : parts) blank(*text, part);
}

}  // namespace vesk
