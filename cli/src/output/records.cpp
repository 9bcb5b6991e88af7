#include "output/records.hpp"

#include <algorithm>
#include <map>

#include <fmt/format.h>

#include "tokens/tokenizer.hpp"
#include "transform/lines.hpp"
#include "util/unicode_case.hpp"
#include "util/utf8.hpp"
#include "util/white_space.hpp"

namespace vesk {
namespace {

// Appends "\n  {}" for each line.
void append_indented(std::string& out, const std::vector<std::string>& lines) {
  for (const std::string& line : lines) {
    out += "\n  ";
    out += line;
  }
}

struct PkgHeader {
  const std::string& tool;

  std::string operator()(const PkgOperation::Install& op) const {
    return fmt::format("PKG INSTALL | {} | added: {} | removed: {} | changed: {} | warnings: {}",
                       tool, op.added, op.removed, op.changed, op.warnings);
  }
  std::string operator()(const PkgOperation::Audit& op) const {
    return fmt::format(
        "PKG AUDIT | {} | critical: {} | high: {} | moderate: {} | low: {} | total: {}", tool,
        op.critical, op.high, op.moderate, op.low, op.total);
  }
  std::string operator()(const PkgOperation::Outdated& op) const {
    return fmt::format("PKG OUTDATED | {} | {} packages", tool, op.count);
  }
  std::string operator()(const PkgOperation::Check& op) const {
    return fmt::format("PKG CHECK | {} | {} issues", tool, op.issues);
  }
  std::string operator()(const PkgOperation::List& op) const {
    return fmt::format("PKG LIST | {} | {} total | {} flagged", tool, op.total, op.flagged);
  }
};

}  // namespace

void append_bounded_detail(std::string& out, std::string_view detail) {
  std::vector<std::string_view> lines;
  for (std::string_view line : split_lines(detail)) {
    std::string_view kept = trim_end_white_space(line);
    if (!trim_white_space(kept).empty()) lines.push_back(kept);
  }
  auto append = [&out](std::string_view kept) {
    out += "  ";
    if (kept.size() > DETAIL_LINE_BYTES) {
      out += cut_on_char_boundary(kept, DETAIL_LINE_BYTES);
      out += "...";
    } else {
      out += kept;
    }
    out += '\n';
  };
  if (lines.size() <= DETAIL_LINES_SHOWN) {
    for (std::string_view line : lines) append(line);
    return;
  }
  // A failure's message and place come last (a test's logs, a traceback's frames come first):
  // the cut falls between its first lines and its end.
  std::size_t tail = DETAIL_LINES_SHOWN - DETAIL_HEAD_LINES;
  for (std::size_t i = 0; i < DETAIL_HEAD_LINES; ++i) append(lines[i]);
  out += fmt::format("  ... +{} more lines\n", lines.size() - DETAIL_LINES_SHOWN);
  for (std::size_t i = lines.size() - tail; i < lines.size(); ++i) append(lines[i]);
}

std::string fmt_test_summary(const TestSummary& summary) {
  std::string out =
      fmt::format("PASS: {} | FAIL: {} | SKIP: {}", summary.pass, summary.fail, summary.skip);
  if (summary.duration_ms) out += fmt::format(" | Duration: {}ms", format_thousands(*summary.duration_ms));
  return out;
}

FileListResult build_file_list_result(std::string tool, std::uint64_t total_count,
                                      std::uint64_t shown_count, std::vector<std::string> entries,
                                      std::optional<std::string> footer) {
  std::string rendered =
      fmt::format("{}: {} | {} entries (showing {})", to_upper_text(tool), tool, total_count, shown_count);
  append_indented(rendered, entries);
  if (footer) {
    rendered += "\n  ";
    rendered += *footer;
  }
  return {std::move(tool), total_count, shown_count, std::move(entries), std::move(footer),
          std::move(rendered)};
}

namespace {

// Names listed under one folded failure before "+N more".
constexpr std::size_t FOLDED_NAMES_SHOWN = 10;

// The test a case belongs to: "t.py::test_x[3]" is a case of "t.py::test_x", "pkg::TestT/case_3"
// of "pkg::TestT".
std::string_view test_family(std::string_view name) {
  if (name.ends_with(']')) {
    if (std::size_t open = name.find('['); open != std::string_view::npos && open != 0) return name.substr(0, open);
  }
  std::size_t base = name.rfind("::");
  base = base == std::string_view::npos ? 0 : base + 2;
  if (std::size_t slash = name.find('/', base); slash != std::string_view::npos && slash != base) {
    return name.substr(0, slash);
  }
  return name;
}

// The failure's text with its numbers as "#": the cases of one table fail alike at one place
// and differ in their values.
std::string failure_shape(std::string_view detail) {
  std::string shape;
  shape.reserve(detail.size());
  for (std::size_t i = 0; i < detail.size(); ++i) {
    bool digit = detail[i] >= '0' && detail[i] <= '9';
    if (!digit) {
      shape += detail[i];
    } else if (shape.empty() || shape.back() != '#') {
      shape += '#';
    }
  }
  return shape;
}

// Failing entries that are one failure: cases of one test failing alike, folded in the order
// of their first case. An entry without detail stands alone.
std::vector<std::vector<const TestEntry*>> fold_failures(const std::vector<TestEntry>& entries) {
  std::vector<std::vector<const TestEntry*>> groups;
  std::map<std::pair<std::string_view, std::string>, std::size_t> by_key;
  for (const TestEntry& entry : entries) {
    if (entry.outcome != TestOutcome::Fail) continue;
    if (!entry.detail) {
      groups.push_back({&entry});
      continue;
    }
    auto [found, added] = by_key.try_emplace({test_family(entry.name), failure_shape(*entry.detail)}, groups.size());
    if (added) groups.emplace_back();
    groups[found->second].push_back(&entry);
  }
  return groups;
}

}  // namespace

std::string render_failed_tests(const std::vector<TestEntry>& entries, std::uint64_t failed_in_totals) {
  std::string rendered;
  std::uint64_t listed = 0;
  std::uint64_t failed = 0;
  std::size_t groups_listed = 0;
  // Identical failures take one place, so that the cap leaves room for the distinct ones.
  for (const std::vector<const TestEntry*>& group : fold_failures(entries)) {
    failed += group.size();
    if (groups_listed == FAILED_TESTS_SHOWN) continue;
    ++groups_listed;
    listed += group.size();
    if (group.size() == 1) {
      rendered += "FAIL: ";
      rendered += group.front()->name;
    } else {
      rendered += fmt::format("FAIL (\u00d7{}): ", group.size());
      for (std::size_t n = 0; n < std::min(group.size(), FOLDED_NAMES_SHOWN); ++n) {
        if (n != 0) rendered += ", ";
        rendered += group[n]->name;
      }
      if (group.size() > FOLDED_NAMES_SHOWN) rendered += fmt::format(", +{} more", group.size() - FOLDED_NAMES_SHOWN);
    }
    rendered += '\n';
    if (group.front()->detail) append_bounded_detail(rendered, *group.front()->detail);
  }
  // The entries may be a capped list: the runner's own count says how many were left out.
  failed = std::max(failed, failed_in_totals);
  if (failed > listed) rendered += fmt::format("... +{} more failed tests\n", failed - listed);
  return rendered;
}

TestResult build_test_result(TestSummary summary, std::vector<TestEntry> entries) {
  std::string rendered = summary.fail != 0 ? render_failed_tests(entries) : std::string();
  // The totals come last, where an agent reading the end of the output looks first.
  rendered += fmt_test_summary(summary);
  return {std::move(summary), std::move(entries), std::move(rendered)};
}

BuildResult build_build_result(bool success, std::uint64_t warnings, std::uint64_t errors,
                               std::vector<std::string> messages) {
  std::string rendered = fmt::format("{} | warnings: {} | errors: {}",
                                     success ? "BUILD OK" : "BUILD FAILED", warnings, errors);
  // Warnings are listed under a clean build too: each one is something to act on.
  append_indented(rendered, messages);
  return {success, warnings, errors, std::move(messages), std::move(rendered)};
}

InfraResult build_infra_result(std::string tool, std::string operation, std::string summary,
                               std::vector<InfraItem> items) {
  std::string rendered = fmt::format("INFRA: {} {} | {}", tool, operation, summary);
  for (const InfraItem& item : items) {
    rendered += fmt::format("\n  {}: {}", item.label, item.value);
  }
  return {std::move(tool), std::move(operation), std::move(summary), std::move(items),
          std::move(rendered)};
}

GitResult build_git_result(std::string operation, std::string summary,
                           std::vector<std::string> details) {
  std::string rendered = fmt::format("[{}] {}", operation, summary);
  append_indented(rendered, details);
  return {std::move(operation), std::move(summary), std::move(details), std::move(rendered),
          std::nullopt};
}

PkgResult build_pkg_result(std::string tool, PkgOperation operation, bool success,
                           std::vector<std::string> details) {
  std::string rendered = std::visit(PkgHeader{tool}, operation.value);
  append_indented(rendered, details);
  return {std::move(tool), std::move(operation), success, std::move(details),
          std::move(rendered)};
}

}  // namespace vesk
