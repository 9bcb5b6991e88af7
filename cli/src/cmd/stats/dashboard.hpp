#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "output/colour.hpp"
#include "output/locked_stdout.hpp"
#include "util/error.hpp"
#include "util/sqlite.hpp"

namespace vesk {

struct SavingsTotals;

struct DashboardView {
  std::optional<std::string> since_text;  // shown in the title
  std::optional<std::int64_t> cutoff;     // passed to every query
  std::optional<double> custom_rate;
  bool verbose = false;
  Colour colour = Colour::Off;
};

// Writes every section, running each breakdown query just before its section; a failing
// query ends it after the sections already written.
Result<void> print_dashboard(sqlite::Connection& db, const SavingsTotals& totals,
                             const DashboardView& view, LockedStdout& out);

// "  ... 20 more commands not shown (15 of 35)\n" under a capped table; empty when none is.
std::string left_out_rows_line(std::uint64_t total, std::size_t shown, std::string_view noun);

// The store holds runs, none of them in the window asked for.
Result<void> print_empty_window(std::string_view since_text, std::uint64_t stored, Colour colour,
                                LockedStdout& out);

// "No analytics data found." and its hint.
Result<void> print_empty_store(Colour colour, LockedStdout& out);

// tokens_saved / raw_tokens × 100; 0 without raw tokens.
double weighted_savings_pct(const SavingsTotals& totals);

}  // namespace vesk
