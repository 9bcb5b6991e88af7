#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace vesk {

// Reopens a closed descriptor 0, 1 or 2 on /dev/null and ignores SIGPIPE, so a write to a
// closed pipe becomes a "Broken pipe" error value.
void prepare_standard_streams();

// At most one heap per CPU the process may run on. Each new thread would otherwise map a heap
// of its own and fault its pages in, which costs more than a short-lived thread's work.
void share_heaps_among_threads();

// "true", "yes" or "1" after lower-casing (not trimmed); absent or invalid UTF-8 is false.
bool switch_value_is_on(std::optional<std::string_view> value);

// A finite, non-negative decimal number written without spaces.
std::optional<double> parse_cost_per_mtok(std::optional<std::string_view> value);

// True when any argument, wherever it stands, is exactly `word`.
bool any_argument_is(std::span<const std::string> argv, std::string_view word);

// The first positional word of the arguments after the program name, as the subcommand
// search sees it; returns its index in argv.
std::optional<std::size_t> find_subcommand_candidate(std::span<const std::string> argv);

// The index of the subcommand word when the arguments name one.
std::optional<std::size_t> find_subcommand(std::span<const std::string> argv);

}  // namespace vesk
