/*
 * Builds the root command's help text in two forms, the short "-h" form and the long "--help"
 * form, from the option table and the positional spec. Both wrap a body between the about text,
 * usage and after-help text. The short body lays each row on one line, padded to the widest left
 * column. The long body puts each spec on its own line with its help indented below, and lists
 * possible values one per line when any of them has help. Hidden options are skipped; help and
 * version rows come last.
 */
#include "main/root_help.hpp"

#include <algorithm>
#include <vector>

#include <fmt/format.h>

namespace vesk {
namespace {

enum class HelpForm { Short, Long };

// One row of the help listing: the left column and its help text.
struct HelpRow {
  std::string spec;
  std::string help;
  // Null for the built-in help and version rows, which have no default or possible values.
  const OptionSpec* option = nullptr;
};

std::string option_spec_text(const OptionSpec& option) {
  // Four spaces replace a missing "-x, " so every long name starts in the same column.
  std::string out = option.short_name != '\0' ? fmt::format("-{}, ", option.short_name) : "    ";
  out += fmt::format("--{}", option.long_name);
  if (!option.value_name.empty()) out += fmt::format(" <{}>", option.value_name);
  return out;
}

std::vector<HelpRow> option_rows(HelpForm form) {
  std::vector<HelpRow> rows;
  for (const OptionSpec& option : root_options()) {
    if (option.hidden) continue;
    std::string_view help =
        form == HelpForm::Long && !option.long_help.empty() ? option.long_help : option.help;
    rows.push_back({option_spec_text(option), std::string(help), &option});
  }
  rows.push_back({"-h, --help", form == HelpForm::Short ? "Print help (see more with '--help')"
                                                        : "Print help (see a summary with '-h')"});
  rows.push_back({"-V, --version", "Print version"});
  return rows;
}

bool has_value_help(std::span<const PossibleValue> values) {
  return std::ranges::any_of(values, [](const PossibleValue& v) { return !v.help.empty(); });
}

// "[default: x] [possible values: ...]" as the short form shows it.
std::string short_spec_values(const OptionSpec& option) {
  std::vector<std::string> parts;
  if (!option.default_value.empty()) parts.push_back(fmt::format("[default: {}]", option.default_value));
  if (!option.possible_values.empty()) parts.push_back(possible_values_list(option.possible_values));
  // Returns an empty string when there is neither a default nor possible values; the caller then
  // adds nothing.
  return fmt::format("{}", fmt::join(parts, " "));
}

std::string expanded_values(std::span<const PossibleValue> values, std::string_view indent) {
  std::size_t longest = 0;
  for (const PossibleValue& v : values) longest = std::max(longest, v.name.size());
  std::string out = fmt::format("{}Possible values:", indent);
  for (const PossibleValue& v : values) {
    out += fmt::format("\n{}- {}", indent, v.name);
    // Padding aligns the help texts: with names "a" and "abc", the rows are "- a:   x" and "- abc:
    // y".
    if (!v.help.empty()) out += fmt::format(": {:{}}{}", "", longest - v.name.size(), v.help);
  }
  return out;
}

std::string indent_lines(std::string_view text, std::string_view indent) {
  std::string out;
  std::size_t start = 0;
  // The "<=" lets empty text yield one empty line. Empty lines get no indent, so "a\n\nb" with "
  // " becomes "  a\n\n  b" without trailing spaces.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!line.empty()) out += indent;
    out += line;
    if (end == text.size()) break;
    out += '\n';
    start = end + 1;
  }
  return out;
}

std::string short_help_body() {
  std::vector<HelpRow> rows = option_rows(HelpForm::Short);
  const PositionalSpec& file = root_positional();
  std::string file_spec = fmt::format("[{}]", file.value_name);
  // The width starts from the positional's "[NAME]" so it aligns with the option rows.
  std::size_t width = file_spec.size();
  for (const HelpRow& row : rows) width = std::max(width, row.spec.size());
  std::string out = fmt::format("Arguments:\n  {:<{}}  {}\n\nOptions:\n", file_spec, width, file.help);
  for (const HelpRow& row : rows) {
    std::string help = row.help;
    if (row.option != nullptr) {
      std::string spec_values = short_spec_values(*row.option);
      if (!spec_values.empty()) help += " " + spec_values;
    }
    out += fmt::format("  {:<{}}  {}\n", row.spec, width, help);
  }
  return out;
}

std::string long_help_body() {
  constexpr std::string_view indent = "          ";
  const PositionalSpec& file = root_positional();
  std::string out = fmt::format("Arguments:\n  [{}]\n{}\n\nOptions:\n", file.value_name,
                                indent_lines(file.help, indent));
  std::vector<HelpRow> rows = option_rows(HelpForm::Long);
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const HelpRow& row = rows[i];
    std::string block = row.help;
    if (row.option != nullptr) {
      const OptionSpec& option = *row.option;
      // If any value has help, the values are listed one per line; otherwise they stay on the
      // single bracketed line.
      bool expanded = has_value_help(option.possible_values);
      if (!option.default_value.empty()) block += fmt::format("\n\n[default: {}]", option.default_value);
      if (expanded) {
        block += "\n\n" + expanded_values(option.possible_values, "");
      } else if (!option.possible_values.empty()) {
        block += "\n\n" + possible_values_list(option.possible_values);
      }
    }
    out += fmt::format("  {}\n{}\n", row.spec, indent_lines(block, indent));
    // Rows are separated by blank lines, with none after the last.
    if (i + 1 < rows.size()) out += '\n';
  }
  return out;
}

}  // namespace

std::string option_display(const OptionSpec& option) {
  // Unlike the help rows, this form never shows the short name.
  if (option.value_name.empty()) return fmt::format("--{}", option.long_name);
  return fmt::format("--{} <{}>", option.long_name, option.value_name);
}

std::string possible_values_list(std::span<const PossibleValue> values) {
  std::vector<std::string_view> names;
  for (const PossibleValue& v : values) names.push_back(v.name);
  return fmt::format("[possible values: {}]", fmt::join(names, ", "));
}

std::string render_short_help() {
  return fmt::format("{}\n\n{}\n\n{}\n{}\n", kRootAbout, kRootUsage, short_help_body(),
                     root_after_help());
}

std::string render_long_help() {
  // The long form adds the long about text between the about and usage text.
  return fmt::format("{}\n\n{}\n\n{}\n\n{}\n{}\n", kRootAbout, kRootLongAbout, kRootUsage,
                     long_help_body(),
                     root_after_help());
}

}  // namespace vesk
