#include "main/startup.hpp"

#include <fcntl.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <csignal>
#include <cstdlib>

#include <utf8proc.h>

#include "cmd/dispatch/dispatcher.hpp"
#include "util/ascii_case.hpp"
#include "util/thread_pool.hpp"

namespace vesk {
namespace {

// The option words that take the next argument, for the subcommand search only.
constexpr std::array<std::string_view, 15> kValueOptions = {
    "-m",     "-l",      "-j",        "--mode",     "--lang",     "--jobs",
    "--since", "--agent", "--tokens", "--format",   "--session",  "--language",
    "--filename", "--max-lines", "--last-lines"};

constexpr std::string_view kPathCharacters = "\\./*?[{";

std::optional<std::string> lower_case(std::string_view text) {
  std::string out;
  const auto* bytes = reinterpret_cast<const utf8proc_uint8_t*>(text.data());
  auto remaining = static_cast<utf8proc_ssize_t>(text.size());
  while (remaining > 0) {
    utf8proc_int32_t codepoint = 0;
    utf8proc_ssize_t used = utf8proc_iterate(bytes, remaining, &codepoint);
    if (used <= 0) return std::nullopt;
    std::array<utf8proc_uint8_t, 4> encoded{};
    utf8proc_ssize_t written = utf8proc_encode_char(utf8proc_tolower(codepoint), encoded.data());
    out.append(reinterpret_cast<const char*>(encoded.data()), static_cast<std::size_t>(written));
    bytes += used;
    remaining -= used;
  }
  return out;
}

bool is_digits(std::string_view text) {
  return !text.empty() &&
         text.find_first_not_of("0123456789") == std::string_view::npos;
}

// Optional sign, digits with an optional fraction (".5" and "5." included), optional exponent;
// or the words inf, infinity and nan in any case.
bool is_decimal_number(std::string_view text) {
  if (text.starts_with('+') || text.starts_with('-')) text.remove_prefix(1);
  std::optional<std::string> lowered = lower_case(text);
  if (lowered && (*lowered == "inf" || *lowered == "infinity" || *lowered == "nan")) return true;
  std::size_t exponent = text.find_first_of("eE");
  std::string_view mantissa = text.substr(0, exponent);
  if (exponent != std::string_view::npos) {
    std::string_view power = text.substr(exponent + 1);
    if (power.starts_with('+') || power.starts_with('-')) power.remove_prefix(1);
    if (!is_digits(power)) return false;
  }
  std::size_t dot = mantissa.find('.');
  if (dot == std::string_view::npos) return is_digits(mantissa);
  std::string_view whole = mantissa.substr(0, dot);
  std::string_view fraction = mantissa.substr(dot + 1);
  if (whole.empty() && fraction.empty()) return false;
  return (whole.empty() || is_digits(whole)) && (fraction.empty() || is_digits(fraction));
}

}  // namespace

void prepare_standard_streams() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (::fcntl(fd, F_GETFD) == -1 && errno == EBADF) {
      // open() takes the lowest free descriptor, which is this one, so no file vesk opens
      // later lands there. A closed standard output stays one that cannot be written: every
      // write fails as it would have (EBADF), so output that has nowhere to go is an error
      // said on standard error and a failed run, as with a full device, never lost silently.
      int reopened = ::open("/dev/null", fd == STDOUT_FILENO ? O_RDONLY : O_RDWR);
      if (reopened >= 0 && reopened != fd) ::close(reopened);
    }
  }
  std::signal(SIGPIPE, SIG_IGN);
}

void share_heaps_among_threads() {
  ::mallopt(M_ARENA_MAX, static_cast<int>(std::min<std::size_t>(default_worker_count(), 64)));
}

bool switch_value_is_on(std::optional<std::string_view> value) {
  // No letter outside ASCII lower-cases to one of these words, so ASCII's own lower case
  // decides: the Unicode tables' first use cost a tenth of a millisecond of page faults in
  // every run with a switch set.
  if (!value || std::ranges::any_of(*value, [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return false;
  }
  std::string lowered = ascii_lower(*value);
  return lowered == "true" || lowered == "yes" || lowered == "1";
}

std::optional<double> parse_cost_per_mtok(std::optional<std::string_view> value) {
  if (!value || !lower_case(*value) || !is_decimal_number(*value)) return std::nullopt;
  std::string text(*value);
  double number = std::strtod(text.c_str(), nullptr);
  if (!std::isfinite(number) || number < 0) return std::nullopt;
  return number;
}

bool any_argument_is(std::span<const std::string> argv, std::string_view word) {
  for (const std::string& argument : argv) {
    if (argument == word) return true;
  }
  return false;
}

std::optional<std::size_t> find_subcommand_candidate(std::span<const std::string> argv) {
  std::size_t i = 1;
  while (i < argv.size()) {
    const std::string& word = argv[i];
    if (word == "--") return std::nullopt;
    if (word.empty() || word[0] != '-') return i;
    bool takes_next = word.find('=') == std::string::npos &&
                      std::find(kValueOptions.begin(), kValueOptions.end(), word) !=
                          kValueOptions.end();
    i += takes_next ? 2 : 1;
  }
  return std::nullopt;
}

std::optional<std::size_t> find_subcommand(std::span<const std::string> argv) {
  std::optional<std::size_t> candidate = find_subcommand_candidate(argv);
  if (!candidate) return std::nullopt;
  const std::string& word = argv[*candidate];
  if (word.find_first_of(kPathCharacters) != std::string::npos) return std::nullopt;
  if (!is_known_subcommand(word)) return std::nullopt;
  return candidate;
}

}  // namespace vesk
