#include "output/records.hpp"

#include <fmt/format.h>

#include "tokens/tokenizer.hpp"
#include "util/unicode_case.hpp"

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

TestResult build_test_result(TestSummary summary, std::vector<TestEntry> entries) {
  std::string rendered = fmt_test_summary(summary);
  if (summary.fail != 0) {
    for (const TestEntry& entry : entries) {
      if (entry.outcome != TestOutcome::Fail) continue;
      rendered += "\n  FAIL: ";
      rendered += entry.name;
      if (entry.detail) {
        rendered += "\n        ";
        rendered += *entry.detail;
      }
    }
  }
  return {std::move(summary), std::move(entries), std::move(rendered)};
}

BuildResult build_build_result(bool success, std::uint64_t warnings, std::uint64_t errors,
                               std::vector<std::string> messages) {
  std::string rendered = fmt::format("{} | warnings: {} | errors: {}",
                                     success ? "BUILD OK" : "BUILD FAILED", warnings, errors);
  if (!success) append_indented(rendered, messages);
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
