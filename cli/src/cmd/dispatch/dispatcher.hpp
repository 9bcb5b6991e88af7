#pragma once

#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "util/error.hpp"

namespace vesk {

// What main hands the dispatcher.
struct GlobalOptions {
  std::optional<double> cost_per_mtok;
  bool analytics_enabled = true;
};

// The subcommand words; the order is the order of the unknown-subcommand message.
inline constexpr std::array<std::string_view, 15> SUBCOMMAND_NAMES = {
    "agents", "build", "completions", "discover", "file",    "git",   "infra", "init",
    "learn",  "lint",  "log",         "pkg",      "rewrite", "stats", "test"};

// "vesk help [COMMAND...]": the root help, or the help of the command named.
inline constexpr std::string_view HELP_WORD = "help";

// True exactly for the fifteen subcommand words and "help" (byte-exact, case-sensitive).
bool is_known_subcommand(std::string_view word);

// Runs a subcommand with the arguments after its word; returns its exit code (0 to 255).
Result<int> dispatch_subcommand(const std::string& word, std::vector<std::string> args,
                                const GlobalOptions& options);

// A copy of `args` without any argument exactly equal to "--json" before a "--", and whether
// one was there.
std::pair<std::vector<std::string>, bool> extract_json_flag(std::span<const std::string> args);

// The same for "--show-stats".
std::pair<std::vector<std::string>, bool> extract_show_stats_flag(
    std::span<const std::string> args);

// A user-supplied word made safe to print as typed: its letters kept, what a terminal would
// act on escaped (`display_name`), cut after 64 characters with "...".
std::string sanitize_for_display(std::string_view text);

}  // namespace vesk
