/*
 * Builds a tool's argument list with added flags spliced in after its command words, never past
 * the user's first "--".
 */
#include "runner/added_flags.hpp"

#include <algorithm>

namespace vesk {

std::span<const std::string> words_before_double_dash(std::span<const std::string> args) {
  auto end = std::ranges::find(args, std::string_view("--"));
  // The offset of the "--", or the whole length when find returns end.
  return args.first(static_cast<std::size_t>(end - args.begin()));
}

std::vector<std::string> with_added_flag(std::span<const std::string> args, std::string_view flag) {
  return with_flags_after(args, 0, {flag});
}

std::vector<std::string> with_flags_after(std::span<const std::string> args,
                                          std::size_t command_words,
                                          std::initializer_list<std::string_view> flags) {
  // The insertion point is capped at the "--": with args {"run","--","x"} and three command words,
  // the flags go at index 1.
  std::size_t at = std::min(command_words, words_before_double_dash(args).size());
  std::vector<std::string> out;
  out.reserve(args.size() + flags.size());
  out.insert(out.end(), args.begin(), args.begin() + static_cast<std::ptrdiff_t>(at));
  out.insert(out.end(), flags.begin(), flags.end());
  out.insert(out.end(), args.begin() + static_cast<std::ptrdiff_t>(at), args.end());
  return out;
}

}  // namespace vesk
