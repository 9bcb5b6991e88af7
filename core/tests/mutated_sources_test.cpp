// A line the grammar reads badly costs the views at most the declaration it stands in: real
// files are changed in one place each (a name that starts with a keyword, a function wrapped
// in a conditional, a statement macro in a body) and their views must still hold every
// declaration line the unchanged file's views hold, but for the changed declaration's. Where
// the views read a broken file piece by piece, a string left open costs no other declaration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <regex>
#include <set>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "test_support.hpp"
#include "transform/header_language.hpp"
#include "transform/lines.hpp"
#include "transform/parser.hpp"
#include "transform/structure.hpp"
#include "transform/transform.hpp"

namespace vesk {
namespace {

namespace fs = std::filesystem;

// The function-like nodes a mutation may change, per language.
bool is_function(std::string_view kind) {
  return kind == "function_definition" || kind == "function_declaration" ||
         kind == "method_definition" || kind == "method_declaration" || kind == "function_item";
}

bool is_word_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// Where `word` stands as a whole word in `text` from `from` on, or npos.
std::size_t find_word(std::string_view text, std::string_view word, std::size_t from = 0) {
  for (std::size_t at = text.find(word, from); at != std::string_view::npos;
       at = text.find(word, at + 1)) {
    const bool starts = at == 0 || !is_word_char(text[at - 1]);
    const std::size_t end = at + word.size();
    if (starts && (end == text.size() || !is_word_char(text[end]))) return at;
  }
  return std::string_view::npos;
}

bool has_word(std::string_view text, std::string_view word) {
  return find_word(text, word) != std::string_view::npos;
}

std::string replace_word(std::string_view text, std::string_view word, std::string_view by) {
  std::string out;
  std::size_t last = 0;
  for (std::size_t at = find_word(text, word); at != std::string_view::npos;
       at = find_word(text, word, at + word.size())) {
    out.append(text.substr(last, at - last));
    out.append(by);
    last = at + word.size();
  }
  out.append(text.substr(last));
  return out;
}

std::vector<std::string> lines_of(std::string_view text) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) lines.emplace_back(line);
  return lines;
}

std::string trimmed(std::string_view line) {
  const std::size_t start = line.find_first_not_of(" \t\r");
  if (start == std::string_view::npos) return {};
  const std::size_t end = line.find_last_not_of(" \t\r");
  return std::string(line.substr(start, end - start + 1));
}

// The functions of a source whose body's first statement stands on a line of its own below
// the header, and that start and end on lines of their own: the nodes a mutation changes.
struct Function {
  std::size_t first_row = 0;  // the header's
  std::size_t last_row = 0;
  std::size_t statement_row = 0;  // the body's first statement's
  std::string name;
};

std::string name_in(std::string_view header) {
  static const std::regex called(R"(([A-Za-z_][A-Za-z0-9_]*)\s*[<(])");
  std::string line(header);
  std::smatch match;
  return std::regex_search(line, match, called) ? match[1].str() : std::string();
}

std::vector<Function> functions_of(std::string_view source, Language language, Dialect dialect) {
  std::vector<Function> found;
  auto parser = create_language_parser(language, dialect);
  if (!parser) return found;
  auto tree = parse_source(**parser, source, language);
  if (!tree) return found;
  const std::vector<std::string> lines = lines_of(source);
  std::vector<TSNode> stack{ts_tree_root_node(tree->get())};
  while (!stack.empty()) {
    TSNode node = stack.back();
    stack.pop_back();
    for (std::uint32_t i = ts_node_named_child_count(node); i-- > 0;) {
      stack.push_back(ts_node_named_child(node, i));
    }
    if (!is_function(node_kind(node)) || ts_node_has_error(node)) continue;
    TSNode body = ts_node_child_by_field_name(node, "body", 4);
    if (ts_node_is_null(body)) {
      if (std::optional<TSNode> child = has_body_child(node)) body = *child;
    }
    if (ts_node_is_null(body) || ts_node_named_child_count(body) == 0) continue;
    const TSPoint start = ts_node_start_point(node);
    const TSPoint end = ts_node_end_point(node);
    // Kotlin's body holds a block that holds the statements.
    TSNode first = ts_node_named_child(body, 0);
    while (ts_node_start_point(first).row == ts_node_start_point(node).row &&
           ts_node_named_child_count(first) > 0) {
      first = ts_node_named_child(first, 0);
    }
    const TSPoint statement = ts_node_start_point(first);
    if (statement.row <= start.row || statement.row >= end.row || end.row >= lines.size()) continue;
    if (!trimmed(lines[start.row].substr(0, start.column)).empty()) continue;
    if (!trimmed(std::string_view(lines[end.row]).substr(end.column)).empty()) continue;
    std::string name = name_in(lines[start.row]);
    if (name.empty()) continue;
    found.push_back({start.row, end.row, statement.row, std::move(name)});
  }
  std::ranges::sort(found, {}, &Function::first_row);
  return found;
}

struct Mutation {
  std::string source;
  std::string exempt;                 // the changed declaration's name: its lines may change
  std::optional<std::string> renamed;  // the word put in place of `exempt` everywhere
};

std::string join(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\n";
  return text;
}

std::string indentation_of(std::string_view line) {
  return std::string(line.substr(0, line.find_first_not_of(" \t")));
}

// Statements that are a macro's name alone, without ";", first and last in a body.
Mutation with_statement_macro(const std::vector<std::string>& lines, const Function& function) {
  std::vector<std::string> changed = lines;
  const std::string indentation = indentation_of(lines[function.statement_row]);
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(function.last_row),
                 indentation + "VERIFY_FAILS_END");
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(function.statement_row),
                 indentation + "EXPECT_ABORT_BEGIN");
  return {join(changed), function.name, std::nullopt};
}

// A string left open on the body's first line: the grammar may read the rest of the file as
// inside it.
Mutation with_open_string(const std::vector<std::string>& lines, const Function& function) {
  std::vector<std::string> changed = lines;
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(function.statement_row),
                 indentation_of(lines[function.statement_row]) + "val s = \"abc");
  return {join(changed), function.name, std::nullopt};
}

// The whole function inside a conditional (C, C++ and Swift have one).
Mutation in_conditional(const std::vector<std::string>& lines, const Function& function,
                        Language language) {
  std::vector<std::string> changed = lines;
  const std::string indentation = indentation_of(lines[function.first_row]);
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(function.last_row) + 1,
                 indentation + "#endif");
  changed.insert(changed.begin() + static_cast<std::ptrdiff_t>(function.first_row),
                 indentation + (language == Language::Swift ? "#if os(macOS)" : "#if FEATURE_X"));
  return {join(changed), function.name, std::nullopt};
}

// A local name that starts a statement ("reader.close()") becomes a keyword and digits.
std::optional<Mutation> with_keyword_name(std::string_view source, std::string_view keyword) {
  static const std::set<std::string, std::less<>> reserved = {
      "this", "self", "super", "it", "std", "fmt", "detail", "os", "sys", "re"};
  const std::string renamed = std::string(keyword) + "1";
  if (source.find(renamed) != std::string_view::npos) return std::nullopt;
  // A line after a whole statement, where the one before ends.
  std::string_view previous;
  for (std::string_view line : split_lines(source)) {
    const std::string_view before = std::exchange(previous, line);
    const std::string last = trimmed(before);
    if (last.empty() || last.ends_with('{') || last.ends_with('(') || last.ends_with(',')) continue;
    const std::size_t at = line.find_first_not_of(" \t");
    if (at == 0 || at == std::string_view::npos || line[at] < 'a' || line[at] > 'z') continue;
    std::size_t end = at;
    while (end < line.size() && is_word_char(line[end])) ++end;
    if (end + 1 >= line.size() || line[end] != '.' || line[end + 1] < 'a' || line[end + 1] > 'z') {
      continue;
    }
    const std::string_view name = line.substr(at, end - at);
    if (reserved.contains(name)) continue;
    return Mutation{replace_word(source, name, renamed), std::string(name), renamed};
  }
  return std::nullopt;
}

std::optional<TransformOutput> output_of(std::string_view source, Language language,
                                         Dialect dialect, Mode mode) {
  TransformConfig config;
  config.mode = mode;
  config.dialect = dialect;
  auto output = transform_source(language, source, config);
  EXPECT_TRUE(output.has_value()) << (output ? "" : output.error().message());
  if (!output) return std::nullopt;
  return std::move(*output);
}

std::string view(std::string_view source, Language language, Dialect dialect, Mode mode) {
  std::optional<TransformOutput> output = output_of(source, language, dialect, mode);
  return output ? output->text : std::string();
}

// The view lines that name a declaration: every line of the signatures and types views, the
// collapsed headers of the structure view.
std::vector<std::string> declaration_lines(std::string_view text, Mode mode) {
  std::vector<std::string> lines;
  for (std::string_view line : split_lines(text)) {
    if (mode == Mode::Structure && line.find(kBodyPlaceholder) == std::string_view::npos) continue;
    std::string kept = trimmed(line);
    if (!kept.empty()) lines.push_back(std::move(kept));
  }
  return lines;
}

constexpr Mode kModes[] = {Mode::Structure, Mode::Signatures, Mode::Types};

// The unchanged file's declaration lines, per mode.
using Views = std::vector<std::vector<std::string>>;

void expect_declarations_kept(const std::string& file, const Views& unchanged,
                              const Mutation& mutation, Language language, Dialect dialect,
                              std::string_view what, std::span<const Mode> modes = kModes) {
  for (std::size_t m = 0; m < std::size(kModes); ++m) {
    const Mode mode = kModes[m];
    if (std::ranges::find(modes, mode) == modes.end()) continue;
    std::string changed = view(mutation.source, language, dialect, mode);
    if (mutation.renamed) changed = replace_word(changed, *mutation.renamed, mutation.exempt);
    const std::vector<std::string> kept = declaration_lines(changed, mode);
    const std::set<std::string> found(kept.begin(), kept.end());
    const std::set<std::string> before(unchanged[m].begin(), unchanged[m].end());
    auto changes = [&](const std::string& line) {
      return !mutation.renamed && has_word(line, mutation.exempt);
    };
    for (const std::string& line : unchanged[m]) {
      EXPECT_TRUE(changes(line) || found.contains(line))
          << file << ", " << what << " (" << mutation.exempt << "), " << mode_cli_name(mode)
          << " view lost: " << line << "\n--- view:\n" << changed;
    }
    // Nor does it take in a statement: the signatures and types views gain no line.
    if (mode == Mode::Structure) continue;
    for (const std::string& line : kept) {
      EXPECT_TRUE(changes(line) || before.contains(line))
          << file << ", " << what << " (" << mutation.exempt << "), " << mode_cli_name(mode)
          << " view gained: " << line << "\n--- view:\n" << changed;
    }
  }
}

// Where a string left open costs the views of declarations no other declaration: the
// languages whose views read a broken file piece by piece. A Rust trait, which the types view
// shows whole, is the declaration the string is in.
std::span<const Mode> open_string_modes(Language language) {
  static constexpr Mode kDeclarationModes[] = {Mode::Structure, Mode::Signatures, Mode::Types};
  static constexpr Mode kSignatures[] = {Mode::Structure, Mode::Signatures};
  switch (language) {
    case Language::Kotlin:
    case Language::Swift:
    case Language::Java:
    case Language::CSharp:
    case Language::Go: return kDeclarationModes;
    case Language::Rust: return kSignatures;
    default: return {};
  }
}

std::vector<fs::path> sources_under(const fs::path& root) {
  std::vector<fs::path> files;
  std::error_code error;
  if (!fs::is_directory(root, error)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(root, error)) {
    if (entry.is_regular_file()) files.push_back(entry.path());
  }
  std::ranges::sort(files);
  return files;
}

// The real files beside the checkout, where there are any, and the fixtures of the languages
// those lack.
std::vector<fs::path> real_files() {
  std::vector<fs::path> files = sources_under(VESK_REAL_CODE_DIR);
  for (const char* fixture : {"views/sample.kt", "views/members.kt", "views/streams.kt", "views/sample.swift",
                              "views/members.swift", "views/sample.c", "views/sample.cpp",
                              "views/sample.go", "views/Sample.java", "views/sample.cs"}) {
    files.emplace_back(fs::path(VESK_FIXTURES_DIR) / fixture);
  }
  return files;
}

TEST(MutatedSources, ChangeOneDeclarationLoseNoOther) {
  std::size_t mutated = 0;
  for (const fs::path& path : real_files()) {
    const std::string file = path.string();
    const std::string source = testing::read_file(file);
    std::optional<Language> language = language_of_file(file, source);
    if (!language || is_data_language(*language) || *language == Language::Markdown) continue;
    const Dialect dialect = dialect_from_path(file);
    const std::vector<std::string> lines = lines_of(source);
    const std::vector<Function> functions = functions_of(source, *language, dialect);
    Views unchanged;
    for (Mode mode : kModes) {
      unchanged.push_back(declaration_lines(view(source, *language, dialect, mode), mode));
    }
    const bool parsed = !output_of(source, *language, dialect, Mode::Signatures)->degraded;
    for (const char* keyword : {"in", "as"}) {
      if (std::optional<Mutation> renamed = with_keyword_name(source, keyword)) {
        expect_declarations_kept(file, unchanged, *renamed, *language, dialect, "keyword name");
        // A name is a name in every language: what parsed still does.
        if (parsed) {
          EXPECT_FALSE(output_of(renamed->source, *language, dialect, Mode::Signatures)->degraded)
              << file << ": " << renamed->exempt << " renamed " << *renamed->renamed;
        }
        ++mutated;
      }
    }
    // A few functions spread over the file: the first, the middle and the last.
    std::vector<const Function*> chosen;
    if (!functions.empty()) {
      for (std::size_t at : {std::size_t{0}, functions.size() / 2, functions.size() - 1}) {
        if (std::ranges::find(chosen, &functions[at]) == chosen.end()) chosen.push_back(&functions[at]);
      }
    }
    const bool has_conditionals =
        *language == Language::C || *language == Language::Cpp || *language == Language::Swift;
    for (const Function* function : chosen) {
      expect_declarations_kept(file, unchanged, with_statement_macro(lines, *function), *language,
                               dialect, "statement macro");
      if (std::span<const Mode> modes = open_string_modes(*language); !modes.empty()) {
        expect_declarations_kept(file, unchanged, with_open_string(lines, *function), *language,
                                 dialect, "open string", modes);
      }
      if (has_conditionals) {
        expect_declarations_kept(file, unchanged, in_conditional(lines, *function, *language),
                                 *language, dialect, "conditional");
      }
      ++mutated;
    }
  }
  EXPECT_GT(mutated, 0u);
}

}  // namespace
}  // namespace vesk
